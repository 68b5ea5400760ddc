#pragma once

#include "core/models/payments/customer_model.h"
#include "core/models/payments/item_model.h"
#include "core/models/payments/transaction_model.h"

#include <QString>
#include <nlohmann/json.hpp>

namespace platform {
class Settings;
}

namespace core {

// A Pix payment order at the payment service, split between the driver and
// the platform.
class OrderModel {
public:
    QString id; // always "": no reader fills it
    bool closed = false;
    QString status;
    ItemModel item; // never stored; empty after every reader
    CustomerModel customer;
    TransactionModel lastTransaction;
    QString recipientId; // the driver's recipient id
    QString freightId;   // kept under "metadata"

    static OrderModel create();
    // The stored form under a freight's "pagamento".
    static OrderModel fromFiredartMap(const platform::firestore::ValueMap &map);
    platform::firestore::ValueMap toMap() const;
    // The payment service's answer to an order.
    static OrderModel fromApiMap(const nlohmann::json &map);
    static OrderModel fromApiMap(const nlohmann::ordered_json &map);
    // The order request. The platform's recipient id and the split come from
    // the settings (platform::Settings::current() unless given).
    nlohmann::ordered_json toApiMap() const;
    nlohmann::ordered_json toApiMap(const platform::Settings &settings) const;

    bool operator==(const OrderModel &) const = default;
};

} // namespace core
