/*
 * Converts a payment order between three forms: the map stored under a freight, the payment
 * service's JSON answer, and the JSON order request. The stored reader and writer round-trip the
 * status, closed flag, customer, last transaction, recipient and freight id. The answer reader
 * starts from create() and fills only what the answer holds. The request builder adds the single
 * item and a percentage split whose shares and platform recipient come from the settings.
 */
#include "core/models/payments/order_model.h"

#include "core/utils/field_reader.h"
#include "platform/settings/settings.h"

namespace core {

using namespace fields;

// fromApiMap starts from this, so an answer without last_transaction keeps a transaction that
// expires at the moment it was made.
OrderModel OrderModel::create() {
    OrderModel o;
    o.lastTransaction = TransactionModel::create();
    return o;
}

OrderModel OrderModel::fromFiredartMap(const ValueMap &m) {
    OrderModel o;
    o.closed = boolean(m, "closed");
    o.status = text(m, "status");
    o.customer = nestedMap(m, "customer", CustomerModel::fromMap);
    o.lastTransaction = nestedMap(m, "last_transaction", TransactionModel::fromFiredartMap);
    o.recipientId = textOr(m, "recipient_id");
    // The freight id is kept under metadata; when metadata is absent, the freight id stays empty.
    if (!isAbsent(m, "metadata"))
        o.freightId = nestedMap(m, "metadata", [](const ValueMap &meta) { return textOr(meta, "freight_id"); });
    return o;
}

// Neither id nor item is written, so both come back empty from fromFiredartMap.
ValueMap OrderModel::toMap() const {
    return ValueMap{
        {"status", status},
        {"closed", closed},
        {"metadata", ValueMap{{"freight_id", freightId}}},
        {"customer", customer.toMap()},
        {"last_transaction", lastTransaction.toMap()},
        {"recipient_id", recipientId},
    };
}

// The answer is first converted to a Value so that the same field readers apply; a top-level value
// that is not an object is rejected through fail.
OrderModel OrderModel::fromApiMap(const nlohmann::json &json) {
    const Value v = fromJson(json);
    if (!v.isMap()) fail(QStringLiteral("order"), QStringLiteral("expected map, found %1").arg(v.kindName()));
    const ValueMap m = v.toMap();
    OrderModel o = create();
    // The recipient id and metadata are not read from the answer, so recipientId and freightId
    // stay empty.
    if (m.contains("closed")) o.closed = boolean(m, "closed");
    o.status = textOr(m, "status");
    if (m.contains("customer")) o.customer = nestedMap(m, "customer", CustomerModel::fromMap);
    if (m.contains("last_transaction"))
        o.lastTransaction = nestedMap(m, "last_transaction", TransactionModel::fromApiMap);
    return o;
}

// Converts the ordered JSON to the unordered type and reads it through the other overload.
OrderModel OrderModel::fromApiMap(const nlohmann::ordered_json &json) { return fromApiMap(nlohmann::json(json)); }

nlohmann::ordered_json OrderModel::toApiMap() const { return toApiMap(platform::Settings::current()); }

nlohmann::ordered_json OrderModel::toApiMap(const platform::Settings &settings) const {
    using json = nlohmann::ordered_json;
    // When no setting is present, the driver's share defaults to 70 and the platform's to 30, and
    // both are sent below as percentage splits.
    const int driverShare = settings.intValue(platform::keys::pagarmeDriverPercentage, 70);
    const int platformShare = settings.intValue(platform::keys::pagarmePlatformPercentage, 30);
    const std::string platformRecipient = settings.value(platform::keys::pagarmePlatformRecipientId).toStdString();

    // The shipping address drops the trailing separator of line_1, while the customer's own
    // address inside customer.toApiMap keeps it.
    json shippingAddress = CustomerModel::addressApiMap(customer.address, false);
    return json{
        {"items", json::array({item.toApiMap()})},
        {"customer", customer.toApiMap()},
        {"shipping",
         json{
             {"amount", 0},
             {"description", "Pagamento de frete"},
             {"recipient_name", customer.name.toStdString()},
             {"address", shippingAddress},
         }},
        {"payments",
         json::array({json{
             {"payment_method", "pix"},
             {"pix",
              json{
                  {"expires_in", "86400"},
                  {"additional_information", json::array({json{{"name", "Quantidade"}, {"value", "1"}}})},
              }},
             {"split",
              json::array({
                  json{
                      {"amount", driverShare},
                      {"recipient_id", recipientId.toStdString()},
                      {"type", "percentage"},
                      {"options", json{{"liable", false}, {"charge_remainder_fee", false}, {"charge_processing_fee", false}}},
                  },
                  json{
                      {"amount", platformShare},
                      {"recipient_id", platformRecipient},
                      {"type", "percentage"},
                      {"options", json{{"liable", true}, {"charge_remainder_fee", true}, {"charge_processing_fee", true}}},
                  },
              })},
         }})},
        {"closed", closed},
        {"metadata", json{{"freight_id", freightId.toStdString()}}},
    };
}

} // namespace core
