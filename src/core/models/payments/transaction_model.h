#pragma once

#include "platform/firestore/value.h"

#include <QDateTime>
#include <QString>

namespace core {

// The Pix transaction of an order.
class TransactionModel {
public:
    QString qrCode;    // the Pix copy-and-paste code
    QString qrCodeUrl; // address of the QR-code image
    QDateTime expiresAt;
    QString id;
    QString transactionType;
    QString status;

    // The stored form, under a freight's "pagamento".
    static TransactionModel fromFiredartMap(const platform::firestore::ValueMap &map);
    // The payment service's answer; "expires_at" is an ISO 8601 text.
    static TransactionModel fromApiMap(const platform::firestore::ValueMap &map);
    static TransactionModel create();
    platform::firestore::ValueMap toMap() const;

    bool operator==(const TransactionModel &) const = default;
};

} // namespace core
