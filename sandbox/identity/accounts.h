#pragma once

#include "sandbox/server/route.h"

#include <QString>
#include <optional>

namespace sandbox {
class Database;
class Services;

namespace identity {

struct Account {
    QString localId;
    QString email; // lower case
    QString displayName;
    QByteArray salt;
    QByteArray passwordHash;
    int iterations = 0;
    bool disabled = false;
    bool emailVerified = false;
    qint64 createdAtMs = 0;
    qint64 lastLoginAtMs = 0;
    qint64 passwordUpdatedAtMs = 0;
    qint64 validSinceSecs = 0; // tokens issued before this are revoked
};

QString normalizeEmail(const QString &email);
bool isValidEmail(const QString &email);

std::optional<Account> findByEmail(Services &s, const QString &email);
std::optional<Account> findById(Services &s, const QString &localId);
// The account with a new salted PBKDF2 hash; localId generated when empty.
Account create(Services &s, const QString &email, const QString &password, const QString &displayName = {},
               const QString &localId = {});
void save(Services &s, const Account &account);
void remove(Services &s, const QString &localId);
bool passwordMatches(const Account &account, const QString &password);
void setPassword(Services &s, Account &account, const QString &password);

struct Tokens {
    QString idToken;
    QString refreshToken;
    int expiresIn = 0;
};
// A signed ID token and a refresh token for the account.
Tokens issueTokens(Services &s, const Account &account);
// A fresh ID token for an existing refresh token.
Tokens refreshTokens(Services &s, const Account &account, const QString &refreshToken);

// On failure the account is empty and error holds the service's code:
// INVALID_ID_TOKEN, TOKEN_EXPIRED, USER_NOT_FOUND or USER_DISABLED.
struct Verified {
    std::optional<Account> account;
    QString error;
};
Verified verifyIdToken(Services &s, const QString &idToken);
// Errors: INVALID_REFRESH_TOKEN, TOKEN_EXPIRED, USER_NOT_FOUND, USER_DISABLED.
Verified accountForRefreshToken(Services &s, const QString &refreshToken);

// A password-reset (or other) e-mail the real service would have sent.
QString recordSentEmail(Services &s, const QString &requestType, const QString &email);
Json sentEmails(Services &s);

// {"error":{"code":400,"message":CODE,"errors":[{"message":CODE,"domain":"global","reason":"invalid"}]}}
Response authError(const QString &message, int status = 400);

} // namespace identity
} // namespace sandbox
