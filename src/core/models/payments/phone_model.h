/*
 * A phone number split into country code, area code and number, read from the stored map and
 * written both to that map and to the payment request.
 */
#pragma once

#include "platform/firestore/value.h"

#include <QString>
#include <nlohmann/json.hpp>

namespace core {

class PhoneModel {
public:
    QString countryCode;
    QString number;
    QString areaCode;

    static PhoneModel fromMap(const platform::firestore::ValueMap &map);
    static PhoneModel create();
    // Both forms hold digits only.
    platform::firestore::ValueMap toMap() const;
    nlohmann::ordered_json toApiMap() const;

    bool operator==(const PhoneModel &) const = default;
};

} // namespace core
