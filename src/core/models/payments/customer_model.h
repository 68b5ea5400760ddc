#pragma once

#include "core/models/apps/address_model.h"
#include "core/models/payments/phone_model.h"

#include <QString>
#include <nlohmann/json.hpp>

namespace core {

// Who pays an order.
class CustomerModel {
public:
    QString id;
    QString name;
    QString email;
    QString code; // the company's id
    QString document; // CPF of the person who pays, formatted
    QString type;
    QString documentType;
    AddressModel address;
    PhoneModel homePhone;
    PhoneModel mobilePhone;

    static CustomerModel fromMap(const platform::firestore::ValueMap &map);
    static CustomerModel create();
    // The stored form, inside a freight's "pagamento".
    platform::firestore::ValueMap toMap() const;
    // The request form sent to the payment service.
    nlohmann::ordered_json toApiMap() const;

    // The payment service's address form: "line_1" is "number, street, district, ";
    // without the trailing separator when withTrailingSeparator is false.
    static nlohmann::ordered_json addressApiMap(const AddressModel &address, bool withTrailingSeparator = true);

    bool operator==(const CustomerModel &) const = default;
};

} // namespace core
