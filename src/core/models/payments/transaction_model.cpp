/*
 * Reads a Pix transaction from the stored map or from the payment service's answer, and writes the
 * stored map. The two readers differ only in how they read expires_at: dateTime for the stored
 * value, which toMap writes as a QDateTime, and isoDateTime for the text in the answer.
 */
#include "core/models/payments/transaction_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

TransactionModel TransactionModel::fromFiredartMap(const ValueMap &m) {
    TransactionModel t;
    t.qrCode = text(m, "qr_code");
    t.qrCodeUrl = text(m, "qr_code_url");
    t.expiresAt = dateTime(m, "expires_at");
    t.id = text(m, "id");
    t.transactionType = text(m, "transaction_type");
    t.status = text(m, "status");
    return t;
}

TransactionModel TransactionModel::fromApiMap(const ValueMap &m) {
    TransactionModel t;
    t.qrCode = text(m, "qr_code");
    t.qrCodeUrl = text(m, "qr_code_url");
    t.expiresAt = isoDateTime(m, "expires_at");
    t.id = text(m, "id");
    t.transactionType = text(m, "transaction_type");
    t.status = text(m, "status");
    return t;
}

TransactionModel TransactionModel::create() {
    TransactionModel t;
    // A new transaction is given an expiry of the moment it is made, rather than a null time.
    t.expiresAt = QDateTime::currentDateTime();
    return t;
}

ValueMap TransactionModel::toMap() const {
    return ValueMap{
        {"id", id},
        {"qr_code", qrCode},
        {"qr_code_url", qrCodeUrl},
        {"expires_at", expiresAt},
        {"transaction_type", transactionType},
        {"status", status},
    };
}

} // namespace core
