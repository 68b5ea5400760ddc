#pragma once

#include "platform/firestore/value.h"

namespace core {

// The recipient's bank account: checked when read, nothing kept.
class BankAccountModel {
public:
    static BankAccountModel fromApiMap(const platform::firestore::ValueMap &map);
    static BankAccountModel create();
};

} // namespace core
