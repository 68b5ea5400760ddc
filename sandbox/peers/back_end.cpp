// What the platform's back end writes into a freight: the payment order that
// reached the payment service, the payment, and the payout that closes it.
#include "sandbox/payments/payment_orders.h"
#include "sandbox/peers/freight_steps.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/peers/peer_documents.h"
#include "sandbox/peers/peer_records.h"
#include "sandbox/server/services.h"

namespace sandbox::peers {

namespace {

// The sender name passed to notifyCompany for every notice these actions send.
const QString kPlatform = QStringLiteral("drovana");

// A missing or non-string member reads as an empty string, which the stored forms below keep as
// empty text.
QString jsonText(const Json &j, const char *key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? QString::fromStdString(j[key].get<std::string>()) : QString();
}

// Missing phone parts are stored as empty texts, so a stored phone always has all three keys.
Json phoneValue(const Json &phone) {
    return wire::map({{"country_code", wire::text(jsonText(phone, "country_code"))},
                      {"number", wire::text(jsonText(phone, "number"))},
                      {"area_code", wire::text(jsonText(phone, "area_code"))}});
}

// The payment service's customer in the stored form; the stored address has
// no "ibge".
Json customerValue(const Json &c) {
    // Only string metadata values are copied. Address and phones fall back to empty objects, so
    // every address and phone field is written, empty when absent.
    const Json address = c.is_object() && c.contains("address") ? c["address"] : Json::object();
    const Json phones = c.is_object() && c.contains("phones") && c["phones"].is_object() ? c["phones"] : Json::object();
    Json metadata = Json::object();
    if (c.is_object() && c.contains("metadata") && c["metadata"].is_object())
        for (auto it = c["metadata"].begin(); it != c["metadata"].end(); ++it)
            if (it.value().is_string()) metadata[it.key()] = wire::text(QString::fromStdString(it.value().get<std::string>()));
    return wire::map({{"id", wire::text(jsonText(c, "id"))},
                      {"name", wire::text(jsonText(c, "name"))},
                      {"email", wire::text(jsonText(c, "email"))},
                      {"code", wire::text(jsonText(c, "code"))},
                      {"document", wire::text(jsonText(c, "document"))},
                      {"type", wire::text(jsonText(c, "type"))},
                      {"document_type", wire::text(jsonText(c, "document_type"))},
                      {"address", wire::map({{"line_1", wire::text(jsonText(address, "line_1"))},
                                             {"line_2", wire::text(jsonText(address, "line_2"))},
                                             {"zip_code", wire::text(jsonText(address, "zip_code"))},
                                             {"city", wire::text(jsonText(address, "city"))},
                                             {"state", wire::text(jsonText(address, "state"))},
                                             {"country", wire::text(jsonText(address, "country"))}})},
                      {"phones", wire::map({{"home_phone", phoneValue(phones.value("home_phone", Json::object()))},
                                            {"mobile_phone", phoneValue(phones.value("mobile_phone", Json::object()))}})},
                      {"metadata", wire::map(metadata)}});
}

// Prefers the first charge's last_transaction, where createOrder puts it, and falls back to a
// top-level last_transaction or an empty object.
Json lastTransaction(const Json &order) {
    if (order.contains("charges") && order["charges"].is_array() && !order["charges"].empty()
        && order["charges"][0].contains("last_transaction"))
        return order["charges"][0]["last_transaction"];
    return order.value("last_transaction", Json::object());
}

// Either status path reading "paid" counts, since markPaid writes both.
bool storedOrderPaid(const FreightView &f) {
    return textAt(f.doc.fields, QStringLiteral("pagamento.status")) == QLatin1String("paid")
        || textAt(f.doc.fields, QStringLiteral("pagamento.last_transaction.status")) == QLatin1String("paid");
}

// Copies the newest service order naming this freight into the freight's "pagamento" field, and
// refuses once the freight is paid. It must run before markPaid, which finds the order through the
// transaction id stored here.
Json storeOrder(Services &s, const Json &args) {
    const FreightView f = loadFreight(s, argText(args, "freight"));
    if (storedOrderPaid(f) || f.done("pagamento_realizado")) refuse(QStringLiteral("Freight %1 already holds a paid order.").arg(f.id));
    const auto order = payments::findOrderByFreightId(s, f.id);
    if (!order) notFound(QStringLiteral("No order at the payment service names freight %1.").arg(f.id));
    const Json &o = order->order;
    const Json tx = lastTransaction(o);
    qint64 expires = 0;
    // An unreadable expires_at falls back to a day from now: 86400 × 1000000 microseconds.
    if (!parseTimestamp(jsonText(tx, "expires_at"), &expires)) expires = s.nowMicros() + 86400LL * 1000000;
    QString recipient;
    // The recipient is the driver document's dados_recebedor.id; with no driver, or no such
    // document, it stays empty.
    if (!f.driverId.isEmpty())
        if (auto driver = firestore::getDocument(s, QStringLiteral("motoristas/") + f.driverId))
            recipient = textAt(driver->fields, QStringLiteral("dados_recebedor.id"));
    const Json stored = wire::map(
        {{"status", wire::text(jsonText(o, "status"))},
         {"closed", wire::boolean(o.value("closed", false))},
         {"metadata", wire::map({{"freight_id", wire::text(f.id)}})},
         {"customer", customerValue(o.value("customer", Json::object()))},
         {"last_transaction", wire::map({{"id", wire::text(jsonText(tx, "id"))},
                                         {"qr_code", wire::text(jsonText(tx, "qr_code"))},
                                         {"qr_code_url", wire::text(jsonText(tx, "qr_code_url"))},
                                         {"expires_at", wire::timestamp(expires)},
                                         {"transaction_type", wire::text(jsonText(tx, "transaction_type"))},
                                         {"status", wire::text(jsonText(tx, "status"))}})},
         {"recipient_id", wire::text(recipient)}});
    // The whole pagamento map is replaced, so running this again overwrites an earlier unpaid
    // order.
    updatePaths(s, f.path, {{QStringLiteral("pagamento"), stored}});
    return {{"freight", f.id.toStdString()}, {"order", order->id.toStdString()}};
}

// Requires a confirmed pickup and a stored order. A still-pending service order is marked paid
// first; one already past pending is accepted as it is. Either way, the step and both status paths
// are written and the company is notified.
Json markPaid(Services &s, const Json &args) {
    const FreightView f = loadFreight(s, argText(args, "freight"));
    if (!f.done("coleta_realizada")) refuse(QStringLiteral("The pickup of freight %1 is not confirmed.").arg(f.id));
    if (f.done("pagamento_realizado")) refuse(QStringLiteral("Freight %1 is already paid.").arg(f.id));
    const QString txId = textAt(f.doc.fields, QStringLiteral("pagamento.last_transaction.id"));
    if (txId.isEmpty()) refuse(QStringLiteral("Freight %1 holds no payment order yet.").arg(f.id));
    const auto order = payments::findByTransactionId(s, txId);
    if (!order) notFound(QStringLiteral("The payment service has no transaction %1.").arg(txId));
    // payments::markPaid returns false when the order is missing or no longer pending; that
    // refuses before anything is written to the freight.
    if (order->status == QLatin1String("pending") && !payments::markPaid(s, order->id))
        refuse(QStringLiteral("The payment service did not accept the payment of order %1.").arg(order->id));
    writeStep(s, f, "pagamento_realizado", true, QString(),
              {{QStringLiteral("pagamento.status"), wire::text(QStringLiteral("paid"))},
               {QStringLiteral("pagamento.last_transaction.status"), wire::text(QStringLiteral("paid"))}});
    notifyCompany(s, f.companyId, QStringLiteral("frete"),
                  QStringLiteral("Pagamento do frete ") + f.protocolo + QStringLiteral(" confirmado"), kPlatform, f.id);
    return {{"freight", f.id.toStdString()}, {"order", order->id.toStdString()}, {"step", "pagamento_realizado"}};
}

// Allowed only while finalizado is not done and its remark is aguardando_repasse. It then
// completes the step with remark repasse_realizado and notifies the company.
Json payOut(Services &s, const Json &args) {
    const FreightView f = loadFreight(s, argText(args, "freight"));
    if (f.done("finalizado") || f.remark("finalizado") != QLatin1String("aguardando_repasse"))
        refuse(QStringLiteral("Freight %1 is not awaiting its payout.").arg(f.id));
    writeStep(s, f, "finalizado", true, QStringLiteral("repasse_realizado"));
    notifyCompany(s, f.companyId, QStringLiteral("frete"),
                  QStringLiteral("Frete ") + f.protocolo + QStringLiteral(" finalizado: repasse ao motorista realizado"),
                  kPlatform, f.id);
    return {{"freight", f.id.toStdString()}, {"step", "finalizado"}};
}

} // namespace

// Each action takes a single freight argument and runs one of the handlers above.
void addBackEndActions(std::vector<PeerAction> &t) {
    const QStringList freight{QStringLiteral("freight")};
    t.push_back({QStringLiteral("backend-store-order"),
                 QStringLiteral("store the order the payment service holds for the freight under \"pagamento\""), freight, {},
                 storeOrder});
    t.push_back({QStringLiteral("backend-mark-paid"), QStringLiteral("mark the freight's order paid (pagamento_realizado)"),
                 freight, {}, markPaid});
    t.push_back({QStringLiteral("backend-payout"), QStringLiteral("pay the driver out: finalizado with repasse_realizado"),
                 freight, {}, payOut});
}

} // namespace sandbox::peers
