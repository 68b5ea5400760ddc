#pragma once

#include "platform/firestore/value.h"

#include <QString>

namespace core {

// One party of a chat message.
class AuthorModel {
public:
    QString id;
    QString nome;
    QString firebaseMessagingToken;

    static AuthorModel fromMap(const platform::firestore::ValueMap &map);
    platform::firestore::ValueMap toMap() const;

    bool operator==(const AuthorModel &) const = default;
};

} // namespace core
