// Freight data access against the sandbox over HTTP, with the sandbox's
// peers playing the drivers' application and the back end.

#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "sample_account.h"
#include "home_sandbox_fixture.h"
#include "platform/errors.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/peers/peer_documents.h"
#include "sandbox/push/push_messages.h"
#include "sandbox/server/faults.h"
#include "sandbox/server/services.h"

#include <QRegularExpression>

namespace {

using namespace home_testing;
using sandbox::Json;

using sample_account::kPassword;
const QString kCorporateName = QStringLiteral("Transportes Araucária Ltda");

// Each test signs in, seeds the company and gets a repository whose clock the test controls. The
// helpers reach the stored documents and the sandbox's peers.
class FreightRepositoryTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        signInAs(QStringLiteral("ana@araucaria.com.br"), kPassword);
        seedCompany({QStringLiteral("0123456780")});
        clockNow = models_fixtures::at(2024, 6, 3, 14, 30);
        repo = std::make_unique<FreightRepository>(*refs, [this] { return clockNow; });
    }

    // Overwrites the whole company document with the sample company and the given protocol list.
    void seedCompany(const QStringList &protocols) {
        CompanyModel c = models_fixtures::sampleCompany();
        c.protocolosFretes = protocols;
        seedDocument(QStringLiteral("empresas/") + kCompanyId, c.toMap());
    }

    // Runs a named sandbox peer action, such as a driver registering, showing interest or
    // reporting a step, or the back end paying out. The action writes the same data those programs
    // would write.
    Json act(const char *action, const Json &args) {
        return sandbox::peers::runPeerAction(sandbox().services(), QString::fromLatin1(action), args);
    }
    // A published freight of the company, as the new-freight dialog builds it.
    static FreightModel newFreight() {
        FreightModel f = models_fixtures::sampleFreight();
        f.id.clear();
        f.protocolo.clear();
        f.idEmpresa = kCompanyId;
        f.statusFrete = FreightStatusModel::create();
        f.statusFrete.publicado = {true, models_fixtures::at(2024, 6, 1, 9), QString()};
        f.idMotoristaResponsavel.clear();
        f.nomeMotoristaResponsavel.clear();
        f.fotoCanhoto.clear();
        f.motoristasInteressados.clear();
        f.visualizacoes = 0;
        f.pagamento = OrderModel::create();
        return f;
    }
    // Reads protocolos_fretes from the stored company document on each call, so it always shows
    // what the repository last wrote.
    QStringList protocols() {
        QStringList out;
        for (const Value &item : read(QStringLiteral("empresas/") + kCompanyId)["protocolos_fretes"].toList())
            out.append(item.toString());
        return out;
    }
    // Publishes a freight and gives its id.
    QString publish() {
        const auto created = runTask(repo->createFreight(kCompanyId, newFreight()));
        EXPECT_TRUE(created.ok()) << created.error().toStdString();
        const QString protocol = protocols().last();
        for (const Document &d : list(QStringLiteral("fretes")))
            if (d["protocolo"].toString() == protocol) return d.id;
        ADD_FAILURE() << "no freight with the new protocol";
        return {};
    }
    // The peer action registers the driver, and the id is handed back as written so callers can
    // keep it.
    QString registerDriver(const char *id, const char *name) {
        act("driver-register", {{"id", id}, {"nome", name}});
        return QString::fromLatin1(id);
    }
    // Reads the stored driver document into a model on each call, so it always sees the latest
    // writes.
    DriverModel driver(const QString &id) { return DriverModel::fromDocument(read(QStringLiteral("motoristas/") + id)); }
    FreightModel freight(const QString &id) { return FreightModel::fromDocument(read(QStringLiteral("fretes/") + id)); }
    // Loads the freight through the repository's own getAFreight into the driver's currentFreight,
    // then links the driver. The same driver model carries both the driver and the freight to
    // link.
    void link(const QString &freightId, const QString &driverId) {
        DriverModel d = driver(driverId);
        d.currentFreight = runTask(repo->getAFreight(freightId));
        runTask(repo->addDriverToFreight(d));
    }
    // The back end's payment mark, written as the back end writes it.
    void markPaid(const QString &freightId) {
        sandbox::peers::updatePaths(sandbox().services(), QStringLiteral("fretes/") + freightId,
                                    {{QStringLiteral("status_frete.pagamento_realizado"),
                                      sandbox::peers::freightStep(true, sandbox().services().nowMicros(), QString())},
                                     {QStringLiteral("pagamento.status"), sandbox::peers::wire::text(QStringLiteral("paid"))}});
    }
    // Returns every push the sandbox has sent so far, in order and cumulatively. Tests compare the
    // sizes they read before and after an action.
    Json pushes() { return sandbox::push::sentMessages(sandbox().services()); }
    // The path of the driver's own copy of a freight, which linking writes and unlinking removes.
    QString copyPath(const QString &driverId, const QString &freightId) {
        return QStringLiteral("motoristas/") + driverId + QStringLiteral("/fretes_em_andamento/") + freightId;
    }
    // Turns freights into their ids, in the order the repository returned them.
    static QStringList ids(const QList<FreightModel> &freights) {
        QStringList out;
        for (const auto &f : freights) out.append(f.id);
        return out;
    }

    // The time the repository's clock returns. Tests read it to check the timestamps stored on
    // steps.
    QDateTime clockNow;
    std::unique_ptr<FreightRepository> repo;
};

// The company list starts empty here. The first publish appends one ten-digit protocol made only
// of digits 0 to 8. The second publish appends a different protocol and keeps the first in place.
TEST_F(FreightRepositoryTest, CreationDrawsANewProtocolAndAppendsItToTheCompanyList) {
    seedCompany({});
    const QString first = publish();
    const QStringList afterFirst = protocols();
    ASSERT_EQ(afterFirst.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-8]{10}$")).match(afterFirst[0]).hasMatch()) << afterFirst[0].toStdString();

    const Document stored = read(QStringLiteral("fretes/") + first);
    EXPECT_EQ(stored["id"].toString(), QString()); // the record's own id, empty for a new freight
    EXPECT_EQ(stored["protocolo"].toString(), afterFirst[0]);
    const FreightModel f = FreightModel::fromDocument(stored);
    EXPECT_TRUE(f.statusFrete.publicado.situacao);
    EXPECT_FALSE(f.statusFrete.vinculado.situacao);
    EXPECT_EQ(f.idEmpresa, kCompanyId);

    publish();
    const QStringList afterSecond = protocols();
    ASSERT_EQ(afterSecond.size(), 2);
    EXPECT_EQ(afterSecond[0], afterFirst[0]);
    EXPECT_NE(afterSecond[1], afterSecond[0]);
}

// Both creations are started before either runs, each through its own Firestore client. Three
// protocols in the end, the seeded one plus two new ones, and one matching protocol per freight
// show that neither append was lost to the other.
TEST_F(FreightRepositoryTest, TwoCreationsAtOnceBothKeepTheirProtocol) {
    // A second computer of the same company, with its own client.
    platform::firestore::Firestore otherDb(projectId(), platform::firestore::Firestore::tokensFrom(*auth));
    // No clock is passed to this repository, unlike the one built in SetUp.
    FreightRepository other{FiredartRefs(otherDb)};
    auto a = repo->createFreight(kCompanyId, newFreight());
    auto b = other.createFreight(kCompanyId, newFreight());
    EXPECT_TRUE(runTask(std::move(a)).ok());
    EXPECT_TRUE(runTask(std::move(b)).ok());

    const QStringList list = protocols();
    EXPECT_EQ(list.size(), 3) << list.join(',').toStdString();
    EXPECT_EQ(this->list(QStringLiteral("fretes")).size(), 2);
    for (const Document &d : this->list(QStringLiteral("fretes"))) EXPECT_TRUE(list.contains(d["protocolo"].toString()));
}

// A missing company comes back as a failed result with error text. A company document without
// protocolos_fretes instead throws DecodeError out of the task. In neither case is a freight
// written.
TEST_F(FreightRepositoryTest, CreationFailures) {
    // No company document: the error's text, and no freight written.
    const auto missing = runTask(repo->createFreight(kOtherCompanyId, newFreight()));
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().isEmpty());
    EXPECT_TRUE(list(QStringLiteral("fretes")).isEmpty());

    // A company record without its protocol list is not an expected failure.
    ValueMap broken = models_fixtures::sampleCompany().toMap();
    broken.remove(QStringLiteral("protocolos_fretes"));
    seedDocument(QStringLiteral("empresas/") + kCompanyId, broken);
    EXPECT_THROW(runTask(repo->createFreight(kCompanyId, newFreight())), platform::DecodeError);
    EXPECT_TRUE(list(QStringLiteral("fretes")).isEmpty());
}

// Linking marks vinculado at clockNow and stores the driver's id and name. The interested list
// narrows to the linked driver, and the driver gets a copy equal to the freight that carries its
// id. One push goes to the driver's token, naming the company and the protocol. The freight then
// leaves the available list for the in-progress list.
TEST_F(FreightRepositoryTest, LinkingMarksTheStepWritesTheDriversCopyAndTellsTheDriver) {
    const QString id = publish();
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});
    link(id, joao);

    const FreightModel f = freight(id);
    EXPECT_TRUE(f.statusFrete.vinculado.situacao);
    EXPECT_EQ(f.statusFrete.vinculado.modificadoEm, clockNow);
    EXPECT_EQ(f.idMotoristaResponsavel, joao);
    EXPECT_EQ(f.nomeMotoristaResponsavel, QStringLiteral("João Pereira"));
    EXPECT_EQ(f.motoristasInteressados, QStringList{joao});

    const Document copy = read(copyPath(joao, id));
    EXPECT_EQ(copy["id"].toString(), id);
    EXPECT_EQ(FreightModel::fromDocument(copy), f);

    const Json sent = pushes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["to"], "fcm-sandbox-motorista-joao");
    EXPECT_EQ(sent[0]["notification"]["title"], "Parabéns, você foi contratado!");
    EXPECT_EQ(QString::fromStdString(sent[0]["notification"]["body"]),
              QStringLiteral("A empresa ") + kCorporateName + QStringLiteral(" escolheu você para realizar o frete ")
                  + f.protocolo + QStringLiteral("."));

    EXPECT_EQ(ids(runTask(repo->getInProgressFreight(kCompanyId))), QStringList{id});
    EXPECT_TRUE(runTask(repo->getAvailableFreights(kCompanyId)).isEmpty());
}

// The driver model still holds the freight read before deletion. Linking throws NotFoundError and
// brings back neither the freight nor a copy, and no push is sent.
TEST_F(FreightRepositoryTest, LinkingAFreightThatNoLongerExistsWritesNothing) {
    const QString id = publish();
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    DriverModel d = driver(joao);
    d.currentFreight = freight(id);
    runTask(db->document(QStringLiteral("fretes/") + id).remove());

    EXPECT_THROW(runTask(repo->addDriverToFreight(d)), platform::NotFoundError);
    EXPECT_FALSE(exists(copyPath(joao, id)));
    EXPECT_FALSE(exists(QStringLiteral("fretes/") + id));
    EXPECT_TRUE(pushes().empty());
}

// Commits are delayed by 150 ms for the next two, so both repositories read the freight before
// either write lands. Exactly one link is refused with kTakenByAnother. Only the winner gets a
// copy and a push, and the winner may be either driver.
TEST_F(FreightRepositoryTest, TwoClientsLinkingOneFreightAtOnceOneWins) {
    const QString id = publish();
    for (const char *d : {"motorista-joao", "motorista-maria"}) {
        registerDriver(d, d);
        act("driver-interest", {{"driver", d}, {"freight", id.toStdString()}});
    }
    // A second computer of the same company, with its own client; both read
    // the freight before either commit lands.
    platform::firestore::Firestore otherDb(projectId(), platform::firestore::Firestore::tokensFrom(*auth));
    FreightRepository other{FiredartRefs(otherDb)};
    sandbox().injectFault(sandbox::Fault{.route = "firestore.commit", .delayMs = 150, .remaining = 2});
    DriverModel joao = driver("motorista-joao"), maria = driver("motorista-maria");
    joao.currentFreight = maria.currentFreight = freight(id);
    auto first = repo->addDriverToFreight(joao);
    auto second = other.addDriverToFreight(maria);
    QStringList refusals;
    // The tasks are awaited one after the other, each in its own try, so a refusal from either of
    // them is caught and counted.
    for (auto *task : {&first, &second}) {
        try {
            runTask(std::move(*task));
        } catch (const FreightRefused &e) {
            refusals << e.message();
        }
    }
    sandbox().clearFaults();

    EXPECT_EQ(refusals, QStringList{FreightRepository::kTakenByAnother});
    const QString winner = freight(id).idMotoristaResponsavel;
    ASSERT_TRUE(winner == "motorista-joao" || winner == "motorista-maria") << winner.toStdString();
    const QString loser = winner == "motorista-joao" ? "motorista-maria" : "motorista-joao";
    EXPECT_TRUE(exists(copyPath(winner, id)));
    EXPECT_FALSE(exists(copyPath(loser, id)));
    const Json sent = pushes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(QString::fromStdString(sent[0]["to"]), "fcm-sandbox-" + winner);
}

// An interested driver who is not approved is refused with kDriverNotApproved. An approved driver
// who never showed interest is refused with kDriverNotInterested. Neither gets a copy, the freight
// stays unlinked and nobody is told.
TEST_F(FreightRepositoryTest, LinkingIsRefusedForADriverNotApprovedOrNotInterested) {
    const QString id = publish();
    registerDriver("motorista-joao", "João Pereira");
    registerDriver("motorista-novo", "Novo");
    act("driver-interest", {{"driver", "motorista-novo"}, {"freight", id.toStdString()}});
    act("driver-unapprove", {{"driver", "motorista-novo"}});
    const std::pair<const char *, QString> cases[] = {{"motorista-novo", FreightRepository::kDriverNotApproved},
                                                      {"motorista-joao", FreightRepository::kDriverNotInterested}};
    for (const auto &[driverId, text] : cases) {
        DriverModel d = driver(driverId);
        d.currentFreight = freight(id);
        try {
            runTask(repo->addDriverToFreight(d));
            ADD_FAILURE() << driverId << " was linked";
        } catch (const FreightRefused &e) {
            EXPECT_EQ(e.message(), text) << driverId;
        }
        EXPECT_FALSE(exists(copyPath(driverId, id)));
    }
    EXPECT_FALSE(freight(id).statusFrete.vinculado.situacao);
    EXPECT_TRUE(pushes().empty());

    // The driver who already holds the freight: nothing written again, no second push.
    act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});
    link(id, "motorista-joao");
    const QDateTime linkedAt = freight(id).statusFrete.vinculado.modificadoEm;
    // Ten minutes pass before linking the same driver again. An unchanged vinculado timestamp and
    // a single push show the second link wrote nothing.
    clockNow = clockNow.addSecs(600);
    link(id, "motorista-joao");
    EXPECT_EQ(freight(id).statusFrete.vinculado.modificadoEm, linkedAt);
    EXPECT_EQ(pushes().size(), 1u);
}

// joao is unlinked after he confirmed and arrived, but before pickup. Afterwards, publicado is
// exactly what it was before linking, and every later step reads not done at clockNow with no
// remark. The driver fields are empty and the pending order is untouched. joao leaves the
// interested list, while maria stays in it. joao's copy and his in-analysis entry are removed, and
// he gets a second push naming the protocol and the destination. The freight returns to the
// available list.
TEST_F(FreightRepositoryTest, UnlinkingBeforePickupPublishesAgainAndKeepsThePendingOrder) {
    const QString id = publish();
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    const QString maria = registerDriver("motorista-maria", "Maria Souza");
    act("driver-interest", {{"driver", "motorista-maria"}, {"freight", id.toStdString()}});
    act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});
    const FreightStatusItemModel published = freight(id).statusFrete.publicado;
    link(id, joao);
    act("driver-confirm", {{"freight", id.toStdString()}});
    act("driver-arrive", {{"freight", id.toStdString()}});
    // An order the company created and not paid yet.
    OrderModel pending = OrderModel::create();
    pending.status = "pending";
    pending.closed = true;
    pending.freightId = id;
    pending.lastTransaction.id = "tran_1";
    pending.lastTransaction.qrCode = "00020126pix";
    // storePaymentOrder returns true for the first order. For any later one it returns false and
    // leaves the first in place, as the message on the next line states.
    ASSERT_TRUE(runTask(repo->storePaymentOrder(id, pending)));
    EXPECT_FALSE(runTask(repo->storePaymentOrder(id, OrderModel::create()))) << "a stored order is never replaced";
    ASSERT_TRUE(exists(copyPath(joao, id)));

    // The clock is moved so that the reset steps carry a timestamp that differs from every earlier
    // write.
    clockNow = models_fixtures::at(2024, 6, 4, 8);
    DriverModel d = driver(joao);
    d.currentFreight = freight(id);
    runTask(repo->removeDriverFromFreight(d));

    const FreightModel f = freight(id);
    EXPECT_EQ(f.statusFrete.publicado, published);
    for (const auto *item : {&f.statusFrete.vinculado, &f.statusFrete.motoristaConfirmado,
                             &f.statusFrete.motoristaChegouAoArmazem, &f.statusFrete.coletaRealizada,
                             &f.statusFrete.pagamentoRealizado, &f.statusFrete.entregaIniciada,
                             &f.statusFrete.entregaRealizada, &f.statusFrete.finalizado})
        EXPECT_EQ(*item, (FreightStatusItemModel{false, clockNow, QString()}));
    EXPECT_EQ(f.idMotoristaResponsavel, QString());
    EXPECT_EQ(f.nomeMotoristaResponsavel, QString());
    EXPECT_EQ(f.pagamento.lastTransaction.id, "tran_1") << "a late payment still finds its freight";
    EXPECT_EQ(f.pagamento.freightId, id);
    EXPECT_EQ(f.motoristasInteressados, QStringList{maria});
    EXPECT_FALSE(exists(copyPath(joao, id)));
    EXPECT_FALSE(driver(joao).fretesEmAnalise.contains(id));
    EXPECT_TRUE(driver(maria).fretesEmAnalise.contains(id));

    const Json sent = pushes();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["to"], "fcm-sandbox-motorista-joao");
    EXPECT_EQ(sent[1]["notification"]["title"], "Não foi dessa vez!");
    EXPECT_EQ(QString::fromStdString(sent[1]["notification"]["body"]),
              QStringLiteral("Você foi desvinculado do frete ") + f.protocolo
                  + QStringLiteral(" com destino para São Paulo."));

    EXPECT_EQ(ids(runTask(repo->getAvailableFreights(kCompanyId))), QStringList{id});
    EXPECT_TRUE(runTask(repo->getInProgressFreight(kCompanyId)).isEmpty());
}

// In each case, a fresh freight is linked to joao, and then the listed fields are written as the
// driver or back end would write them. After that, one unlink is asked for. Each refusal must
// carry its own text, leave the freight document field-for-field unchanged, keep joao's copy and
// send no push. The static unlinkRefusal must give the same text for the stored freight.
TEST_F(FreightRepositoryTest, UnlinkingIsRefusedOncePickedUpPaidDeliveredOrFinishedAndForAnotherDriver) {
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    const QString maria = registerDriver("motorista-maria", "Maria Souza");
    // Builds a step, done or not, at the sandbox's current time with the given remark, in the form
    // the peers write it.
    const auto step = [&](bool done, const char *remark = "") {
        return sandbox::peers::freightStep(done, sandbox().services().nowMicros(), QString::fromLatin1(remark));
    };
    using sandbox::peers::wire::text;
    struct Case {
        const char *what;
        QList<std::pair<QString, Json>> stored;
        QString asking; // the driver whose unlinking is asked for
        QString refusal;
    };
    // Both "order paid", through the order status alone, and "payment marked", through the step
    // alone, are refused with the same already-paid text. The last case asks to unlink maria from
    // a freight that is linked to joao.
    const Case cases[] = {
        {"collected", {{"status_frete.coleta_realizada", step(true)}}, joao,
         "Não é possível desvincular um motorista depois da coleta da carga!"},
        {"order paid", {{"pagamento.status", text("paid")}}, joao, "Não é possível desvincular um motorista de um frete já pago!"},
        {"payment marked", {{"status_frete.pagamento_realizado", step(true)}}, joao,
         "Não é possível desvincular um motorista de um frete já pago!"},
        {"delivered", {{"status_frete.entrega_realizada", step(true)}}, joao,
         "Não é possível desvincular um motorista de um frete já entregue!"},
        {"finished", {{"status_frete.finalizado", step(true, "repasse_realizado")}}, joao,
         "Não é possível desvincular um motorista de um frete finalizado!"},
        {"another driver's", {}, maria, "Este frete não está vinculado a este motorista."},
    };
    for (const Case &c : cases) {
        const QString id = publish();
        act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});
        link(id, joao);
        if (!c.stored.isEmpty()) sandbox::peers::updatePaths(sandbox().services(), "fretes/" + id, c.stored);
        const Document before = read("fretes/" + id);
        // The push count is read after linking, so that only pushes caused by the refused unlink
        // would change it.
        const size_t sent = pushes().size();

        DriverModel d = driver(c.asking);
        d.currentFreight = freight(id);
        try {
            runTask(repo->removeDriverFromFreight(d));
            ADD_FAILURE() << c.what << ": unlinked";
        } catch (const FreightRefused &e) {
            EXPECT_EQ(e.message(), c.refusal) << c.what;
        }
        EXPECT_EQ(read("fretes/" + id).fields, before.fields) << c.what << ": nothing written";
        EXPECT_TRUE(exists(copyPath(joao, id))) << c.what;
        EXPECT_EQ(pushes().size(), sent) << c.what;
        EXPECT_EQ(FreightRepository::unlinkRefusal(freight(id), c.asking), c.refusal) << c.what;
    }
}

// With the driver's document gone, unlinking still resets the freight and sends the unlink push,
// for two pushes counting the link, and it does not recreate the driver document. With the freight
// gone, a second unlink neither throws nor writes nor sends.
TEST_F(FreightRepositoryTest, UnlinkingWhenTheFreightOrTheDriverIsGone) {
    const QString id = publish();
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});
    link(id, joao);
    DriverModel d = driver(joao);
    d.currentFreight = freight(id);

    // The driver's record is gone: the freight is still reset and the driver told.
    runTask(db->document(QStringLiteral("motoristas/") + joao).remove());
    runTask(repo->removeDriverFromFreight(d));
    EXPECT_FALSE(freight(id).statusFrete.vinculado.situacao);
    EXPECT_FALSE(exists(QStringLiteral("motoristas/") + joao)); // not brought back
    ASSERT_EQ(pushes().size(), 2u);

    // The freight is gone: nothing written, nothing sent.
    runTask(db->document(QStringLiteral("fretes/") + id).remove());
    runTask(repo->removeDriverFromFreight(d));
    EXPECT_FALSE(exists(QStringLiteral("fretes/") + id));
    EXPECT_EQ(pushes().size(), 2u);
}

// One status snapshot is reused for three company steps while the driver and back end write in
// between. Each step updates the snapshot in place at clockNow. Each step also keeps the payment
// mark, the order status and the receipt photo that others wrote. A delivered freight stays in
// progress with "aguardando_repasse" until the back end's payout moves it to the finished list.
TEST_F(FreightRepositoryTest, CompanyStepsKeepWhatTheDriverAndTheBackEndWroteMeanwhile) {
    const QString id = publish();
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});
    link(id, joao);
    act("driver-confirm", {{"freight", id.toStdString()}});
    act("driver-arrive", {{"freight", id.toStdString()}});
    act("driver-report-pickup", {{"freight", id.toStdString()}});

    // The details dialog's snapshot, taken once and then acted on.
    FreightStatusModel snapshot = freight(id).statusFrete;
    runTask(repo->confirmCargoCollected(joao, id, snapshot));
    EXPECT_EQ(snapshot.coletaRealizada, (FreightStatusItemModel{true, clockNow, QString()}));
    EXPECT_EQ(freight(id).statusFrete.coletaRealizada, snapshot.coletaRealizada);

    markPaid(id); // after the snapshot
    runTask(repo->startDeliveryRoute(joao, id, snapshot));
    EXPECT_TRUE(snapshot.entregaIniciada.situacao);
    FreightModel f = freight(id);
    EXPECT_TRUE(f.statusFrete.entregaIniciada.situacao);
    EXPECT_TRUE(f.statusFrete.pagamentoRealizado.situacao) << "the payment mark was put back";
    EXPECT_EQ(f.pagamento.status, QStringLiteral("paid"));

    act("driver-report-delivery", {{"freight", id.toStdString()}});
    runTask(repo->confirmCargoDelivered(joao, id, snapshot));
    EXPECT_EQ(snapshot.finalizado, (FreightStatusItemModel{false, clockNow, QStringLiteral("aguardando_repasse")}));
    f = freight(id);
    EXPECT_EQ(f.statusFrete.entregaRealizada, (FreightStatusItemModel{true, clockNow, QString()}));
    EXPECT_EQ(f.statusFrete.finalizado, snapshot.finalizado);
    EXPECT_TRUE(f.statusFrete.pagamentoRealizado.situacao);
    EXPECT_FALSE(f.fotoCanhoto.isEmpty()); // the driver's receipt photo stays

    // The driver's copy carries the delivered state and still names its freight.
    const Document copy = read(copyPath(joao, id));
    EXPECT_EQ(copy["id"].toString(), id);
    FreightModel fromCopy = FreightModel::fromDocument(copy);
    // The driver's copy is rewritten along with the freight, so its steps and receipt photo match
    // the freight's.
    EXPECT_EQ(fromCopy.statusFrete, f.statusFrete);
    EXPECT_EQ(fromCopy.fotoCanhoto, f.fotoCanhoto);

    // Delivered but awaiting the payout: still in progress.
    EXPECT_EQ(ids(runTask(repo->getInProgressFreight(kCompanyId))), QStringList{id});
    EXPECT_TRUE(runTask(repo->getFinishedFreights(kCompanyId)).isEmpty());
    act("backend-payout", {{"freight", id.toStdString()}});
    EXPECT_EQ(ids(runTask(repo->getFinishedFreights(kCompanyId))), QStringList{id});
    EXPECT_TRUE(runTask(repo->getInProgressFreight(kCompanyId)).isEmpty());
}

// The freight "sumiu" is never stored. Both the step write and the update throw FreightRefused
// without creating the document. Reading it returns a model with an empty id rather than an error.
TEST_F(FreightRepositoryTest, WritesToAFreightThatIsGoneFailAndBringNothingBack) {
    FreightStatusModel status = FreightStatusModel::create();
    EXPECT_THROW(runTask(repo->confirmCargoCollected(QStringLiteral("motorista-joao"), QStringLiteral("sumiu"), status)),
                 FreightRefused);
    EXPECT_TRUE(status.coletaRealizada.situacao); // the caller's object shows the step anyway
    FreightModel gone = newFreight();
    gone.id = QStringLiteral("sumiu");
    EXPECT_THROW(runTask(repo->updateFreight(gone)), FreightRefused);
    EXPECT_FALSE(exists(QStringLiteral("fretes/sumiu")));
    EXPECT_EQ(runTask(repo->getAFreight(QStringLiteral("sumiu"))).id, QString());
}

// The edited model was read before the driver showed interest. Saving it changes the price and
// invoice number, but the stored interested list and view count survive. The edit's emptied list
// and zero views are not written over them, and after the interest action the stored count is 1.
TEST_F(FreightRepositoryTest, UpdatingKeepsTheInterestAndStepsWrittenSinceTheRead) {
    const QString id = publish();
    registerDriver("motorista-joao", "João Pereira");
    FreightModel edited = freight(id); // the dialog's record
    act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});

    edited.precoFrete = 2750.5;
    edited.numeroNotaFiscal = QStringLiteral("NF-999");
    edited.motoristasInteressados.clear();
    edited.visualizacoes = 0;
    runTask(repo->updateFreight(edited));

    const FreightModel f = freight(id);
    EXPECT_DOUBLE_EQ(f.precoFrete, 2750.5);
    EXPECT_EQ(f.numeroNotaFiscal, QStringLiteral("NF-999"));
    EXPECT_EQ(f.motoristasInteressados, QStringList{QStringLiteral("motorista-joao")});
    EXPECT_EQ(f.visualizacoes, 1);
}

// Deleting removes the freight, drops it from each interested driver's in-analysis list while
// keeping other freights there, and takes its protocol out of the company list. The driver record
// with a numeric nome does not stop the deletion. When a freight's protocol is not in the list, it
// is still deleted and the list is left unchanged.
TEST_F(FreightRepositoryTest, DeletingTakesTheFreightOutOfDriversAndProtocols) {
    const QString id = publish();
    const QString keep = publish();
    const QString protocol = freight(id).protocolo;
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    const QString maria = registerDriver("motorista-maria", "Maria Souza");
    for (const char *d : {"motorista-joao", "motorista-maria"})
        act("driver-interest", {{"driver", d}, {"freight", id.toStdString()}});
    act("driver-interest", {{"driver", "motorista-maria"}, {"freight", keep.toStdString()}});
    // A driver record the drivers' application broke: it has nothing to do
    // with this freight and must not stop the deletion.
    seedDocument(QStringLiteral("motoristas/quebrado"), ValueMap{{"nome", 12}});

    runTask(repo->deleteFreight(freight(id)));

    EXPECT_FALSE(exists(QStringLiteral("fretes/") + id));
    EXPECT_EQ(driver(joao).fretesEmAnalise, QStringList());
    EXPECT_EQ(driver(maria).fretesEmAnalise, QStringList{keep});
    EXPECT_FALSE(protocols().contains(protocol));
    EXPECT_EQ(protocols().size(), 2); // the seeded one and the kept freight's

    // A protocol the company list does not hold: the list stays as it is.
    FreightModel stray = freight(keep);
    stray.protocolo = QStringLiteral("8888888888");
    const QStringList before = protocols();
    runTask(repo->deleteFreight(stray));
    EXPECT_FALSE(exists(QStringLiteral("fretes/") + keep));
    EXPECT_EQ(protocols(), before);
}

// The model is read before another repository links maria, so the driver's copy would outlive its
// freight. Deleting with that stale model is refused with kLinkedCannotDelete, and nothing is
// removed. Later, with maria unlinked but the company's razao_social malformed, deletion throws
// DecodeError. The freight, joao's interest and the protocol all remain.
TEST_F(FreightRepositoryTest, ADeletionThatCannotFinishTakesNothingAway) {
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    const QString maria = registerDriver("motorista-maria", "Maria Souza");
    const QString id = publish();
    const QString protocol = freight(id).protocolo;
    for (const char *d : {"motorista-joao", "motorista-maria"})
        act("driver-interest", {{"driver", d}, {"freight", id.toStdString()}});
    const FreightModel opened = freight(id); // as the details dialog holds it

    // Linked on another computer after the dialog was opened: the driver's
    // copy would outlive its freight.
    link(id, maria);
    try {
        runTask(repo->deleteFreight(opened));
        ADD_FAILURE() << "a linked freight was deleted";
    } catch (const FreightRefused &e) {
        EXPECT_EQ(e.message(), FreightRepository::kLinkedCannotDelete);
    }
    EXPECT_TRUE(exists(QStringLiteral("fretes/") + id));
    EXPECT_TRUE(driver(joao).fretesEmAnalise.contains(id));

    // A company record the deletion cannot read: no driver loses the freight
    // from the list and the protocol stays, since nothing is written.
    DriverModel d = driver(maria);
    d.currentFreight = freight(id);
    runTask(repo->removeDriverFromFreight(d));
    // The peer action breaks the razao_social field of the company document so that the deletion
    // cannot decode the company.
    act("malform", {{"path", ("empresas/" + kCompanyId).toStdString()}, {"field", "razao_social"}});
    EXPECT_THROW(runTask(repo->deleteFreight(freight(id))), platform::DecodeError);
    EXPECT_TRUE(exists(QStringLiteral("fretes/") + id));
    EXPECT_TRUE(driver(joao).fretesEmAnalise.contains(id));
    EXPECT_TRUE(protocols().contains(protocol));
}

// Seven freights are seeded directly, each in a different state, with the list each should appear
// in. A draft freight, a finished freight whose remark is "cancelado" and another company's
// freight appear in none of the three lists. getFreightList returns all six of the company's
// freights regardless of state, and an unknown company id yields empty lists.
TEST_F(FreightRepositoryTest, ListsKeepTheFreightsOfEachState) {
    struct Case {
        const char *id;
        bool publicado, vinculado, finalizado;
        const char *remark;
        const char *company;
        const char *list; // "available", "progress", "finished" or ""
    };
    const Case cases[] = {
        {"publicado", true, false, false, "", "mine", "available"},
        {"rascunho", false, false, false, "", "mine", ""},
        {"vinculado", true, true, false, "", "mine", "progress"},
        {"aguardando", true, true, false, "aguardando_repasse", "mine", "progress"},
        {"finalizado", true, true, true, "repasse_realizado", "mine", "finished"},
        {"estranho", true, true, true, "cancelado", "mine", ""},
        {"de_outra", true, false, false, "", "other", ""},
    };
    for (const Case &c : cases) {
        FreightModel f = newFreight();
        f.idEmpresa = QLatin1String(c.company) == QLatin1String("mine") ? kCompanyId : kOtherCompanyId;
        f.statusFrete.publicado.situacao = c.publicado;
        f.statusFrete.vinculado.situacao = c.vinculado;
        f.statusFrete.finalizado = {c.finalizado, clockNow, QString::fromLatin1(c.remark)};
        seedDocument(QStringLiteral("fretes/") + QLatin1String(c.id), f.toMap());
    }
    // Collects, sorted, the ids the table assigns to one list. Each side is sorted because the
    // test does not fix the order the repository returns.
    const auto expected = [&](const char *list) {
        QStringList out;
        for (const Case &c : cases)
            if (QLatin1String(c.list) == QLatin1String(list)) out.append(QString::fromLatin1(c.id));
        out.sort();
        return out;
    };
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    EXPECT_EQ(sorted(ids(runTask(repo->getAvailableFreights(kCompanyId)))), expected("available"));
    EXPECT_EQ(sorted(ids(runTask(repo->getInProgressFreight(kCompanyId)))), expected("progress"));
    EXPECT_EQ(sorted(ids(runTask(repo->getFinishedFreights(kCompanyId)))), expected("finished"));
    EXPECT_EQ(runTask(repo->getFreightList(kCompanyId)).size(), 6);
    EXPECT_TRUE(runTask(repo->getAvailableFreights(QStringLiteral("00000000000000"))).isEmpty());
}

// The status stream first delivers the freight as published and unlinked, then a linked state once
// the link is written. Deleting the document ends the stream through its error callback rather
// than through another value.
TEST_F(FreightRepositoryTest, StreamsFollowTheFreightUntilItIsDeleted) {
    const QString id = publish();
    QList<FreightStatusModel> seen;
    bool failed = false;
    auto sub = repo->streamFreightStatus(id).listen([&](const FreightStatusModel &s) { seen.append(s); },
                                                    [&](const platform::PlatformError &) { failed = true; });
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_FALSE(seen.last().vinculado.situacao);
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});
    link(id, joao);
    ASSERT_TRUE(waitUntil([&] { return seen.last().vinculado.situacao; }));
    runTask(db->document(QStringLiteral("fretes/") + id).remove());
    EXPECT_TRUE(waitUntil([&] { return failed; }));
}

// Both rating lists are empty when nothing is stored. Company ratings come back in the order of
// documents a and b. A stored driver rating keeps its number as a double and its message.
// Documents c, with no ratings field, and d, with text in ratings, are skipped. Document e's
// integer 1 is read as 1.0.
TEST_F(FreightRepositoryTest, RatingsAreReadInOrderAndAddedToTheDriver) {
    EXPECT_TRUE(runTask(repo->fetchCompanyRatings(kCompanyId)).isEmpty());
    EXPECT_TRUE(runTask(repo->fetchDriverRatings(QStringLiteral("motorista-joao"))).isEmpty());

    seedDocument(QStringLiteral("empresas/") + kCompanyId + QStringLiteral("/avaliacoes/a"), {{"ratings", 5}, {"messages", "Ótima"}});
    seedDocument(QStringLiteral("empresas/") + kCompanyId + QStringLiteral("/avaliacoes/b"), {{"ratings", 3.5}, {"messages", ""}});
    EXPECT_EQ(runTask(repo->fetchCompanyRatings(kCompanyId)), (QList<double>{5.0, 3.5}));

    // The second argument is passed empty here, and the stored document is still written under the
    // driver's avaliacoes.
    runTask(repo->addRatingToDriver(QStringLiteral("motorista-joao"), QString(), QStringLiteral("Pontual"), 4.0));
    const QList<Document> stored = list(QStringLiteral("motoristas/motorista-joao/avaliacoes"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0]["ratings"].isDouble());
    EXPECT_EQ(stored[0]["ratings"], Value(4.0));
    EXPECT_EQ(stored[0]["messages"], Value("Pontual"));
    EXPECT_EQ(runTask(repo->fetchDriverRatings(QStringLiteral("motorista-joao"))), QList<double>{4.0});

    // A rating another program wrote without its number hides only itself.
    seedDocument(QStringLiteral("empresas/") + kCompanyId + QStringLiteral("/avaliacoes/c"), {{"messages", "sem nota"}});
    seedDocument(QStringLiteral("empresas/") + kCompanyId + QStringLiteral("/avaliacoes/d"), {{"ratings", "cinco"}});
    seedDocument(QStringLiteral("empresas/") + kCompanyId + QStringLiteral("/avaliacoes/e"), {{"ratings", 1}});
    EXPECT_EQ(runTask(repo->fetchCompanyRatings(kCompanyId)), (QList<double>{5.0, 3.5, 1.0}));
}

} // namespace

// ---- Lost answers, retries and a second computer

TEST_F(FreightRepositoryTest, APublishWhoseAnswerWasLostIsStoredOnceWhenPressedAgain) {
    // The id is fixed before the first attempt, so the retry targets the same document. The first
    // commit lands but its answer is lost, and the result reports a failure. The retry, carrying
    // the changed price, leaves one freight under that id, a single added protocol that is also
    // the freight's, and the price from the second press.
    FreightModel f = newFreight();
    f.id = repo->newFreightId(); // chosen when the publish starts, kept for its retries
    loseNextAnswer(QStringLiteral("firestore.commit"));
    const auto first = runTask(repo->createFreight(kCompanyId, f));
    ASSERT_FALSE(first.ok()) << "the answer did not come in time";
    answersArriveAgain();

    f.precoFrete = 1999.0; // the form changed before the second press
    const auto again = runTask(repo->createFreight(kCompanyId, f));
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    const QList<Document> stored = list(QStringLiteral("fretes"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().id, f.id);
    EXPECT_EQ(protocols().size(), 2) << "one protocol more, not two";
    EXPECT_EQ(freight(f.id).protocolo, protocols().last());
    EXPECT_DOUBLE_EQ(freight(f.id).precoFrete, 1999.0) << "the form as it was at the second press";
}

// Another repository links joao after this model was read. Updating with the stale model is
// refused with kLinkedCannotEdit. Neither the freight's price nor joao's copy changes.
TEST_F(FreightRepositoryTest, AnEditIsRefusedOnceAnotherComputerLinkedADriver) {
    const QString id = publish();
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});
    FreightModel edited = freight(id); // "Atualizar frete" opened here
    const double price = edited.precoFrete;

    platform::firestore::Firestore otherDb(projectId(), platform::firestore::Firestore::tokensFrom(*auth));
    FreightRepository other{FiredartRefs(otherDb)};
    DriverModel d = driver(joao);
    d.currentFreight = freight(id);
    runTask(other.addDriverToFreight(d));

    edited.precoFrete = price + 500;
    try {
        runTask(repo->updateFreight(edited));
        ADD_FAILURE() << "the edit went over the link";
    } catch (const FreightRefused &e) {
        EXPECT_EQ(e.message(), FreightRepository::kLinkedCannotEdit);
    }
    EXPECT_DOUBLE_EQ(freight(id).precoFrete, price);
    EXPECT_DOUBLE_EQ(FreightModel::fromDocument(read(copyPath(joao, id))).precoFrete, price);
}

// Two rounds are run: first the unlink lands before the pickup, then both run at once behind
// delayed commits. Each round must end with exactly one refusal and the freight either unlinked
// and not picked up, or picked up and still linked. If a round ends unlinked, the freight must
// show as available and must accept a new link and unlink.
TEST_F(FreightRepositoryTest, APickupAndAnUnlinkingAtOnceNeverLeaveAPickedUpFreightWithoutDriver) {
    const QString id = publish();
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});
    link(id, joao);
    act("driver-confirm", {{"freight", id.toStdString()}});
    act("driver-arrive", {{"freight", id.toStdString()}});
    act("driver-report-pickup", {{"freight", id.toStdString()}});

    // Two cases: the unlinking lands first (the card is then stale), and
    // both run at once on two computers with slow commits.
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "at once" : "unlinked first");
        // A round that left the freight unlinked is rebuilt here up to a reported pickup, so the
        // next round starts from the same state.
        if (freight(id).idMotoristaResponsavel.isEmpty()) {
            act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});
            link(id, joao);
            act("driver-confirm", {{"freight", id.toStdString()}});
            act("driver-arrive", {{"freight", id.toStdString()}});
            act("driver-report-pickup", {{"freight", id.toStdString()}});
        }
        FreightStatusModel card = freight(id).statusFrete; // the details dialog's snapshot
        platform::firestore::Firestore otherDb(projectId(), platform::firestore::Firestore::tokensFrom(*auth));
        FreightRepository other{FiredartRefs(otherDb)};
        DriverModel d = driver(joao);
        d.currentFreight = freight(id);
        QStringList refusals;
        // Each attempt is awaited on its own, and a FreightRefused is recorded instead of failing
        // the test. This lets a round count how many of the two actions were refused.
        const auto attempt = [&](QCoro::Task<void> task) {
            try {
                runTask(std::move(task));
            } catch (const FreightRefused &e) {
                refusals << e.message();
            }
        };
        if (atOnce) {
            sandbox().injectFault(sandbox::Fault{.route = "firestore.commit", .delayMs = 150, .remaining = 2});
            auto unlink = other.removeDriverFromFreight(d);
            auto pickup = repo->confirmCargoCollected(joao, id, card);
            attempt(std::move(unlink));
            attempt(std::move(pickup));
            sandbox().clearFaults();
        } else {
            attempt(other.removeDriverFromFreight(d));
            attempt(repo->confirmCargoCollected(joao, id, card));
            // The pickup runs with a card taken before the unlink, so it is refused with
            // kNoLongerLinked.
            EXPECT_EQ(refusals, QStringList{FreightRepository::kNoLongerLinked});
        }
        EXPECT_EQ(refusals.size(), 1) << refusals.join(" | ").toStdString();
        const FreightModel f = freight(id);
        // These two must differ: an empty driver must never go with a done pickup, and a linked
        // driver must have the pickup done.
        EXPECT_NE(f.idMotoristaResponsavel.isEmpty(), f.statusFrete.coletaRealizada.situacao)
            << "either unlinked before pickup, or picked up by its driver";
        if (f.idMotoristaResponsavel.isEmpty()) {
            EXPECT_EQ(ids(runTask(repo->getAvailableFreights(kCompanyId))), QStringList{id});
            // The next driver can be linked and unlinked again.
            act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});
            link(id, joao);
            DriverModel again = driver(joao);
            again.currentFreight = freight(id);
            runTask(repo->removeDriverFromFreight(again));
        }
    }
}

// Before the driver reports pickup, the company's pickup, route start and delivery steps are all
// refused, and so is a pickup for a driver who is not linked. None of these writes a step. After
// the pickup is reported, a commit whose answer is lost throws. Pressing again with the same card
// succeeds, because the step is already found done.
TEST_F(FreightRepositoryTest, StepsAreRefusedWhenNotDueAndSucceedWhenFoundDone) {
    const QString id = publish();
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});
    link(id, joao);
    FreightStatusModel card = freight(id).statusFrete;
    // Pickup not reported, delivery route before pickup and payment, delivery before the route.
    EXPECT_THROW(runTask(repo->confirmCargoCollected(joao, id, card)), FreightRefused);
    EXPECT_THROW(runTask(repo->startDeliveryRoute(joao, id, card)), FreightRefused);
    EXPECT_THROW(runTask(repo->confirmCargoDelivered(joao, id, card)), FreightRefused);
    EXPECT_THROW(runTask(repo->confirmCargoCollected(QStringLiteral("outro"), id, card)), FreightRefused);
    const FreightStatusModel s = freight(id).statusFrete;
    EXPECT_FALSE(s.coletaRealizada.situacao || s.entregaIniciada.situacao || s.entregaRealizada.situacao);

    act("driver-confirm", {{"freight", id.toStdString()}});
    act("driver-arrive", {{"freight", id.toStdString()}});
    act("driver-report-pickup", {{"freight", id.toStdString()}});
    card = freight(id).statusFrete;
    loseNextAnswer(QStringLiteral("firestore.commit"));
    EXPECT_ANY_THROW(runTask(repo->confirmCargoCollected(joao, id, card)));
    answersArriveAgain();
    runTask(repo->confirmCargoCollected(joao, id, card)); // pressed again: done already, no refusal
    EXPECT_TRUE(freight(id).statusFrete.coletaRealizada.situacao);
}

// Replacing joao with maria names joao as the expected current driver. If maria lost her approval,
// the replacement is refused and joao keeps the link, his copy and his silence. If the screen
// expected a different current driver, it is refused too. On success, maria is linked and joao
// leaves the interested list. The copies swap, and joao is told before maria, once each.
TEST_F(FreightRepositoryTest, ReplacingTheDriverIsOneCommit) {
    const QString id = publish();
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    const QString maria = registerDriver("motorista-maria", "Maria Lima");
    for (const char *d : {"motorista-joao", "motorista-maria"})
        act("driver-interest", {{"driver", d}, {"freight", id.toStdString()}});
    link(id, joao);
    const size_t pushesBefore = pushes().size();

    // Refused midway: the new driver lost the approval meanwhile. The old
    // driver stays linked, with his copy, and nobody is told anything.
    sandbox::peers::updatePaths(sandbox().services(), QStringLiteral("motoristas/") + maria,
                                {{QStringLiteral("status.aprovado.situacao"), sandbox::peers::wire::boolean(false)}});
    DriverModel m = driver(maria);
    m.currentFreight = freight(id);
    try {
        runTask(repo->addDriverToFreight(m, joao));
        ADD_FAILURE() << "linked a driver who is not approved";
    } catch (const FreightRefused &e) {
        EXPECT_EQ(e.message(), FreightRepository::kDriverNotApproved);
    }
    EXPECT_EQ(freight(id).idMotoristaResponsavel, joao);
    EXPECT_TRUE(exists(copyPath(joao, id)));
    EXPECT_EQ(pushes().size(), pushesBefore);

    // A screen that saw another driver linked than the one stored is refused.
    sandbox::peers::updatePaths(sandbox().services(), QStringLiteral("motoristas/") + maria,
                                {{QStringLiteral("status.aprovado.situacao"), sandbox::peers::wire::boolean(true)}});
    m = driver(maria);
    m.currentFreight = freight(id);
    EXPECT_THROW(runTask(repo->addDriverToFreight(m, QStringLiteral("motorista-pedro"))), FreightRefused);
    EXPECT_EQ(freight(id).idMotoristaResponsavel, joao);

    runTask(repo->addDriverToFreight(m, joao));
    const FreightModel f = freight(id);
    EXPECT_EQ(f.idMotoristaResponsavel, maria);
    EXPECT_FALSE(f.motoristasInteressados.contains(joao));
    EXPECT_FALSE(exists(copyPath(joao, id)));
    EXPECT_TRUE(exists(copyPath(maria, id)));
    const Json sent = pushes();
    ASSERT_EQ(sent.size(), pushesBefore + 2) << "the removed and the linked driver, once each";
    EXPECT_EQ(QString::fromStdString(sent[pushesBefore]["to"]), "fcm-sandbox-" + joao);
    EXPECT_EQ(QString::fromStdString(sent[pushesBefore + 1]["to"]), "fcm-sandbox-" + maria);
}

// The press time is passed with the link. A retry carrying the same time is treated as the same
// action: its push goes out once, after the lost answer. A later press with a different time finds
// the driver already linked and sends nothing more.
TEST_F(FreightRepositoryTest, ALinkRetriedAfterALostAnswerPushesOnce) {
    const QString id = publish();
    const QString joao = registerDriver("motorista-joao", "João Pereira");
    act("driver-interest", {{"driver", "motorista-joao"}, {"freight", id.toStdString()}});
    DriverModel d = driver(joao);
    d.currentFreight = freight(id);
    const QDateTime pressedAt = models_fixtures::at(2024, 6, 3, 14, 31);

    loseNextAnswer(QStringLiteral("firestore.commit"));
    EXPECT_ANY_THROW(runTask(repo->addDriverToFreight(d, {}, pressedAt)));
    answersArriveAgain();
    EXPECT_TRUE(pushes().empty());
    runTask(repo->addDriverToFreight(d, {}, pressedAt));
    EXPECT_EQ(pushes().size(), 1u) << "the link was this action's: its push goes out now";

    // Another screen linking the same driver later finds it done by someone else.
    runTask(repo->addDriverToFreight(d, {}, pressedAt.addSecs(30)));
    EXPECT_EQ(pushes().size(), 1u);
    EXPECT_EQ(freight(id).idMotoristaResponsavel, joao);
}
