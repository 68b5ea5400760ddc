// The back end: it stores the order the program sent to the payment service,
// marks it paid and pays the driver out, each only in its turn. Also the
// peers' HTTP endpoints: the admin key, recorded requests and faults.

#include "core/models/apps/company_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/user_model.h"
#include "core/services/pagar_me_api.h"
#include "sandbox/payments/payment_orders.h"
#include "sandbox/sandbox.h"

#include "peers_fixture.h"

using namespace core;
using namespace peers_tests;
using testing_support::runTask;

namespace {

using BackEndTest = PeersTest;

// Walks the order from nothing sent, to sent, stored and paid, checking at each point that the
// back-end steps out of turn are refused.
TEST_F(BackEndTest, StoresTheOrderSentToThePaymentServiceAndMarksItPaid) {
    const QString id = freightAt("coleta_realizada");
    const QString path = "fretes/" + id;
    const FreightModel freight = FreightModel::fromDocument(read(path));
    const DriverModel driver = DriverModel::fromDocument(read("motoristas/" + freight.idMotoristaResponsavel));
    const CompanyModel company = CompanyModel::fromDocument(read("empresas/" + world.companyId));
    const UserModel user = UserModel::fromDocument(read("usuarios/" + world.userId));

    EXPECT_EQ(refusal("backend-store-order", {{"freight", s(id)}}), 404); // nothing reached the service yet
    EXPECT_EQ(refusal("backend-mark-paid", {{"freight", s(id)}}), 409);   // no order stored
    const OrderModel sent = sendPixOrder(freight, driver, company, user);
    ASSERT_FALSE(sent.lastTransaction.qrCode.isEmpty());

    // Storing copies the order the service holds for this freight into the freight's pagamento
    // field.
    act("backend-store-order", {{"freight", s(id)}});
    const Document doc = read(path);
    const OrderModel stored = FreightModel::fromDocument(doc).pagamento;
    EXPECT_EQ(stored.freightId, id);
    EXPECT_EQ(stored.lastTransaction.qrCode, sent.lastTransaction.qrCode);
    EXPECT_EQ(stored.lastTransaction.id, sent.lastTransaction.id);
    EXPECT_EQ(stored.lastTransaction.expiresAt, sent.lastTransaction.expiresAt);
    // expires_at must be stored as a Firestore timestamp and not as text, because the check is
    // made on the raw document.
    EXPECT_TRUE(doc["pagamento"]["last_transaction"]["expires_at"].isTimestamp());
    EXPECT_FALSE(doc["pagamento"]["customer"]["address"].toMap().contains("ibge"));
    EXPECT_EQ(stored.customer.name, user.nome);
    EXPECT_EQ(stored.customer.document, user.cpf);
    EXPECT_EQ(stored.recipientId, driver.dadosRecebedor.id);
    // The stored order is closed, yet storing by itself does not mark the freight paid; the next
    // check confirms that.
    EXPECT_TRUE(stored.closed);
    EXPECT_FALSE(FreightModel::fromDocument(doc).statusFrete.pagamentoRealizado.situacao);

    // Marking paid updates the freight status and the order's status together, and the remark
    // stays empty.
    act("backend-mark-paid", {{"freight", s(id)}});
    const FreightModel paid = FreightModel::fromDocument(read(path));
    EXPECT_TRUE(paid.statusFrete.pagamentoRealizado.situacao);
    EXPECT_EQ(paid.statusFrete.pagamentoRealizado.observacao, "");
    EXPECT_EQ(paid.pagamento.status, "paid");
    EXPECT_EQ(paid.pagamento.lastTransaction.status, "paid");
    EXPECT_EQ(paid.pagamento.lastTransaction.qrCode, sent.lastTransaction.qrCode);
    // The payment service's own record of the transaction is also paid, not just the copy in the
    // freight.
    EXPECT_EQ(sandbox::payments::findByTransactionId(services(), sent.lastTransaction.id)->status, "paid");

    // A newer order (a day later, past the service's answer to the same order)
    // never replaces the paid one, and the payment is recorded once.
    services().advanceClock(24LL * 3600 * 1000000);
    // After the clock moves, the same order gets a new transaction id, which shows it is a
    // genuinely newer order.
    EXPECT_NE(sendPixOrder(freight, driver, company, user).lastTransaction.id, sent.lastTransaction.id);
    EXPECT_EQ(refusal("backend-store-order", {{"freight", s(id)}}), 409);
    EXPECT_EQ(refusal("backend-mark-paid", {{"freight", s(id)}}), 409);
    // The freight still holds the first, paid transaction.
    EXPECT_EQ(FreightModel::fromDocument(read(path)).pagamento.lastTransaction.id, sent.lastTransaction.id);
}

// At coleta_informada the driver has reported the pickup but the company has not confirmed it, so
// the order can be stored but not marked paid.
TEST_F(BackEndTest, PaymentWaitsForTheConfirmedPickup) {
    const QString id = freightAt("coleta_informada");
    const FreightModel freight = FreightModel::fromDocument(read("fretes/" + id));
    sendPixOrder(freight, DriverModel::fromDocument(read("motoristas/" + freight.idMotoristaResponsavel)),
              CompanyModel::fromDocument(read("empresas/" + world.companyId)), UserModel::fromDocument(read("usuarios/" + world.userId)));
    act("backend-store-order", {{"freight", s(id)}});
    EXPECT_EQ(refusal("backend-mark-paid", {{"freight", s(id)}}), 409);
    // The company's confirmation of the pickup is the only change between the refused attempt and
    // the accepted one.
    companyStep(id, "coleta_realizada");
    act("backend-mark-paid", {{"freight", s(id)}});
    EXPECT_TRUE(FreightModel::fromDocument(read("fretes/" + id)).statusFrete.pagamentoRealizado.situacao);
}

TEST_F(BackEndTest, PayoutOnlyWhileAwaitingIt) {
    for (const char *stage : {"publicado", "entrega_iniciada", "entrega_informada", "finalizado"})
        EXPECT_EQ(refusal("backend-payout", {{"freight", s(freightAt(stage))}}), 409) << stage;

    const QString id = freightAt("entrega_realizada");
    act("backend-payout", {{"freight", s(id)}});
    const FreightStatusModel st = FreightModel::fromDocument(read("fretes/" + id)).statusFrete;
    EXPECT_TRUE(st.finalizado.situacao);
    // The payout finishes the freight with the remark repasse_realizado and keeps
    // entrega_realizada set.
    EXPECT_EQ(st.finalizado.observacao, "repasse_realizado");
    EXPECT_TRUE(st.entregaRealizada.situacao);
    // Once finalized, a second payout is refused.
    EXPECT_EQ(refusal("backend-payout", {{"freight", s(id)}}), 409);

    // The company's delivery confirmation is what makes the payout possible.
    const QString other = freightAt("entrega_informada");
    companyConfirmsDelivery(other);
    act("backend-payout", {{"freight", s(other)}});
    EXPECT_TRUE(FreightModel::fromDocument(read("fretes/" + other)).statusFrete.finalizado.situacao);
}

TEST_F(BackEndTest, EndpointsNeedTheAdminKeyAndTakeFaults) {
    // Same action as above, now reached over HTTP at /__sandbox/peers/<action>.
    const QUrl url = baseUrl().resolved(QUrl("/__sandbox/peers/backend-payout"));
    const Json body = {{"freight", s(freightAt("entrega_realizada"))}};
    const auto post = [&](const platform::HttpHeaders &h) {
        return runTask(platform::HttpClient::shared().postJson(url, body, h));
    };
    // Built from the running sandbox's credentials, so the test never hardcodes the key.
    const platform::HttpHeaders admin{{"X-Sandbox-Admin", sandbox().credentials().adminKey().toUtf8()}};
    // A missing key and a wrong key both get 403.
    EXPECT_EQ(post({}).status, 403);
    EXPECT_EQ(post({{"X-Sandbox-Admin", "wrong"}}).status, 403);

    // The update time taken before the fault shows that the failed request wrote nothing.
    const qint64 before = updateTime("fretes/" + freightAt("entrega_realizada"));
    sandbox().injectFault({QStringLiteral("peers.backend-payout"), 503, 0, false, 1});
    // The injected fault answers 503 before the payout runs.
    EXPECT_EQ(post(admin).status, 503);
    EXPECT_EQ(updateTime("fretes/" + freightAt("entrega_realizada")), before);

    // The next admin post succeeds, so this fault no longer applies to it, and the answer names
    // the step it reached.
    const auto ok = post(admin);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.json()["step"], "finalizado");
    const auto again = post(admin);
    EXPECT_EQ(again.status, 409);
    // Over HTTP, a refusal carries 409 and the error status FAILED_PRECONDITION in the body.
    EXPECT_EQ(again.json()["error"]["status"], "FAILED_PRECONDITION");

    // Recorded like any other request, with the admin key masked.
    const QByteArray log = QByteArray::fromStdString(sandbox().recordedRequests().dump());
    EXPECT_TRUE(log.contains("peers.backend-payout"));
    EXPECT_FALSE(log.contains(sandbox().credentials().adminKey().toUtf8()));

    const auto list = runTask(platform::HttpClient::shared().get(baseUrl().resolved(QUrl("/__sandbox/peers")), admin));
    EXPECT_EQ(list.status, 200);
    // The listing reports one entry for each action in peerActions().
    EXPECT_EQ(list.json()["actions"].size(), sandbox::peers::peerActions().size());
}

} // namespace
