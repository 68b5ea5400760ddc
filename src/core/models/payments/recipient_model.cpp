/*
 * Reads the driver's recipient from the payment service's answer, keeping only its id.
 */
#include "core/models/payments/recipient_model.h"

#include "core/models/payments/bank_account_model.h"
#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

RecipientModel RecipientModel::fromApi(const ValueMap &m) {
    RecipientModel r;
    r.id = textOr(m, "id");
    // These keys and the default bank account are read only for the readers' checks; their values
    // are dropped.
    for (const char *key : {"email", "name", "document", "code", "type"}) textOr(m, key);
    nestedMap(m, "default_bank_account", BankAccountModel::fromApiMap);
    return r;
}

RecipientModel RecipientModel::create() { return RecipientModel(); }

} // namespace core
