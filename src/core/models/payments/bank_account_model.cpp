/*
 * Reads the payment service's bank-account map only to put each known key through textOr; nothing
 * that is read is kept.
 */
#include "core/models/payments/bank_account_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

BankAccountModel BankAccountModel::fromApiMap(const ValueMap &m) {
    for (const char *key : {"id", "holder_name", "holder_type", "holder_document", "bank", "branch_number",
                            "branch_check_digit", "account_number", "account_check_digit", "status", "type"})
        textOr(m, key);
    // The values read above are dropped, so the result is always an empty model.
    return BankAccountModel();
}

BankAccountModel BankAccountModel::create() { return BankAccountModel(); }

} // namespace core
