// The autopilot moves a freight along on short configured delays while the
// test plays the company, writing its steps as plain documents.

#include "core/models/apps/company_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/chats/message_model.h"
#include "sandbox/autopilot/autopilot.h"
#include "sandbox/payments/payment_orders.h"
#include "sandbox/peers/peer_records.h"

#include "peers_fixture.h"

using namespace core;
using namespace peers_tests;
using testing_support::waitUntil;

namespace {

class AutopilotTest : public PeersTest {
public:
    // Reads the freight under fretes and decodes it, so each check sees what is stored at that
    // moment.
    FreightModel freight(const QString &id) { return FreightModel::fromDocument(read("fretes/" + id)); }
};

TEST_F(AutopilotTest, WaitsItsDelayThenActsOnceOnAFakeClock) {
    qint64 now = 0;
    // Every delay is 1000, measured on the clock set below rather than on real time.
    sandbox::Autopilot pilot(services(), sandbox::AutopilotDelays::uniform(1000));
    pilot.setClock([&now] { return now; });
    const QString id = sandbox::demo::publishFreight(services(), world.companyId);

    pilot.tick(); // notes what each peer could do
    // At 999 the delay since the first tick has not passed, so nothing is written.
    now = 999;
    pilot.tick();
    EXPECT_TRUE(freight(id).motoristasInteressados.isEmpty());
    now = 1000;
    // At exactly 1000 one interested driver is added, and that driver must be an approved one.
    pilot.tick();
    ASSERT_EQ(freight(id).motoristasInteressados.size(), 1);
    EXPECT_TRUE(DriverModel::fromDocument(read("motoristas/" + freight(id).motoristasInteressados.first())).status.aprovado.situacao);
    // A later tick does not repeat the action, so the interest list stays at one.
    now = 5000;
    pilot.tick();
    EXPECT_EQ(freight(id).motoristasInteressados.size(), 1);
}

TEST_F(AutopilotTest, FromInterestToPayoutWithTheCompanyPlayedByTheTest) {
    // With delays of 20 the run moves on real time, and each waitUntil polls until the autopilot's
    // next step shows in the stored freight.
    sandbox::Autopilot pilot(services(), sandbox::AutopilotDelays::uniform(20), 5);
    QStringList refused;
    // Actions the autopilot could not complete are collected and reported at the end instead of
    // stopping the run.
    pilot.onFailed = [&refused](const QString &action, const QString &message) { refused.append(action + ": " + message); };
    const QString id = sandbox::demo::publishFreight(services(), world.companyId);
    pilot.start();

    ASSERT_TRUE(waitUntil([&] { return !freight(id).motoristasInteressados.isEmpty(); }));
    const QString driverId = freight(id).motoristasInteressados.first();
    const DriverModel driver = DriverModel::fromDocument(read("motoristas/" + driverId));
    // The company links the first interested driver. From there the autopilot confirms, arrives
    // and marks the load collected, while coletaRealizada.situacao stays false until the company
    // sets it.
    companyLinks(id, driverId, driver.nome);

    ASSERT_TRUE(waitUntil([&] { return freight(id).statusFrete.coletaRealizada.observacao == "carga_coletada_pelo_motorista"; }));
    FreightStatusModel st = freight(id).statusFrete;
    EXPECT_TRUE(st.motoristaConfirmado.situacao);
    EXPECT_TRUE(st.motoristaChegouAoArmazem.situacao);
    EXPECT_FALSE(st.coletaRealizada.situacao);
    companyStep(id, "coleta_realizada");

    // The company's Pix order reaches the payment service; the back end takes it from there.
    const OrderModel sent = sendPixOrder(id);
    ASSERT_TRUE(waitUntil([&] { return freight(id).statusFrete.pagamentoRealizado.situacao; }));
    // The freight's payment must record the same QR code as the order sent, with status paid.
    EXPECT_EQ(freight(id).pagamento.lastTransaction.qrCode, sent.lastTransaction.qrCode);
    EXPECT_EQ(freight(id).pagamento.status, "paid");

    companyStep(id, "entrega_iniciada");
    ASSERT_TRUE(waitUntil([&] { return freight(id).statusFrete.entregaRealizada.observacao == "carga_entregue_pelo_motorista"; }));
    EXPECT_FALSE(freight(id).fotoCanhoto.isEmpty());

    // The freight reaches finalizado, with repasse_realizado, only after the company confirms
    // delivery.
    companyConfirmsDelivery(id);
    ASSERT_TRUE(waitUntil([&] { return freight(id).statusFrete.finalizado.situacao; }));
    EXPECT_EQ(freight(id).statusFrete.finalizado.observacao, "repasse_realizado");
    EXPECT_TRUE(refused.isEmpty()) << refused.join("\n").toStdString();
}

TEST_F(AutopilotTest, ApprovesACompanySentForReviewAndAnswersChats) {
    sandbox::Autopilot pilot(services(), sandbox::AutopilotDelays::uniform(20), 5);
    // Puts the company under review and not approved, a state the autopilot is expected to resolve
    // by approving it.
    sandbox::peers::updatePaths(services(), "empresas/" + world.companyId,
                                {{"situacao_cadastral.em_analise", sandbox::peers::reviewItem(true, services().nowMicros(), "", {}, false)},
                                 {"situacao_cadastral.aprovado", sandbox::peers::reviewItem(false, services().nowMicros(), "")}});
    const auto messages = [&] { return readAll("chats/" + world.chatId, "mensagens"); };
    // Counted before the company's message is written, so the later total includes that message
    // too.
    const int before = messages().size();
    // A company message with visualizado false, which the autopilot is expected to mark as seen
    // and answer.
    sandbox::peers::createDocument(
        services(), "chats/" + world.chatId + "/mensagens/zz-empresa",
        Json{{"empresa", wire::map({{"id", wire::text(world.userId)}, {"nome", wire::text("Beatriz")}, {"firebase_messaging_token", wire::text("")}})},
             {"motorista", wire::map({{"id", wire::text(world.driverIds.at(0))}, {"nome", wire::text("João")}, {"firebase_messaging_token", wire::text("t")}})},
             {"imagem", wire::null()},
             {"mensagem", wire::text("Chegou?")},
             {"enviado_em", wire::timestamp(services().nowMicros())},
             {"visualizado", wire::boolean(false)},
             {"enviado", wire::boolean(true)},
             {"mensagem_enviada_pela_empresa", wire::boolean(true)}});
    pilot.start();

    ASSERT_TRUE(waitUntil([&] { return CompanyModel::fromDocument(read("empresas/" + world.companyId)).situacaoCadastral.aprovado.situacao; }));
    EXPECT_FALSE(CompanyModel::fromDocument(read("empresas/" + world.companyId)).situacaoCadastral.emAnalise.situacao);

    // The two new messages are the company's own and one answer to it.
    ASSERT_TRUE(waitUntil([&] { return messages().size() == before + 2; }));
    EXPECT_TRUE(MessageModel::fromDocument(read("chats/" + world.chatId + "/mensagens/zz-empresa")).visualizado);
    int answers = 0;
    for (const Document &d : messages()) answers += !MessageModel::fromDocument(d).mensagemEnviadaPelaEmpresa;
    EXPECT_EQ(answers, 3); // the demo's two and this one
}

} // namespace
