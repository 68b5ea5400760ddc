// The workspace's data access against the sandbox over real HTTP.

#include "app/modules/home/repository/home_repository.h"
#include "home_sandbox_fixture.h"

#include "platform/errors.h"

using namespace home_testing;
using models_fixtures::at;

namespace {

class HomeRepositoryTest : public HomeSandboxTest {
protected:
    // The base SetUp runs first because the repository is built from the fixture's refs and auth,
    // which must exist by then.
    void SetUp() override {
        HomeSandboxTest::SetUp();
        repository = std::make_unique<HomeRepository>(*refs, *auth);
    }
    // The repository was built from *refs and *auth, so it is destroyed before the base fixture
    // tears those down.
    void TearDown() override {
        repository.reset();
        HomeSandboxTest::TearDown();
    }
    // The document key is the model's own id, so the stored path and the company's id always
    // match.
    void seedCompany(const CompanyModel &company) { seedDocument("empresas/" + company.id, company.toMap()); }
    void seedFreight(const QString &id, const FreightModel &f) { seedDocument("fretes/" + id, f.toMap()); }

    std::unique_ptr<HomeRepository> repository;
};

} // namespace

// Lookup order: with no one signed in, the default user comes back without any database request. A
// record named by the account id wins even if another record has the same email. Without one, the
// lookup falls back to a record matching the email. With neither, the empty user comes back
// carrying only the email.
TEST_F(HomeRepositoryTest, CurrentUserIsFoundByAccountIdThenByEmailElseTheEmptyUserCarriesTheEmail) {
    EXPECT_EQ(runTask(repository->getCurrentUserData()), UserModel::create()) << "nobody signed in";
    EXPECT_EQ(databaseRequests(), 0);

    signInAs("ana@empresa.com", "senha-forte-1", "uid-ana");
    // uid-ana's record deliberately holds a different email while aaa-first holds Ana's, so only
    // an id lookup can return uid-ana.
    seedDocument("usuarios/uid-ana", userWithEmail("outro@empresa.com").toMap());
    seedDocument("usuarios/aaa-first", userWithEmail("ana@empresa.com").toMap());
    EXPECT_EQ(runTask(repository->getCurrentUserData()).id, "uid-ana") << "the record named by the account's id wins";

    auth->signOut();
    signInAs("bia@empresa.com", "senha-forte-1", "uid-bia");
    seedDocument("usuarios/legado-bia", userWithEmail("bia@empresa.com").toMap());
    // No usuarios/uid-bia exists, so the email lookup returns legado-bia. The name checked is
    // whatever userWithEmail stores, not something read from the account.
    const UserModel byEmail = runTask(repository->getCurrentUserData());
    EXPECT_EQ(byEmail.id, "legado-bia");
    EXPECT_EQ(byEmail.nome, "Ana Souza");

    auth->signOut();
    signInAs("semregistro@empresa.com", "senha-forte-1", "uid-sem");
    // Neither id nor email matches, so the result equals a fresh UserModel with only its email
    // filled in.
    UserModel expected = UserModel::create();
    expected.email = "semregistro@empresa.com";
    EXPECT_EQ(runTask(repository->getCurrentUserData()), expected);
}

TEST_F(HomeRepositoryTest, CompanyIsReadByTheDigitsOfTheCnpjAndAMissingOneWritesNothing) {
    signInAs("ana@empresa.com");
    const CompanyModel company = models_fixtures::sampleCompany();
    seedCompany(company);
    // Both the punctuated and the digits-only CNPJ resolve to the same document,
    // empresas/11222333000181.
    EXPECT_EQ(runTask(repository->getCompanyData("11.222.333/0001-81")).razaoSocial, company.razaoSocial);
    EXPECT_EQ(runTask(repository->getCompanyData("11222333000181")).id, "11222333000181");

    // Clearing the recorded requests leaves only the missing lookup's traffic in the write counts
    // below.
    sandbox().clearRecordedRequests();
    const CompanyModel missing = runTask(repository->getCompanyData("99.888.777/0001-66"));
    EXPECT_TRUE(missing.id.isEmpty());
    EXPECT_TRUE(missing.razaoSocial.isEmpty());
    // Commit, patch and create are all counted, so no kind of write may follow a failed read.
    EXPECT_EQ(requestsTo("firestore.commit") + requestsTo("firestore.patch") + requestsTo("firestore.create"), 0);
    EXPECT_FALSE(exists("empresas/99888777000166"));
    // An empty CNPJ also yields an empty model instead of an error.
    EXPECT_TRUE(runTask(repository->getCompanyData("")).id.isEmpty());
}

// Stale edits must not overwrite fields that changed after they were read. The edit's fields and
// the review states the update resets are written. A reviewer's block, an earlier rejection and
// the protocol list added concurrently all survive.
TEST_F(HomeRepositoryTest, ResubmittedDataKeepsAReviewerChangeAndFreightProtocolsMadeMeanwhile) {
    signInAs("ana@empresa.com");
    CompanyModel stored = models_fixtures::sampleCompany();
    stored.situacaoCadastral.rejeitado.situacao = true;
    stored.situacaoCadastral.dadosIncompletos.situacao = true;
    stored.situacaoCadastral.dadosIncompletos.observacao = "Falta o contrato social";
    stored.protocolosFretes = {"1111111111"};
    seedCompany(stored);

    // edited is read before the concurrent write, so it still has bloqueado false and only one
    // protocol.
    CompanyModel edited = runTask(repository->getCompanyData(stored.cnpj));
    // Meanwhile a reviewer blocks the company and a freight is published.
    const ValueMap concurrent{{"situacao_cadastral.bloqueado.situacao", true},
                              {"protocolos_fretes", ValueList{Value("1111111111"), Value("2222222222")}}};
    // This writes straight to the database with a dotted field path, bypassing the repository, as
    // another client would.
    runTask(db->document("empresas/" + stored.id).update(concurrent));

    edited.razaoSocial = "Transportes Araucária S.A.";
    edited.telefoneEmpresa = "(41) 3030-4040";
    runTask(repository->updateCompanyData(edited));

    // updateCompanyData also changes the passed model: emAnalise is set and dadosIncompletos is
    // cleared on the caller's copy.
    EXPECT_TRUE(edited.situacaoCadastral.emAnalise.situacao) << "the record's states change in place";
    EXPECT_FALSE(edited.situacaoCadastral.dadosIncompletos.situacao);
    const CompanyModel now = CompanyModel::fromDocument(read("empresas/" + stored.id));
    EXPECT_EQ(now.razaoSocial, "Transportes Araucária S.A.");
    EXPECT_EQ(now.telefoneEmpresa, "(41) 3030-4040");
    EXPECT_TRUE(now.situacaoCadastral.emAnalise.situacao);
    // The new emAnalise state carries no modifier email, and dadosIncompletos loses its
    // observation as well as its flag.
    EXPECT_TRUE(now.situacaoCadastral.emAnalise.modificadoPor.email.isEmpty());
    EXPECT_FALSE(now.situacaoCadastral.dadosIncompletos.situacao);
    EXPECT_TRUE(now.situacaoCadastral.dadosIncompletos.observacao.isEmpty());
    EXPECT_TRUE(now.situacaoCadastral.bloqueado.situacao) << "the reviewer's change stays";
    EXPECT_TRUE(now.situacaoCadastral.rejeitado.situacao);
    EXPECT_EQ(now.protocolosFretes, QStringList({"1111111111", "2222222222"}));
}

TEST_F(HomeRepositoryTest, AFailedResubmissionReachesTheCaller) {
    signInAs("ana@empresa.com");
    CompanyModel gone = models_fixtures::sampleCompany();
    // The company was never seeded, so the update fails with NotFoundError instead of writing a
    // new document.
    EXPECT_THROW(runTask(repository->updateCompanyData(gone)), platform::NotFoundError);
    EXPECT_FALSE(exists("empresas/" + gone.id)) << "an update never creates the company";

    seedCompany(gone);
    // A 503 on the commit must surface as a PlatformError, not be swallowed.
    sandbox().injectFault(sandbox::Fault{"firestore.commit", 503});
    EXPECT_THROW(runTask(repository->updateCompanyData(gone)), platform::PlatformError);
}

TEST_F(HomeRepositoryTest, DriverComesWithTheFirstLinkedFreightOrThePlaceholder) {
    signInAs("ana@empresa.com");
    EXPECT_TRUE(runTask(repository->getDriverData("ninguem")).id.isEmpty());

    // m1 has no fretes_em_andamento entries yet, so its currentFreight stays the empty
    // placeholder.
    seedDocument("motoristas/m1", driverNamed("João"));
    const DriverModel free = runTask(repository->getDriverData("m1"));
    EXPECT_EQ(free.nome, "João");
    EXPECT_TRUE(free.currentFreight.id.isEmpty());
    EXPECT_TRUE(free.currentFreight.protocolo.isEmpty());

    // Only frete-a gets its model id set. It also sorts first by document id and has the earlier
    // date, so it is the one expected as currentFreight.
    FreightModel linked = freightOf(kCompanyId, "m1", at(2024, 5, 1));
    linked.id = "frete-a";
    seedDocument("motoristas/m1/fretes_em_andamento/frete-a", linked.toMap());
    seedDocument("motoristas/m1/fretes_em_andamento/frete-b", freightOf(kCompanyId, "m1", at(2024, 5, 2)).toMap());
    EXPECT_EQ(runTask(repository->getDriverData("m1")).currentFreight.id, "frete-a");
}

// The five seeded notifications cover a freight one, two messages for chat-1, one for chat-2 and a
// system notice that also names chat-1. That last one checks that marking by chat only touches
// message notifications.
TEST_F(HomeRepositoryTest, CompanyNotificationsAreListedDeletedOneByOneAndMarkedSeen) {
    signInAs("ana@empresa.com");
    const QString base = "empresas/" + kCompanyId + "/notificacoes/";
    seedDocument(base + "n-frete", notificationOf("frete", kCompanyId, "frete-1").toMap());
    seedDocument(base + "n-chat-1", notificationOf("mensagem", kCompanyId, "chat-1").toMap());
    seedDocument(base + "n-chat-1b", notificationOf("mensagem", kCompanyId, "chat-1").toMap());
    seedDocument(base + "n-chat-2", notificationOf("mensagem", kCompanyId, "chat-2").toMap());
    seedDocument(base + "n-sistema", notificationOf("sistema", kCompanyId, "chat-1").toMap());

    QList<NotificationModel> live;
    auto subscription = repository->streamCompanyNotifications(kCompanyId).listen(
        [&](const QList<NotificationModel> &list) { live = list; });
    // The live stream and the one-shot read must agree on five before anything is changed.
    ASSERT_TRUE(waitUntil([&] { return live.size() == 5; }));
    ASSERT_EQ(runTask(repository->getCompanyNotifications(kCompanyId)).size(), 5);

    auto seen = [&](const QString &id) { return read(base + id)["visualizado"].toBool(); };
    runTask(repository->visualizeANotification(kCompanyId, "n-frete"));
    EXPECT_TRUE(seen("n-frete"));
    EXPECT_FALSE(seen("n-chat-1"));

    // A chat's id marks that chat's message notifications, and nothing else.
    runTask(repository->visualizeANotification(kCompanyId, "chat-1"));
    EXPECT_TRUE(seen("n-chat-1"));
    EXPECT_TRUE(seen("n-chat-1b"));
    EXPECT_FALSE(seen("n-chat-2"));
    EXPECT_FALSE(seen("n-sistema"));
    // An id matching neither a notification nor a chat leaves the collection at five documents.
    runTask(repository->visualizeANotification(kCompanyId, "nada-com-este-id"));
    EXPECT_EQ(list("empresas/" + kCompanyId + "/notificacoes").size(), 5) << "nothing is created";

    // This assertion pins which document is deleted, so the later checks refer to n-chat-1.
    NotificationModel toDelete = runTask(repository->getCompanyNotifications(kCompanyId)).first();
    ASSERT_EQ(toDelete.id, "n-chat-1");
    runTask(repository->deleteCompanyNotification(toDelete));
    EXPECT_FALSE(exists(base + "n-chat-1"));
    EXPECT_EQ(list("empresas/" + kCompanyId + "/notificacoes").size(), 4);
    EXPECT_TRUE(waitUntil([&] { return live.size() == 4; })) << "the live list drops it";

    // The list starts with one element, so waiting for it to become empty proves the empty-id
    // stream really emitted an empty list.
    QList<NotificationModel> none{NotificationModel::create()};
    auto empty = repository->streamCompanyNotifications("").listen([&](const QList<NotificationModel> &l) { none = l; });
    EXPECT_TRUE(waitUntil([&] { return none.isEmpty(); }));
}

TEST_F(HomeRepositoryTest, DriverNotificationsAreWrittenIntoTheDriversRecordAndFoundByChat) {
    signInAs("ana@empresa.com");
    EXPECT_TRUE(runTask(repository->getDriverNotification("m1", "chat-1")).id.isEmpty());

    // notificationOf's second argument is the recipient, so both notifications land under
    // motoristas/m1/notificacoes.
    NotificationModel n = notificationOf("mensagem", "m1", "chat-1");
    n.enviadoPor = kCompanyId;
    runTask(repository->createANotification(n));
    runTask(repository->createANotification(notificationOf("frete", "m1", "chat-1")));
    ASSERT_EQ(list("motoristas/m1/notificacoes").size(), 2);

    // Written under the sender's id, a retry after a lost answer stores it once.
    NotificationModel again = notificationOf("mensagem", "m1", "chat-9");
    again.id = QStringLiteral("msg-1");
    // The commit's answer is lost, so the call throws even though the write may have been stored.
    // The count of three after the retry shows it was not stored twice.
    loseNextAnswer(QStringLiteral("firestore.commit"));
    EXPECT_ANY_THROW(runTask(repository->createANotification(again)));
    answersArriveAgain();
    runTask(repository->createANotification(again));
    ASSERT_EQ(list("motoristas/m1/notificacoes").size(), 3);

    // Two notifications reference chat-1, and the lookup returns the message one sent by the
    // company, not the freight one.
    const NotificationModel found = runTask(repository->getDriverNotification("m1", "chat-1"));
    EXPECT_FALSE(found.id.isEmpty());
    EXPECT_EQ(found.tipo, "mensagem");
    EXPECT_EQ(found.enviadoPor, kCompanyId);
    EXPECT_TRUE(runTask(repository->getDriverNotification("m1", "chat-2")).id.isEmpty());
}

TEST_F(HomeRepositoryTest, LatestDriversAreAtMostNineInCollectionOrderEachOnce) {
    signInAs("ana@empresa.com");
    EXPECT_TRUE(runTask(repository->getLastDrivers(kCompanyId)).isEmpty()) << "a company without freights";

    // Twelve responsible drivers, m12 first among the freights, m03 on three freights.
    for (int i = 1; i <= 12; ++i) {
        // Ids are zero-padded to two digits, e.g. i=3 gives m03, so string order matches numeric
        // order.
        const QString id = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
        seedDocument("motoristas/" + id, driverNamed("Motorista " + id));
        // Freight ids run backwards (m01 gets f12, m12 gets f01), while publication days run
        // forwards with i.
        seedFreight(QStringLiteral("f%1").arg(13 - i, 2, 10, QLatin1Char('0')), freightOf(kCompanyId, id, at(2024, 5, i)));
    }
    seedFreight("f20", freightOf(kCompanyId, "m03", at(2024, 5, 20)));
    seedFreight("f21", freightOf(kCompanyId, "m03", at(2024, 5, 21)));
    // A freight with no responsible driver adds nobody.
    seedFreight("f22", freightOf(kCompanyId, "", at(2024, 5, 22)));
    seedDocument("motoristas/m00", driverNamed("Sem fretes"));
    // m00 appears only on another company's freight, so it is excluded here but still counted by
    // getDrivers, which sees all 13 driver records.
    seedFreight("f30", freightOf(kOtherCompanyId, "m00", at(2024, 5, 22)));

    QStringList ids;
    for (const DriverModel &d : runTask(repository->getLastDrivers(kCompanyId))) ids.append(d.id);
    // The result follows the drivers' ids, not the freight ids (where m12 comes first) nor
    // publication days. It stops at nine, and m03 appears once despite three freights.
    EXPECT_EQ(ids, QStringList({"m01", "m02", "m03", "m04", "m05", "m06", "m07", "m08", "m09"}));
    EXPECT_EQ(runTask(repository->getDrivers()).size(), 13);
}

// Describes one calendar scenario: a fixed clock, the publication times to seed, and the expected
// non-zero monthly and daily points.
struct CountCase {
    const char *name;
    QDateTime now;
    QList<QDateTime> published;
    QList<QPoint> monthly; // points with y != 0
    QList<QPoint> daily;   // points with y != 0
};
// gtest prints a failing parameter by its name instead of dumping raw bytes.
void PrintTo(const CountCase &c, std::ostream *os) { *os << c.name; }

class HomeRepositoryCountTest : public HomeRepositoryTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(HomeRepositoryCountTest, CountsFollowTheCalendarOfTheClock) {
    const CountCase &c = GetParam();
    signInAs("ana@empresa.com");
    // The repository reads this fixed time instead of the real clock, so calendar boundaries are
    // reproducible.
    repository->setClock([&] { return c.now; });
    int n = 0;
    for (const QDateTime &p : c.published) seedFreight(QStringLiteral("f%1").arg(++n), freightOf(kCompanyId, "m1", p));
    // A freight of another company published right now must not appear in any count.
    seedFreight("outra", freightOf(kOtherCompanyId, "m1", c.now));

    const QList<QPoint> monthly = runTask(repository->getMontlhyFreightCount(kCompanyId));
    const QList<QPoint> daily = runTask(repository->getDailyFreightCount(kCompanyId));
    // Monthly has 13 points with index 0 fixed at (0,0), so months 1 to 12 line up with x. Daily
    // always has 31 points for days 1 to 31, whatever the month's length.
    ASSERT_EQ(monthly.size(), 13);
    ASSERT_EQ(daily.size(), 31);
    EXPECT_EQ(monthly.first(), QPoint(0, 0));
    EXPECT_EQ(daily.first().x(), 1);
    EXPECT_EQ(daily.last().x(), 31);
    // Only non-zero points are compared, so each case lists just the days and months that hold
    // freights.
    QList<QPoint> monthlySet, dailySet;
    for (const QPoint &p : monthly)
        if (p.y()) monthlySet.append(p);
    for (const QPoint &p : daily)
        if (p.y()) dailySet.append(p);
    EXPECT_EQ(monthlySet, c.monthly);
    EXPECT_EQ(dailySet, c.daily);
}

// NewYear at 2025-01-15 09:00: the two 2024 dates count nowhere. Jan 1, Jan 15 08:00 and Jan 31
// 20:00 give month 1 three and days 1, 15 and 31 one each, so later days of the current month
// still count. Mar 15 adds month 3. In LastDayOfTheYear, 23:59 that day and Dec 1 give month 12
// two, while 2023 and 2025 dates are dropped.
INSTANTIATE_TEST_SUITE_P(
    Calendar, HomeRepositoryCountTest,
    ::testing::Values(
        CountCase{"NewYear", at(2025, 1, 15, 9),
                  {at(2024, 12, 31, 23, 59), at(2025, 1, 1), at(2025, 1, 15, 8), at(2025, 1, 31, 20), at(2024, 1, 15),
                   at(2025, 3, 15)},
                  {QPoint(1, 3), QPoint(3, 1)},
                  {QPoint(1, 1), QPoint(15, 1), QPoint(31, 1)}},
        CountCase{"LastDayOfTheYear", at(2024, 12, 31, 12),
                  {at(2024, 12, 31, 23, 59), at(2024, 12, 1), at(2023, 12, 31), at(2025, 1, 1)},
                  {QPoint(12, 2)},
                  {QPoint(1, 1), QPoint(31, 1)}},
        CountCase{"NoFreights", at(2024, 6, 1), {}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });
