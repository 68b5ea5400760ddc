#pragma once

#include "platform/firestore/value.h"

#include <QString>

namespace core {

// The platform administrator who last set a review state.
class AdminUserModel {
public:
    QString email;
    QString nome;
    QString cpf; // formatted

    static AdminUserModel fromCompanyMap(const platform::firestore::ValueMap &map);
    static AdminUserModel create();
    // The CPF is written as held, in its formatted form.
    platform::firestore::ValueMap toCompanyMap() const;

    bool operator==(const AdminUserModel &) const = default;
};

} // namespace core
