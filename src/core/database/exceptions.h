#pragma once

#include <QString>

namespace platform {
class AuthError;
}

// Turns a failed authentication call into the Portuguese text shown to the user.
class DbException {
public:
    QString getFiredartAuthException(const platform::AuthError &error) const;
    // The same table over the service's error message itself.
    static QString textForCode(const QString &serviceMessage);
};
