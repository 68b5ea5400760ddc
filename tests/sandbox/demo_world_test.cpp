// The demo world reads back whole with every record reader, and its pieces
// agree with each other (ids, protocols, drivers' lists, copies).

#include "core/models/apps/company_model.h"
#include "core/models/apps/complaint_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/notification_model.h"
#include "core/models/apps/user_model.h"
#include "core/models/apps/warehouse_model.h"
#include "core/models/chats/chat_model.h"
#include "core/models/chats/message_model.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "sandbox/payments/payment_orders.h"
#include "sandbox/sandbox.h"

#include "peers_fixture.h"

#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

using namespace core;
using namespace peers_tests;
using testing_support::runTask;

namespace {

using DemoWorldTest = PeersTest;

// Each record is parsed by its app model's fromDocument, so a field the readers cannot decode
// fails here before any value is compared; read, readAll and world come from the PeersTest fixture
// this test aliases.
TEST_F(DemoWorldTest, CompanyUserWarehousesAndDrivers) {
    const CompanyModel company = CompanyModel::fromDocument(read("empresas/" + world.companyId));
    EXPECT_EQ(company.id, world.companyId);
    EXPECT_TRUE(company.situacaoCadastral.aprovado.situacao);
    // Of the five registration states only aprovado may be set; the other four are reached through
    // pointers so one assertion checks each one's situacao.
    for (const auto *gate : {&company.situacaoCadastral.emAnalise, &company.situacaoCadastral.rejeitado,
                             &company.situacaoCadastral.bloqueado, &company.situacaoCadastral.dadosIncompletos})
        EXPECT_FALSE(gate->situacao);
    // The pictures are photos as the program stores them: decodable, at their size.
    EXPECT_EQ(QImage::fromData(company.logoEmpresa).size(), QSize(128, 128));

    const UserModel user = UserModel::fromDocument(read("usuarios/" + world.userId));
    EXPECT_EQ(user.email, world.email);
    // The user and the company point at each other: the user carries the company's CNPJ, and the
    // company's responsible person carries the user's email.
    EXPECT_EQ(user.cnpjEmpresa, company.cnpj);
    EXPECT_EQ(company.responsavel.email, user.email);

    // With a company path as parent, readAll lists the subcollection under that document; the
    // drivers read below passes an empty parent for a top-level collection.
    const auto warehouses = readAll("empresas/" + world.companyId, "galpoes");
    ASSERT_EQ(warehouses.size(), 2);
    for (const Document &d : warehouses) {
        const WarehouseModel w = WarehouseModel::fromDocument(d);
        EXPECT_FALSE(w.endereco.logradouro.isEmpty()) << w.nome.toStdString();
        EXPECT_EQ(w.endereco.cidade, "São Paulo");
        // A latitude of exactly 0.0 fails, so each warehouse must carry a coordinate, not only a
        // street and a city.
        EXPECT_NE(w.endereco.latitude, 0.0);
    }

    // One malformed driver would break every whole-collection read.
    int approved = 0;
    const auto drivers = readAll({}, "motoristas");
    ASSERT_EQ(drivers.size(), 12);
    for (const Document &d : drivers) {
        const DriverModel driver = DriverModel::fromDocument(d);
        // The bool adds as 0 or 1, so approved counts the drivers whose aprovado state is set: 10
        // of the 12 read.
        approved += driver.status.aprovado.situacao;
        EXPECT_FALSE(QImage::fromData(driver.imagemPerfil).isNull()) << driver.id.toStdString();
        EXPECT_FALSE(driver.veiculo.placa.isEmpty());
        // Each driver's recipient id must be one the sandbox payments service, reached through
        // services(), already knows.
        EXPECT_TRUE(sandbox::payments::isKnownRecipient(services(), driver.dadosRecebedor.id)) << driver.id.toStdString();
    }
    EXPECT_EQ(approved, 10);
}

// Indexes the freights once by protocol and once by id, then checks each stage's freight against a
// table of the status flags and remarks that stage should show.
TEST_F(DemoWorldTest, FreightsInEveryStageAgreeWithCompanyAndDrivers) {
    const CompanyModel company = CompanyModel::fromDocument(read("empresas/" + world.companyId));
    QSet<QString> protocols;
    QHash<QString, FreightModel> byId;
    for (const Document &d : readAll({}, "fretes")) {
        const FreightModel f = FreightModel::fromDocument(d);
        EXPECT_EQ(f.idEmpresa, world.companyId);
        protocols.insert(f.protocolo);
        byId.insert(f.id, f);
    }
    // Both checks are needed because a QSet drops duplicates: if two freights share protocol A and
    // the company lists A, A, B, the sets still match, and only the size check (2 against 3)
    // fails.
    EXPECT_EQ(protocols, QSet<QString>(company.protocolosFretes.begin(), company.protocolosFretes.end()));
    EXPECT_EQ(protocols.size(), company.protocolosFretes.size());
    ASSERT_EQ(byId.size(), sandbox::demo::stageNames().size());

    // One row per stage; each bool says whether that status step's situacao is set, and each
    // remark is the expected observacao text, with "" meaning none.
    struct Expected {
        const char *stage;
        bool linked, confirmed, arrived, collected, paid, started, delivered, finished;
        const char *pickupRemark, *deliveryRemark, *finishRemark;
    };
    const Expected table[] = {
        {"publicado", 0, 0, 0, 0, 0, 0, 0, 0, "", "", ""},
        {"interesse", 0, 0, 0, 0, 0, 0, 0, 0, "", "", ""},
        {"vinculado", 1, 0, 0, 0, 0, 0, 0, 0, "", "", ""},
        {"motorista_confirmado", 1, 1, 0, 0, 0, 0, 0, 0, "", "", ""},
        {"motorista_chegou_ao_armazem", 1, 1, 1, 0, 0, 0, 0, 0, "", "", ""},
        {"coleta_informada", 1, 1, 1, 0, 0, 0, 0, 0, "carga_coletada_pelo_motorista", "", ""},
        {"coleta_realizada", 1, 1, 1, 1, 0, 0, 0, 0, "", "", ""},
        {"pix_gerado", 1, 1, 1, 1, 0, 0, 0, 0, "", "", ""},
        {"pagamento_realizado", 1, 1, 1, 1, 1, 0, 0, 0, "", "", ""},
        {"entrega_iniciada", 1, 1, 1, 1, 1, 1, 0, 0, "", "", ""},
        {"entrega_informada", 1, 1, 1, 1, 1, 1, 0, 0, "", "carga_entregue_pelo_motorista", ""},
        {"entrega_realizada", 1, 1, 1, 1, 1, 1, 1, 0, "", "", "aguardando_repasse"},
        {"finalizado", 1, 1, 1, 1, 1, 1, 1, 1, "", "", "repasse_realizado"},
        {"finalizado_anterior", 1, 1, 1, 1, 1, 1, 1, 1, "", "", "repasse_realizado"},
    };
    for (const Expected &e : table) {
        SCOPED_TRACE(e.stage);
        // byId.value gives a default model for an unknown id, and its id is empty; the assert
        // stops the row there instead of checking the flags of an empty freight.
        const FreightModel f = byId.value(freightAt(e.stage));
        ASSERT_FALSE(f.id.isEmpty());
        const FreightStatusModel &st = f.statusFrete;
        EXPECT_TRUE(st.publicado.situacao);
        EXPECT_EQ(st.vinculado.situacao, e.linked);
        EXPECT_EQ(st.motoristaConfirmado.situacao, e.confirmed);
        EXPECT_EQ(st.motoristaChegouAoArmazem.situacao, e.arrived);
        EXPECT_EQ(st.coletaRealizada.situacao, e.collected);
        EXPECT_EQ(st.pagamentoRealizado.situacao, e.paid);
        EXPECT_EQ(st.entregaIniciada.situacao, e.started);
        EXPECT_EQ(st.entregaRealizada.situacao, e.delivered);
        EXPECT_EQ(st.finalizado.situacao, e.finished);
        EXPECT_EQ(st.coletaRealizada.observacao, e.pickupRemark);
        EXPECT_EQ(st.entregaRealizada.observacao, e.deliveryRemark);
        EXPECT_EQ(st.finalizado.observacao, e.finishRemark);
        EXPECT_EQ(f.idMotoristaResponsavel.isEmpty(), !e.linked);
        // The receipt photo appears once delivery has started and has either finished or been
        // reported: entrega_informada (started, not delivered, remark given) expects one,
        // entrega_iniciada (remark "") expects none.
        EXPECT_EQ(f.fotoCanhoto.isEmpty(), !(e.started && (e.delivered || *e.deliveryRemark)));
        // From pix_gerado on the freight carries a payment order: pending at that stage, where
        // paid is 0, and paid from pagamento_realizado onward; the stored order found by
        // transaction id must report the same status.
        const bool hasOrder = QByteArray(e.stage) == "pix_gerado" || e.paid;
        EXPECT_EQ(f.pagamento.lastTransaction.qrCode.isEmpty(), !hasOrder);
        if (hasOrder) {
            EXPECT_EQ(f.pagamento.freightId, f.id);
            EXPECT_EQ(f.pagamento.status, e.paid ? "paid" : "pending");
            const auto order = sandbox::payments::findByTransactionId(services(), f.pagamento.lastTransaction.id);
            ASSERT_TRUE(order.has_value());
            EXPECT_EQ(order->status, e.paid ? "paid" : "pending");
        }
        // A linked freight carries its driver's name, lists that driver among the interested, and
        // its copy under the driver's fretes_em_andamento equals the whole freight by model
        // equality.
        if (e.linked) {
            const DriverModel driver = DriverModel::fromDocument(read("motoristas/" + f.idMotoristaResponsavel));
            EXPECT_EQ(driver.nome, f.nomeMotoristaResponsavel);
            EXPECT_TRUE(f.motoristasInteressados.contains(driver.id));
            const FreightModel copy =
                FreightModel::fromDocument(read("motoristas/" + driver.id + "/fretes_em_andamento/" + f.id));
            EXPECT_EQ(copy, f);
        }
    }
    // The first two stages differ only in interest: interesse lists drivers, publicado none.
    EXPECT_FALSE(byId.value(freightAt("interesse")).motoristasInteressados.isEmpty());
    EXPECT_TRUE(byId.value(freightAt("publicado")).motoristasInteressados.isEmpty());

    // Every interest shows in the driver's list, and the list holds nothing else.
    for (const Document &d : readAll({}, "motoristas")) {
        // The driver's fretesEmAnalise must equal, as a set, the freights that list the driver as
        // interested, so an entry missing on either side fails; each in-progress copy must be of a
        // freight this driver is responsible for.
        const DriverModel driver = DriverModel::fromDocument(d);
        QSet<QString> expected;
        for (const FreightModel &f : byId)
            if (f.motoristasInteressados.contains(driver.id)) expected.insert(f.id);
        EXPECT_EQ(QSet<QString>(driver.fretesEmAnalise.begin(), driver.fretesEmAnalise.end()), expected) << driver.id.toStdString();
        for (const Document &copy : readAll(d.path, "fretes_em_andamento"))
            EXPECT_EQ(byId.value(copy.id).idMotoristaResponsavel, driver.id);
    }
}

TEST_F(DemoWorldTest, ChatNotificationsComplaintAndRatings) {
    const ChatModel chat = ChatModel::fromDocument(read("chats/" + world.chatId));
    EXPECT_EQ(chat.idEmpresa, world.companyId);
    const auto messages = readAll("chats/" + world.chatId, "mensagens");
    ASSERT_EQ(messages.size(), 4);
    int unreadByCompany = 0;
    QDateTime latest;
    for (const Document &d : messages) {
        const MessageModel m = MessageModel::fromDocument(d);
        latest = std::max(latest, m.enviadoEm);
        EXPECT_EQ(m.motorista.id, chat.idMotorista);
        // Every message the company sent must be read; only the driver's messages are counted as
        // unread, and two of them are.
        if (m.mensagemEnviadaPelaEmpresa) { EXPECT_TRUE(m.visualizado); }
        else unreadByCompany += !m.visualizado;
    }
    EXPECT_EQ(unreadByCompany, 2);
    EXPECT_GE(chat.ultimaMensagemEnviadaEm, latest);

    QSet<QString> kinds;
    for (const Document &d : readAll("empresas/" + world.companyId, "notificacoes")) {
        const NotificationModel n = NotificationModel::fromDocument(d);
        EXPECT_EQ(n.enviadoPara, world.companyId);
        EXPECT_FALSE(n.titulo.isEmpty());
        kinds.insert(n.tipo);
    }
    // The notification kinds found must be exactly these three, no more and no fewer.
    EXPECT_EQ(kinds, (QSet<QString>{"mensagem", "frete", "sistema"}));

    const auto complaints = readAll("administrativo/drovana", "reclamacoes");
    ASSERT_EQ(complaints.size(), 1);
    // The single complaint is tied to the entrega_realizada freight, opened by the driver, and
    // still new rather than resolved.
    const ComplaintModel complaint = ComplaintModel::fromDocument(complaints.first());
    EXPECT_EQ(complaint.idFrete, freightAt("entrega_realizada"));
    EXPECT_TRUE(complaint.abertoPeloMotorista);
    EXPECT_TRUE(complaint.status.novo.situacao);
    EXPECT_FALSE(complaint.status.resolvido.situacao);

    const auto ratings = readAll("empresas/" + world.companyId, "avaliacoes");
    EXPECT_EQ(ratings.size(), 3);
    for (const Document &r : ratings) EXPECT_TRUE(r["ratings"].isDouble());
    EXPECT_EQ(readAll("motoristas/" + world.driverIds.at(0), "avaliacoes").size(), 1);
}

TEST_F(DemoWorldTest, LoginWithTheGeneratedPasswordAndWholeReadsOverHttp) {
    const QString file = sandbox::demo::writeLoginFile(dataDir(), world);
    // Clearing the owner and user read and write bits must leave nothing, so any group, other or
    // execute bit on the login file fails.
    EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
              QFileDevice::Permissions());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(world.password.toUtf8()));

    // Signs in with the generated password through the app's own auth and Firestore clients, then
    // reads whole collections over HTTP; each driver and freight must still parse through
    // fromDocument.
    platform::auth::FirebaseAuth auth(apiKey(), std::make_shared<platform::auth::MemoryTokenStore>());
    runTask(auth.signIn(world.email, world.password));
    const platform::firestore::Firestore db(projectId(), platform::firestore::Firestore::tokensFrom(auth));
    for (const Document &d : runTask(db.collection("motoristas").get())) DriverModel::fromDocument(d);
    const auto freights = runTask(db.collection("fretes").whereEqualTo("id_empresa", platform::firestore::Value(world.companyId)).get());
    EXPECT_EQ(freights.size(), world.freightIds.size());
    for (const Document &d : freights) FreightModel::fromDocument(d);
}

TEST_F(DemoWorldTest, SeedsOncePerFolderWithAFreshPasswordEachTime) {
    // The fixture's services are already seeded, so seeding them again throws; a second sandbox in
    // its own folder seeds with a new password, and the fixture's password must be at least 16
    // characters.
    EXPECT_THROW(sandbox::demo::seedDemoWorld(services()), std::runtime_error);
    QTemporaryDir other;
    sandbox::Sandbox second;
    second.open(other.path());
    const auto again = sandbox::demo::seedDemoWorld(second.services());
    EXPECT_NE(again.password, world.password);
    EXPECT_GE(world.password.size(), 16);
    EXPECT_FALSE(sandbox::demo::isFreshDataFolder(other.path()));
    QTemporaryDir empty;
    EXPECT_TRUE(sandbox::demo::isFreshDataFolder(empty.path()));
}

TEST_F(DemoWorldTest, AFirstStartSeedsOnceWithAnOwnerOnlyLoginFile) {
    QTemporaryDir dir;
    sandbox::Sandbox embedded;
    embedded.open(dir.path());
    // seedFirstStart returns the path of the login file, inside the data folder, and an empty
    // string when the folder already holds a world, as the second call shows.
    const QString file = sandbox::demo::seedFirstStart(embedded.services(), embedded.dataDir());
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.startsWith(dir.path()));
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(sandbox::demo::seedFirstStart(embedded.services(), embedded.dataDir()), QString())
        << "a second start keeps the world it has";
}

} // namespace
