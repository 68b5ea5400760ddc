#pragma once

// Client of the Identity Toolkit REST interface (e-mail and password accounts)
// and of the Secure Token service that refreshes ID tokens.
//
//   auto &auth = FirebaseAuth::initialize(apiKey, std::make_shared<MemoryTokenStore>());
//   User u = co_await auth.signIn(email, password);   // AuthError("INVALID_PASSWORD") ...
//   QString token = co_await auth.idToken();          // refreshed shortly before it expires
//
// Every failed call of the service throws platform::AuthError whose message()
// is the service's error message exactly as sent ("EMAIL_NOT_FOUND",
// "WEAK_PASSWORD : Password should be at least 6 characters"). A failure to
// reach the service is a NetworkError. Tokens live only in the token store.

#include "platform/auth/token_store.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <QString>
#include <functional>
#include <memory>

namespace platform::auth {

struct User {
    QString id;
    QString email;
    bool emailVerified = false;
    bool disabled = false;
    QString displayName;
};

class FirebaseAuth : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // The program's client, created once at start-up; a second creation throws.
    static FirebaseAuth &initialize(const QString &apiKey, std::shared_ptr<TokenStore> store);
    // Throws when initialize() has not run.
    static FirebaseAuth &instance();
    static bool isInitialized();
    // Tests only: forgets the program's client so the next initialize() succeeds.
    static void resetInstanceForTesting();

    // A client of its own (tests, tools); base URLs default to the settings at each call.
    FirebaseAuth(QString apiKey, std::shared_ptr<TokenStore> store, QObject *parent = nullptr);
    ~FirebaseAuth() override;

    QCoro::Task<User> signIn(QString email, QString password);
    // Creates the account and signs it in.
    QCoro::Task<User> signUp(QString email, QString password);
    // Sends the password-reset e-mail.
    QCoro::Task<void> resetPassword(QString email);
    void signOut();
    bool isSignedIn() const;
    QString userId() const; // empty when signed out
    QString email() const;
    // The account as the service holds it now.
    QCoro::Task<User> getUser();
    // Deletes the signed-in account and signs out.
    QCoro::Task<void> deleteAccount();
    // A valid ID token, refreshed first when it expires within the margin.
    // When that early refresh fails the token still held is returned and the
    // refresh is tried again after the retry delay; only an expired token
    // with a failed refresh (or a session the service ended) throws.
    // Throws PlatformError(Unauthenticated) when nobody is signed in.
    QCoro::Task<QString> idToken();

    // When a token counts as about to expire.
    void setRefreshMargin(std::chrono::seconds margin) { m_refreshMargin = margin; }
    // How long after a failed early refresh the next one is tried, while the
    // token the client has is still valid.
    void setRefreshRetryDelay(std::chrono::seconds delay) { m_refreshRetryDelay = delay; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Overrides the settings' auth.baseUrl / auth.secureTokenBaseUrl.
    void setBaseUrls(QString identityToolkit, QString secureToken);

Q_SIGNALS:
    void signedInChanged(bool signedIn);
    void refreshFinished();

private:
    QString identityToolkitUrl(const QString &method) const;
    QString secureTokenUrl() const;
    void storeTokens(const QString &idToken, const QString &refreshToken, const QString &userId,
                     const QString &email, const QString &expiresIn);
    QDateTime now() const;

    static QCoro::Task<User> passwordCall(QPointer<FirebaseAuth> self, QString method, QString email, QString password);
    static QCoro::Task<QString> validToken(QPointer<FirebaseAuth> self);
    static QCoro::Task<void> refresh(QPointer<FirebaseAuth> self);

    QString m_apiKey;
    std::shared_ptr<TokenStore> m_store;
    Clock m_clock;
    std::chrono::seconds m_refreshMargin{300};
    QString m_identityToolkitBase;
    QString m_secureTokenBase;
    bool m_refreshing = false;
    std::chrono::seconds m_refreshRetryDelay{30};
    QDateTime m_refreshRetryAt; // invalid: no failed refresh to wait out
};

} // namespace platform::auth
