#pragma once

#include "platform/firestore/value.h"

#include <QString>

namespace core {

// The driver's recipient at the payment service, kept in the driver record.
class RecipientModel {
public:
    QString id;

    static RecipientModel fromApi(const platform::firestore::ValueMap &map);
    static RecipientModel create();

    bool operator==(const RecipientModel &) const = default;
};

} // namespace core
