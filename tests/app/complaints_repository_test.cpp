// Complaint data access against the sandbox: the company's and the freight's
// lists, the open ones, resolving (with a fixed clock) and deleting.

#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "home_sandbox_fixture.h"
#include "platform/errors.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/server/services.h"

using namespace home_testing;
using models_fixtures::at;

namespace {

// Tests the complaint repository and its controller against the sandbox server. Complaints are
// seeded straight into the collection at this path, which bypasses the repository, so the path
// must match the one the repository reads, or every list comes back empty. Each test signs in and
// builds a repository whose clock returns the fixture's clock field, then wraps it in a
// controller. Reads go through the controller, or through the repository where only it offers the
// call. The tests cover the lists, creating, resolving with a single masked field write, failing
// on a missing complaint, deleting, and two clients racing for one derived id.
const QString kComplaints = QStringLiteral("administrativo/drovana/reclamacoes");

// Builds a complaint whose timestamps are all 2024-05-01 09:00. Only the resolved flag changes the
// status, and it also sets the resolved step's observation, so a seeded resolved complaint looks
// like one the company closed. The id is left as ComplaintModel::create() gives it; callers that
// compare against a read set it themselves.
ComplaintModel complaintOf(const QString &companyId, const QString &freightId, const QString &reason, bool resolved = false) {
    ComplaintModel c = ComplaintModel::create();
    c.idFrete = freightId;
    c.protocoloFrete = "0123456780";
    c.descricao = "Atrasou dois dias";
    c.status.novo = {true, at(2024, 5, 1, 9), ""};
    c.status.emAnalise = {false, at(2024, 5, 1, 9), ""};
    c.status.resolvido = {resolved, at(2024, 5, 1, 9), resolved ? "resolvido_pela_empresa" : ""};
    c.abertoEm = at(2024, 5, 1, 9);
    c.idMotorista = "d-1";
    c.nomeMotorista = "João";
    c.idEmpresa = companyId;
    c.nomeEmpresa = "Transportes Exemplo";
    c.motivo = reason;
    return c;
}

// Signs in before building the repository, because every sandbox call needs the session. The clock
// lambda captures this and returns the clock field at call time, so the resolve test can compare
// against that exact value.
class ComplaintsRepositoryTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        signInAs("ana@empresa.com");
        repository = std::make_shared<ComplaintsRepository>(*refs, [this] { return clock; });
        controller = std::make_shared<ComplaintsController>(repository);
    }
    // Stores the map form at the given document id and returns the id, so the stored id and the
    // model's own id field can differ.
    QString seedComplaint(const QString &id, const ComplaintModel &c) {
        seedDocument(kComplaints + "/" + id, c.toMap());
        return id;
    }
    // Sorts the ids so the assertions do not depend on the order the queries return.
    QStringList ids(const QList<ComplaintModel> &list) {
        QStringList out;
        for (const auto &c : list) out << c.id;
        out.sort();
        return out;
    }

    QDateTime clock = at(2024, 6, 10, 15, 30);
    std::shared_ptr<ComplaintsRepository> repository;
    std::shared_ptr<ComplaintsController> controller;
};

// Asks before seeding, to show that an empty collection yields empty lists rather than an error.
TEST_F(ComplaintsRepositoryTest, ListsAreTheCompanysTheFreightsAndTheOpenOnes) {
    EXPECT_TRUE(runTask(controller->getComplaints(kCompanyId)).isEmpty());
    EXPECT_TRUE(runTask(controller->getOpenComplaints(kCompanyId)).isEmpty());

    seedComplaint("c-open", complaintOf(kCompanyId, "f-1", "Atraso"));
    seedComplaint("c-done", complaintOf(kCompanyId, "f-1", "Atraso", true));
    seedComplaint("c-f2", complaintOf(kCompanyId, "f-2", "Pagamento"));
    // This complaint belongs to another company, so it must stay out of both company lists below.
    seedComplaint("c-other", complaintOf(kOtherCompanyId, "f-9", "Coleta"));

    // The company list has every status, but only kCompanyId's complaints. The open list drops
    // c-done, and the freight list has f-1's two whatever their status.
    EXPECT_EQ(ids(runTask(controller->getComplaints(kCompanyId))), QStringList({"c-done", "c-f2", "c-open"}));
    EXPECT_EQ(ids(runTask(controller->getOpenComplaints(kCompanyId))), QStringList({"c-f2", "c-open"}));
    EXPECT_EQ(ids(runTask(controller->getFreightComplaints("f-1"))), QStringList({"c-done", "c-open"}));
    const ComplaintModel read = runTask(repository->getComplaint("c-f2"));
    ComplaintModel expected = complaintOf(kCompanyId, "f-2", "Pagamento");
    // The read carries the document id c-f2, not the id create() gave the seeded model, so the
    // expectation takes that id before comparing the whole model.
    expected.id = "c-f2";
    EXPECT_EQ(read, expected);
}

TEST_F(ComplaintsRepositoryTest, CreatedComplaintIsStoredUnderItsIdOrANewOneAndReadsBack) {
    ComplaintModel c = complaintOf(kCompanyId, "f-1", "Entrega");
    c.id.clear();
    runTask(controller->createComplaint(c));
    ComplaintModel chosen = complaintOf(kCompanyId, "f-2", "Entrega");
    // A derived id is stored as given, so the f-2 read returns a model equal to chosen, id
    // included.
    chosen.id = ComplaintsRepository::complaintIdFor("f-2", "Entrega", 0);
    runTask(controller->createComplaint(chosen));
    const QList<ComplaintModel> all = runTask(controller->getFreightComplaints("f-1"));
    ASSERT_EQ(all.size(), 1);
    EXPECT_FALSE(all[0].id.isEmpty());
    ComplaintModel back = all[0];
    // Copies c's empty id onto the read, so the equality checks every other field round-tripped.
    back.id = c.id;
    EXPECT_EQ(back, c);
    EXPECT_EQ(runTask(controller->getFreightComplaints("f-2")), QList<ComplaintModel>{chosen});
}

TEST_F(ComplaintsRepositoryTest, ResolvingKeepsTheOtherStepsAndWritesTheClocksTime) {
    seedComplaint("c-1", complaintOf(kCompanyId, "f-1", "Atraso"));
    // The platform's review desk puts it under review first.
    sandbox::peers::runPeerAction(sandbox().services(), "review-complaint", {{"complaint", "c-1"}});
    const ComplaintModel reviewed = runTask(repository->getComplaint("c-1"));
    ASSERT_TRUE(reviewed.status.emAnalise.situacao);

    // Clears the recorded requests so that only the resolve's traffic is inspected.
    sandbox().clearRecordedRequests();
    runTask(controller->resolveComplaint("c-1"));
    // One write of the resolved step alone: nothing else is sent back.
    QStringList masks;
    // Gathers every updateMask field path of every write in each firestore.commit request that has
    // a body. Exactly one path, status.resolvido, proves the resolve sends neither the novo nor
    // the emAnalise step, so the peer's review step cannot be overwritten.
    for (const auto &r : sandbox().recordedRequests()) {
        const std::string text = r.value("body", std::string());
        if (r.value("route", "") != "firestore.commit" || text.empty()) continue;
        const sandbox::Json body = sandbox::Json::parse(text);
        for (const auto &w : body["writes"])
            for (const auto &path : w["updateMask"]["fieldPaths"]) masks << QString::fromStdString(path.get<std::string>());
    }
    EXPECT_EQ(masks, QStringList({"status.resolvido"}));
    const ComplaintModel resolved = runTask(repository->getComplaint("c-1"));
    EXPECT_EQ(resolved.status.novo, reviewed.status.novo);
    EXPECT_EQ(resolved.status.emAnalise, reviewed.status.emAnalise);
    EXPECT_TRUE(resolved.status.resolvido.situacao);
    // The resolved time is the fixture's clock, 2024-06-10 15:30, not the time the test ran.
    EXPECT_EQ(resolved.status.resolvido.atualizadoEm, clock);
    EXPECT_EQ(resolved.status.resolvido.observacao, "resolvido_pela_empresa");
    ComplaintModel rest = resolved;
    // Puts the reviewed status back on the resolved copy, so the comparison covers every field
    // except status.
    rest.status = reviewed.status;
    EXPECT_EQ(rest, reviewed) << "every other key is written back as read";
    EXPECT_TRUE(runTask(controller->getOpenComplaints(kCompanyId)).isEmpty());
}

// The complaint "gone" was never seeded. The resolve must throw NotFoundError with the Portuguese
// message the screens show, and it must not leave a document behind.
TEST_F(ComplaintsRepositoryTest, ResolvingADeletedComplaintFailsAndWritesNothing) {
    try {
        runTask(controller->resolveComplaint("gone"));
        ADD_FAILURE() << "resolved a complaint that does not exist";
    } catch (const platform::NotFoundError &e) {
        EXPECT_EQ(e.message(), "Esta reclamação não existe mais.");
    }
    EXPECT_FALSE(exists(kComplaints + "/gone"));
}

TEST_F(ComplaintsRepositoryTest, DeletingRemovesOnlyTheComplaint) {
    // The freight is seeded in fretes so the test can show that deleting a complaint does not
    // touch the freight it names.
    FreightModel f = freightOf(kCompanyId, "d-1", at(2024, 5, 1, 8));
    f.id = "f-1";
    seedDocument("fretes/f-1", f.toMap());
    const Document freightBefore = read("fretes/f-1");
    seedComplaint("c-1", complaintOf(kCompanyId, "f-1", "Atraso"));
    seedComplaint("c-2", complaintOf(kCompanyId, "f-1", "Coleta"));

    runTask(controller->deleteComplaint("c-1"));
    EXPECT_FALSE(exists(kComplaints + "/c-1"));
    EXPECT_TRUE(exists(kComplaints + "/c-2"));
    // Compares the raw stored fields, so even a field the model does not map would count as a
    // change.
    EXPECT_EQ(read("fretes/f-1").fields, freightBefore.fields);
}

} // namespace

TEST_F(ComplaintsRepositoryTest, OneOpenComplaintOfAReasonPerFreightAcrossComputersAndRetries) {
    // A second Firestore client built from the same signed-in tokens stands in for another
    // computer; it shares no state with the fixture's repository but the server.
    platform::firestore::Firestore otherDb(projectId(), platform::firestore::Firestore::tokensFrom(*auth));
    ComplaintsRepository other{FiredartRefs(otherDb)};
    // Both computers read the freight's complaints: one resolved "Atraso".
    seedComplaint("antiga", complaintOf(kCompanyId, "f-1", "Atraso", true));
    // Both sides derive the same id from freight, reason and the number given, so their writes
    // collide on one document. The second check pins the derivation: reason lower-cased with
    // spaces and accents dropped, and 0 giving the suffix _1.
    const QString id = ComplaintsRepository::complaintIdFor("f-1", "Atraso", 1);
    EXPECT_EQ(ComplaintsRepository::complaintIdFor("f-1", "Problemas técnicos", 0), "f-1_problemastecnicos_1");

    ComplaintModel ours = complaintOf(kCompanyId, "f-1", "Atraso");
    ours.id = id;
    ComplaintModel theirs = ours;
    theirs.descricao = "Chegou tarde";
    theirs.abertoEm = at(2024, 5, 1, 9, 5);

    // Ours is stored but its answer lost; theirs meets it; ours pressed again succeeds.
    loseNextAnswer(QStringLiteral("firestore.commit"));
    EXPECT_ANY_THROW(runTask(repository->createComplaint(ours)));
    answersArriveAgain();
    try {
        // Theirs has the same id but other content. The repository must refuse it with
        // AlreadyExists and the same-reason message.
        runTask(other.createComplaint(theirs));
        ADD_FAILURE() << "a second open complaint of the reason was stored";
    } catch (const platform::PlatformError &e) {
        EXPECT_EQ(e.kind(), platform::ErrorKind::AlreadyExists);
        EXPECT_EQ(e.message(), ComplaintsRepository::kSameReasonOpen);
    }
    // Pressing again with the identical complaint succeeds even though its document already
    // exists, which is what lets a lost answer be retried.
    EXPECT_NO_THROW(runTask(repository->createComplaint(ours)));

    const QList<ComplaintModel> stored = runTask(repository->getFreightComplaints("f-1"));
    // Only the resolved "antiga" and the one new complaint exist, and the description stored is
    // ours, not theirs.
    EXPECT_EQ(ids(stored), QStringList({"antiga", id}));
    EXPECT_EQ(runTask(repository->getComplaint(id)).descricao, ours.descricao);
}
