// The workspace state: its actions against the sandbox, one report per action
// of each part it changed, the chart figures from a fixed clock, and sign-out.

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "home_sandbox_fixture.h"

#include "platform/errors.h"

#include <QSignalSpy>

using namespace home_testing;
using models_fixtures::at;

namespace {

// Fixture that builds a HomeController over a clock the test sets, and records the name of every
// part-changed signal it emits, so each test can check which parts an action reported and in what
// order.
class HomeControllerTest : public HomeSandboxTest {
protected:
    // The clock starts at day 10 of a December at 9h, which is why the chart title starts as
    // "DEZEMBRO" and why the daily and monthly figures land where the tests expect them.
    void SetUp() override {
        HomeSandboxTest::SetUp();
        makeController(at(2024, 12, 10, 9));
    }
    // The controller is released before the base teardown runs, because its repositories were
    // built over *refs and *auth from the base fixture.
    void TearDown() override {
        controller.reset();
        HomeSandboxTest::TearDown();
    }
    // The repository and the controller both read clockNow through lambdas that capture this, so
    // assigning clockNow later moves both clocks at once. Calling this again replaces the
    // controller; the old connections go with the old object, and the record of changes starts
    // empty.
    void makeController(QDateTime now) {
        clockNow = now;
        auto repository = std::make_shared<HomeRepository>(*refs, *auth);
        repository->setClock([this] { return clockNow; });
        controller = std::make_unique<HomeController>(repository, std::make_unique<ChatRepository>(*refs),
                                                      [this] { return clockNow; });
        changes.clear();
        // Pairs each notify signal with the short name the expectations use; a signal missing from
        // this table would go unseen by takeChanges.
        const std::pair<const char *, void (HomeController::*)()> parts[] = {
            {"section", &HomeController::sectionChanged},
            {"user", &HomeController::userChanged},
            {"company", &HomeController::companyChanged},
            {"charts", &HomeController::chartsChanged},
            {"chat", &HomeController::selectedChatChanged},
            {"driver", &HomeController::currentDriverChanged},
            {"latestDrivers", &HomeController::latestDriversChanged},
            {"rebuild", &HomeController::canRebuildChanged},
            {"loading", &HomeController::loadingChanged},
            {"freights", &HomeController::freightsChanged},
        };
        // Each emission appends its name, so the recorded list keeps emission order, and a signal
        // emitted twice appears twice.
        for (const auto &[name, signal] : parts)
            QObject::connect(controller.get(), signal, [this, name] { changes.append(QString::fromLatin1(name)); });
    }
    // The parts reported since the last call, in order.
    QStringList takeChanges() { return std::exchange(changes, {}); }
    // Signs in as uid-ana and seeds that user's record and the sample company under kCompanyId;
    // nothing is loaded into the controller until a test asks for it.
    void seedCompanyAndUser() {
        signInAs("ana@empresa.com", "senha-forte-1", "uid-ana");
        seedDocument("usuarios/uid-ana", userWithEmail("ana@empresa.com").toMap());
        seedDocument("empresas/" + kCompanyId, models_fixtures::sampleCompany().toMap());
    }

    // The time that both the repository and the controller clocks return.
    QDateTime clockNow;
    std::unique_ptr<HomeController> controller;
    QStringList changes;
};

} // namespace

// Before anything is loaded, the chart series already hold their full length: 13 monthly slots and
// 31 daily slots.
TEST_F(HomeControllerTest, StartsEmptyWithTheMonthInCapitals) {
    EXPECT_EQ(controller->chartTitle(), "DEZEMBRO");
    EXPECT_EQ(controller->homeCurrentPage(), 0);
    EXPECT_EQ(controller->homePageController()->page(), 0);
    // Index 12 holds month 12 and index 3 holds month 3 in the later tests, so slot 0 is an extra
    // slot that comes before January.
    EXPECT_EQ(controller->monthlyPoints().size(), 13);
    EXPECT_EQ(controller->dailyPoints().size(), 31);
    EXPECT_TRUE(controller->currentCompany().id.isEmpty());
    EXPECT_TRUE(controller->selectedChat().id.isEmpty());
    EXPECT_FALSE(controller->isLoading());
    // Only the two ends of toString are checked: it starts with the page fields and ends with the
    // two flags.
    EXPECT_TRUE(controller->toString().startsWith("homePageController: page 0\nhomeCurrentPage: 0\ncurrentCompany: "));
    EXPECT_TRUE(controller->toString().endsWith("canRebuild: false\nisLoading: false"));

    // The title comes from the clock given at construction, so a controller rebuilt with a March
    // clock reads "MARÇO".
    makeController(at(2025, 3, 1));
    EXPECT_EQ(controller->chartTitle(), "MARÇO");
}

TEST_F(HomeControllerTest, SynchronousActionsReportOnceEach) {
    // setLoading flips the flag and returns its new value, so two calls go on and then off, and
    // each flip is reported as "loading".
    EXPECT_TRUE(controller->setLoading());
    EXPECT_TRUE(controller->isLoading());
    EXPECT_FALSE(controller->setLoading());
    EXPECT_FALSE(controller->isLoading());
    EXPECT_EQ(takeChanges(), QStringList({"loading", "loading"}));

    // Title choice 1 shows the year and 0 shows the month name in capitals.
    controller->changeChartTitle(1);
    EXPECT_EQ(controller->chartTitle(), "2024");
    controller->changeChartTitle(0);
    EXPECT_EQ(controller->chartTitle(), "DEZEMBRO");
    controller->changeSelectedChart(1);
    EXPECT_EQ(controller->selectedChart(), 1);
    // The total is the sum of the y values: 2 + 3 = 5; an empty list gives 0.
    controller->getTotalDailyFreightCount({QPoint(1, 2), QPoint(2, 3)});
    EXPECT_EQ(controller->totalDailyFreightCount(), 5);
    controller->getTotalDailyFreightCount({});
    EXPECT_EQ(controller->totalDailyFreightCount(), 0);
    // 0 + 7 = 7; the point at x 0 adds nothing here.
    controller->getTotalMonthlyFreightCount({QPoint(0, 0), QPoint(12, 7)});
    EXPECT_EQ(controller->totalMonthlyFreightCount(), 7);
    // The page change must also reach the nested page controller, exactly once.
    QSignalSpy pages(controller->homePageController(), &HomePageController::pageChanged);
    controller->changeSelectedHomePage(3);
    EXPECT_EQ(controller->homeCurrentPage(), 3);
    EXPECT_EQ(controller->homePageController()->page(), 3);
    EXPECT_EQ(pages.count(), 1);
    // Six chart actions (two title changes, the chart choice, two daily totals and one monthly
    // total) give six "charts" reports, and the page change gives one "section".
    EXPECT_EQ(takeChanges(), QStringList({"charts", "charts", "charts", "charts", "charts", "charts", "section"}));

    // Setting the same chart, the same page or a total that sums to the same 7 again emits
    // nothing.
    controller->changeSelectedChart(1);
    controller->changeSelectedHomePage(3);
    controller->getTotalMonthlyFreightCount({QPoint(12, 7)});
    EXPECT_EQ(takeChanges(), QStringList()) << "an action that changes nothing tells nothing";

    // With no delay, doRebuild raises canRebuild at once and reports it; the flag then falls when
    // the event loop runs, which waitUntil drives.
    controller->setRebuildDelayMs(0);
    controller->doRebuild();
    EXPECT_TRUE(controller->canRebuild());
    EXPECT_EQ(takeChanges(), QStringList({"rebuild"}));
    EXPECT_TRUE(waitUntil([&] { return !controller->canRebuild(); }));
    EXPECT_EQ(takeChanges(), QStringList({"rebuild"})) << "the flag's fall is reported on its own";
}

// Each chart spot keeps its slot's axis position. Monthly slot m sits at x m - 1 (slot 12 at 11),
// and slot 0 shares x 0 with slot 1. Daily slot i sits at x i + 1, except slot 30, which stays at
// 30.
TEST_F(HomeControllerTest, ChartSpotsKeepTheirAxisPositions) {
    const QList<QPointF> monthly = controller->getSelectedChartData(1);
    ASSERT_EQ(monthly.size(), 13);
    EXPECT_EQ(monthly[0], QPointF(0, 0));
    EXPECT_EQ(monthly[1], QPointF(0, 0));
    EXPECT_EQ(monthly[12], QPointF(11, 0));
    const QList<QPointF> daily = controller->getSelectedChartData(0);
    ASSERT_EQ(daily.size(), 31);
    EXPECT_EQ(daily[0].x(), 1);
    EXPECT_EQ(daily[29].x(), 30);
    EXPECT_EQ(daily[30].x(), 30) << "day 31 shares the last label with day 30";
}

// One freight at 8h on the clock's day and one on the last day of March. The first lands in daily
// slot 9 (day 10) and in monthly slot 12. The second lands only in monthly slot 3, since the daily
// series covers the clock's month.
TEST_F(HomeControllerTest, AsynchronousActionsStoreTheirResultsAndReportTheirPartOnce) {
    seedCompanyAndUser();
    seedDocument("fretes/f1", freightOf(kCompanyId, "m1", at(2024, 12, 10, 8)).toMap());
    seedDocument("fretes/f2", freightOf(kCompanyId, "m1", at(2024, 3, 31)).toMap());

    const UserModel user = runTask(controller->getCurrentUserData());
    EXPECT_EQ(user.id, "uid-ana");
    EXPECT_EQ(controller->currentUser(), user);
    runTask(controller->getCompanyData(user.cnpjEmpresa));
    EXPECT_EQ(controller->currentCompany().id, kCompanyId);
    runTask(controller->getDailyFreightCount(kCompanyId));
    EXPECT_EQ(controller->dailyPoints()[9], QPoint(10, 1));
    runTask(controller->getMonthlyFreightCount(kCompanyId));
    EXPECT_EQ(controller->monthlyPoints()[3], QPoint(3, 1));
    EXPECT_EQ(controller->monthlyPoints()[12], QPoint(12, 1));
    // Each of the four reads reports its own part exactly once, and the two counts each report
    // "charts" once.
    EXPECT_EQ(takeChanges(), QStringList({"user", "company", "charts", "charts"}));

    // Reading a company equal to the one held stores nothing new, so nothing is reported.
    runTask(controller->getCompanyData(user.cnpjEmpresa));
    EXPECT_EQ(takeChanges(), QStringList()) << "the same company read again";
    // The injected 503 on document reads makes the task throw PlatformError through runTask.
    sandbox().injectFault(sandbox::Fault{"firestore.get", 503});
    EXPECT_THROW(runTask(controller->getCompanyData(user.cnpjEmpresa)), platform::PlatformError);
    EXPECT_EQ(takeChanges(), QStringList()) << "a failed action changes nothing";
    EXPECT_EQ(controller->currentCompany().id, kCompanyId) << "and leaves its field as it was";
}

// The chat is built from the company (id, name, logo) and the driver (id, name, image, messaging
// token), and it is stamped with the controller's clock.
TEST_F(HomeControllerTest, SelectedChatIsAssembledFromTheCompanyAndTheDriver) {
    const CompanyModel company = models_fixtures::sampleCompany();
    DriverModel driver = DriverModel::fromDocument(models_fixtures::document("motoristas", "m1", driverNamed("João")));
    controller->switchSelectedChat("chat-9", company, driver);
    const ChatModel &chat = controller->selectedChat();
    EXPECT_EQ(chat.id, "chat-9");
    EXPECT_EQ(chat.idEmpresa, company.id);
    EXPECT_EQ(chat.nomeEmpresa, company.razaoSocial);
    EXPECT_EQ(chat.imagemPerfilEmpresa, company.logoEmpresa);
    EXPECT_EQ(chat.idMotorista, "m1");
    EXPECT_EQ(chat.nomeMotorista, "João");
    EXPECT_EQ(chat.imagemPerfilMotorista, QByteArray("perfil"));
    EXPECT_EQ(chat.driverFirebaseMessagingToken, "token-1");
    EXPECT_EQ(chat.ultimaMensagemEnviadaEm, clockNow);

    // An empty driver leaves the driver fields empty, while the chat id still changes; both
    // switches are reported.
    controller->switchSelectedChat("chat-10", company, DriverModel::create());
    EXPECT_EQ(controller->selectedChat().id, "chat-10");
    EXPECT_TRUE(controller->selectedChat().idMotorista.isEmpty());
    EXPECT_TRUE(controller->selectedChat().nomeMotorista.isEmpty());
    EXPECT_EQ(takeChanges(), QStringList({"chat", "chat"}));
}

// A chat stored for kOtherCompanyId with the same driver is there, so the lookup has to filter by
// the current company.
TEST_F(HomeControllerTest, ChatHelpersWorkForTheCurrentCompanyOnly) {
    seedCompanyAndUser();
    seedDocument("chats/c-outra", chatBetween(kOtherCompanyId, "m1").toMap());
    // With no company loaded, the lookup returns an empty chat instead of matching on the driver
    // alone.
    EXPECT_TRUE(runTask(controller->getChatFromDriverId("m1")).id.isEmpty()) << "no company loaded yet";
    runTask(controller->getCompanyData(kCompanyId));
    EXPECT_TRUE(runTask(controller->getChatFromDriverId("m1")).id.isEmpty()) << "another company's chat";

    // createAChat returns the new chat's id, and the driver lookup then finds that chat.
    const QString id = runTask(controller->createAChat(chatBetween(kCompanyId, "m1")));
    EXPECT_EQ(runTask(controller->getChatFromDriverId("m1")).id, id);
    // After one message is sent, the count of messages not yet seen is 1.
    runTask(controller->sendAMessage(id, messageOf(true, "oi", at(2024, 12, 10, 9))));
    EXPECT_EQ(runTask(controller->getUnvisualizedMessages(id)), 1);
}

// The same notification is stored under both companies with the same id n1, so only the path tells
// which copy an action touched.
TEST_F(HomeControllerTest, NotificationsAreThoseOfTheCurrentCompanyWhateverTheyCarry) {
    seedCompanyAndUser();
    runTask(controller->getCompanyData(kCompanyId));
    NotificationModel ours = notificationOf("frete", kCompanyId, "frete-1");
    seedDocument("empresas/" + kCompanyId + "/notificacoes/n1", ours.toMap());
    seedDocument("empresas/" + kOtherCompanyId + "/notificacoes/n1", ours.toMap());

    // A notification whose content names another company still acts on ours.
    NotificationModel read = runTask(controller->getCompanyNotifications(kCompanyId)).first();
    // The recipient field now names the other company, and that id is passed on below.
    read.enviadoPara = kOtherCompanyId;
    // The other company's id is passed in, yet the current company's copy is the one marked as
    // seen.
    runTask(controller->visualizeANotification(read.enviadoPara, read.id));
    EXPECT_TRUE(this->read("empresas/" + kCompanyId + "/notificacoes/n1")["visualizado"].toBool());
    EXPECT_FALSE(this->read("empresas/" + kOtherCompanyId + "/notificacoes/n1")["visualizado"].toBool());
    // The deletion also removes only the current company's copy, whatever enviadoPara says.
    runTask(controller->deleteCompanyNotification(read));
    EXPECT_FALSE(exists("empresas/" + kCompanyId + "/notificacoes/n1"));
    EXPECT_TRUE(exists("empresas/" + kOtherCompanyId + "/notificacoes/n1"));
}

// Resubmitting the company data keeps the edits, sets the company under review and clears the
// incomplete-data state.
TEST_F(HomeControllerTest, ResubmissionStoresTheNewStatesOrReportsTheFailure) {
    seedCompanyAndUser();
    runTask(controller->getCompanyData(kCompanyId));
    CompanyModel edited = controller->currentCompany();
    edited.situacaoCadastral.dadosIncompletos.situacao = true;
    edited.razaoSocial = "Nova Razão";
    // Drops the "company" report from the read above, so only the update's own report is checked.
    takeChanges();
    runTask(controller->updateCompanyData(edited));
    EXPECT_EQ(controller->currentCompany().razaoSocial, "Nova Razão");
    EXPECT_TRUE(controller->currentCompany().situacaoCadastral.emAnalise.situacao);
    EXPECT_FALSE(controller->currentCompany().situacaoCadastral.dadosIncompletos.situacao);
    EXPECT_EQ(takeChanges(), QStringList({"company"}));

    CompanyModel again = controller->currentCompany();
    again.razaoSocial = "Não salva";
    // A failed commit throws, and the company held keeps the earlier accepted name instead of "Não
    // salva".
    sandbox().injectFault(sandbox::Fault{"firestore.commit", 503});
    EXPECT_THROW(runTask(controller->updateCompanyData(again)), platform::PlatformError);
    EXPECT_EQ(controller->currentCompany().razaoSocial, "Nova Razão");
}

// The driver that was read is returned and also kept as currentDriver, with a single "driver"
// report.
TEST_F(HomeControllerTest, DriverDataIsKeptAsTheCurrentDriver) {
    signInAs("ana@empresa.com");
    seedDocument("motoristas/m1", driverNamed("João"));
    const DriverModel driver = runTask(controller->getDriverData("m1"));
    EXPECT_EQ(driver.nome, "João");
    EXPECT_EQ(controller->currentDriver(), driver);
    EXPECT_EQ(takeChanges(), QStringList({"driver"}));
}

// Signing out clears the account's data and resets the page to the dashboard (0); the chart choice
// and title stay as they were.
TEST_F(HomeControllerTest, SignOutForgetsTheAccountAndShowsTheDashboardFirst) {
    seedCompanyAndUser();
    seedDocument("motoristas/m1", driverNamed("João"));
    seedDocument("fretes/f1", freightOf(kCompanyId, "m1", at(2024, 12, 10, 8)).toMap());
    runTask(controller->getCurrentUserData());
    runTask(controller->getCompanyData(kCompanyId));
    runTask(controller->getDailyFreightCount(kCompanyId));
    runTask(controller->getMonthlyFreightCount(kCompanyId));
    controller->getTotalDailyFreightCount(controller->dailyPoints());
    controller->getTotalMonthlyFreightCount(controller->monthlyPoints());
    const DriverModel driver = runTask(controller->getDriverData("m1"));
    controller->switchSelectedChat("chat-1", controller->currentCompany(), driver);
    controller->changeSelectedHomePage(4);
    controller->changeSelectedChart(1);
    controller->changeChartTitle(1);
    // One freight on the clock's day gives a daily total of 1 before sign-out.
    ASSERT_EQ(controller->totalDailyFreightCount(), 1);

    takeChanges();
    controller->signOut();
    // The order of this list is the order in which signOut emits its reports.
    EXPECT_EQ(takeChanges(), QStringList({"user", "company", "charts", "chat", "driver", "section"}));
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_TRUE(controller->currentUser().id.isEmpty());
    EXPECT_TRUE(controller->currentUser().email.isEmpty());
    EXPECT_TRUE(controller->currentCompany().id.isEmpty());
    EXPECT_TRUE(controller->currentCompany().razaoSocial.isEmpty());
    EXPECT_TRUE(controller->currentDriver().id.isEmpty());
    EXPECT_TRUE(controller->selectedChat().id.isEmpty());
    // The series keep their slots and x values; only the counts go back to 0.
    EXPECT_EQ(controller->dailyPoints()[9], QPoint(10, 0));
    EXPECT_EQ(controller->monthlyPoints()[12], QPoint(12, 0));
    EXPECT_EQ(controller->totalDailyFreightCount(), 0);
    EXPECT_EQ(controller->totalMonthlyFreightCount(), 0);
    EXPECT_EQ(controller->homeCurrentPage(), 0);
    EXPECT_EQ(controller->homePageController()->page(), 0);
    EXPECT_EQ(controller->selectedChart(), 1) << "the chart choice is not the account's data";
    EXPECT_EQ(controller->chartTitle(), "2024");
}

// Latest drivers are worked out from the freights held for the current company. They are reported
// only when a change in those freights changes the set of drivers.
TEST_F(HomeControllerTest, HeldFreightsTellTheLatestDriversOnlyWhenTheirDriversChange) {
    seedCompanyAndUser();
    runTask(controller->getCompanyData(kCompanyId));
    QList<FreightModel> held;
    const auto freight = [](const char *id, const char *driver) {
        FreightModel f = freightOf(kCompanyId, driver, at(2024, 12, 10, 8));
        f.id = id;
        return f;
    };
    held.append(freight("f1", "m1"));
    // The lookup returns a pointer to held only for kCompanyId, so later edits to held are seen
    // without registering again. noteFreightsChanged is what makes the controller read it again.
    controller->setHeldFreights([&held](const QString &id) { return id == kCompanyId ? &held : nullptr; });
    EXPECT_EQ(controller->latestDriverIds(), QStringList({"m1"}));
    takeChanges();

    struct Change {
        const char *name;
        std::function<void()> apply;
        QStringList told;
    };
    // Same driver again: only "freights". A new driver, or a driver removed: "freights" and
    // "latestDrivers".
    const Change changes[] = {
        {"a freight of a driver already there", [&] { held.append(freight("f2", "m1")); }, {"freights"}},
        {"a freight of another driver", [&] { held.append(freight("f3", "m2")); }, {"freights", "latestDrivers"}},
        {"its driver taken off", [&] { held.last().idMotoristaResponsavel.clear(); }, {"freights", "latestDrivers"}},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        // The list is edited first, and the controller is told afterwards.
        c.apply();
        controller->noteFreightsChanged();
        EXPECT_EQ(takeChanges(), c.told);
    }
    // f3's driver was cleared, so m1 is the only driver left.
    EXPECT_EQ(controller->latestDriverIds(), QStringList({"m1"}));

    // After sign-out there is no current company id, so the lookup returns nullptr and the list is
    // empty.
    controller->signOut();
    EXPECT_TRUE(controller->latestDriverIds().isEmpty()) << "no freights held for no company";
}
