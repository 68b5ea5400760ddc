/*
 * A client of the identity and token services over the shared HttpClient, with tokens kept only in
 * the TokenStore. Sign-in and sign-up both go through passwordCall, which stores the returned
 * tokens via storeTokens. Calls that need a token go through validToken. It refreshes through
 * refresh when expiry is near, and m_refreshing plus the refreshFinished signal let only one
 * refresh run while the other callers wait. The coroutines hold the client through a QPointer and
 * check it after awaits, since the object may be destroyed meanwhile. Every failure reply is
 * turned into an exception by readReply.
 */
#include "platform/auth/firebase_auth.h"

#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "platform/http/json_text.h"
#include "platform/http/redaction.h"
#include "platform/settings/settings.h"

#include <QCoroSignal>
#include <QDebug>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

namespace platform::auth {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Set by initialize and cleared only by resetInstanceForTesting.
static FirebaseAuth *g_instance = nullptr;

FirebaseAuth &FirebaseAuth::initialize(const QString &apiKey, std::shared_ptr<TokenStore> store) {
    if (g_instance)
        throw PlatformError(ErrorKind::Internal, QStringLiteral("O cliente de autenticação já foi criado"));
    g_instance = new FirebaseAuth(apiKey, std::move(store)); // lives for the whole run
    return *g_instance;
}

FirebaseAuth &FirebaseAuth::instance() {
    if (!g_instance)
        throw PlatformError(ErrorKind::Internal, QStringLiteral("O cliente de autenticação ainda não foi criado"));
    return *g_instance;
}

bool FirebaseAuth::isInitialized() { return g_instance != nullptr; }

void FirebaseAuth::resetInstanceForTesting() {
    // Deletion is deferred to the event loop, while the pointer is cleared at once so a new
    // initialize can proceed.
    if (g_instance) g_instance->deleteLater();
    g_instance = nullptr;
}

// A null store is replaced by an in-memory one, so m_store is never null.
FirebaseAuth::FirebaseAuth(QString apiKey, std::shared_ptr<TokenStore> store, QObject *parent)
    : QObject(parent), m_apiKey(std::move(apiKey)), m_store(store ? std::move(store) : std::make_shared<MemoryTokenStore>()) {}

FirebaseAuth::~FirebaseAuth() = default;

void FirebaseAuth::setBaseUrls(QString identityToolkit, QString secureToken) {
    m_identityToolkitBase = std::move(identityToolkit);
    m_secureTokenBase = std::move(secureToken);
}

// Trailing slashes are dropped so the appended "/v1/..." path does not produce a double slash.
static QString trimmedBase(QString base) {
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

QString FirebaseAuth::identityToolkitUrl(const QString &method) const {
    // With no override, the settings are read on every call, so a changed base URL applies to the
    // next request.
    const QString base = trimmedBase(m_identityToolkitBase.isEmpty() ? Settings::current().value(keys::authBaseUrl)
                                                                      : m_identityToolkitBase);
    return base + QStringLiteral("/v1/accounts:") + method;
}

QString FirebaseAuth::secureTokenUrl() const {
    const QString base = trimmedBase(m_secureTokenBase.isEmpty() ? Settings::current().value(keys::secureTokenBaseUrl)
                                                                 : m_secureTokenBase);
    return base + QStringLiteral("/v1/token");
}

QDateTime FirebaseAuth::now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

static QUrl withKey(const QString &url, const QString &apiKey) {
    QUrl u(url);
    QUrlQuery q;
    // setQuery replaces any query the base URL carried with just the key.
    q.addQueryItem(QStringLiteral("key"), QString::fromUtf8(QUrl::toPercentEncoding(apiKey)));
    u.setQuery(q);
    return u;
}

// Integers come back as decimal text, so an expiry sent as a number or as a string reads the same.
// A missing key or any other type gives an empty string.
static QString text(const json &j, const char *key) {
    if (!j.is_object() || !j.contains(key)) return {};
    const json &v = j.at(key);
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer()) return QString::number(v.get<qint64>());
    return {};
}

// The reply's JSON, or the service's failure as an AuthError carrying its message.
static json readReply(const HttpResponse &response) {
    // The body is parsed before the status is checked so a failure reply can supply its message.
    json parsed = parseJson(response.body);
    if (!response.isSuccess()) {
        QString message;
        if (!parsed.is_discarded() && parsed.is_object() && parsed.contains("error")) {
            const json &error = parsed.at("error");
            // The error may be a bare string or an object: {"error":{"message":"EMAIL_NOT_FOUND"}}
            // yields "EMAIL_NOT_FOUND".
            message = error.is_string() ? QString::fromStdString(error.get<std::string>()) : text(error, "message");
        }
        // With no usable message, a 503 becomes "HTTP 503".
        if (message.isEmpty()) message = QStringLiteral("HTTP %1").arg(response.status);
        qDebug().noquote() << "auth: call failed" << response.status << redactText(message);
        throw AuthError(message, response.status);
    }
    // A successful status with an unparsable or non-object body is a NetworkError, not an
    // AuthError.
    if (parsed.is_discarded() || !parsed.is_object())
        throw NetworkError(QStringLiteral("resposta inválida do serviço de autenticação (HTTP %1)").arg(response.status),
                           response.status);
    return parsed;
}

static User userFrom(const json &j) {
    User u;
    u.id = text(j, "localId");
    u.email = text(j, "email");
    u.displayName = text(j, "displayName");
    // Missing flags read as false.
    u.emailVerified = j.value("emailVerified", false);
    u.disabled = j.value("disabled", false);
    return u;
}

void FirebaseAuth::storeTokens(const QString &idToken, const QString &refreshToken, const QString &userId,
                               const QString &email, const QString &expiresIn) {
    Tokens t;
    t.idToken = idToken;
    t.refreshToken = refreshToken;
    t.userId = userId;
    t.email = email;
    bool ok = false;
    const qint64 seconds = expiresIn.toLongLong(&ok);
    // Expiry counts from the injectable clock. A non-numeric expiresIn falls back to 3600 seconds.
    t.expiresAt = now().toUTC().addSecs(ok ? seconds : 3600);
    // Fresh tokens end any wait after a failed early refresh.
    m_refreshRetryAt = {};
    // Read before saving, so signedInChanged(true) fires only on the change from signed out. A
    // refresh while signed in emits nothing.
    const bool was = isSignedIn();
    m_store->save(t);
    if (!was) Q_EMIT signedInChanged(true);
}

QCoro::Task<User> FirebaseAuth::passwordCall(QPointer<FirebaseAuth> self, QString method, QString email, QString password) {
    const QUrl url = withKey(self->identityToolkitUrl(method), self->m_apiKey);
    ojson body{{"email", email.toStdString()}, {"password", password.toStdString()}, {"returnSecureToken", true}};
    const HttpResponse response = co_await HttpClient::shared().postJson(url, body);
    const json reply = readReply(response);
    // readReply runs first, so a service error still reaches the caller as AuthError even if the
    // client is gone.
    if (!self) throw PlatformError(ErrorKind::Internal, QStringLiteral("cliente de autenticação encerrado"));
    const QString idToken = text(reply, "idToken");
    // A success without an ID token is treated as a broken reply.
    if (idToken.isEmpty()) throw NetworkError(QStringLiteral("resposta de autenticação sem token"), response.status);
    User user = userFrom(reply);
    self->storeTokens(idToken, text(reply, "refreshToken"), user.id, user.email, text(reply, "expiresIn"));
    co_return user;
}

QCoro::Task<User> FirebaseAuth::signIn(QString email, QString password) {
    return passwordCall(QPointer<FirebaseAuth>(this), QStringLiteral("signInWithPassword"), std::move(email), std::move(password));
}

QCoro::Task<User> FirebaseAuth::signUp(QString email, QString password) {
    return passwordCall(QPointer<FirebaseAuth>(this), QStringLiteral("signUp"), std::move(email), std::move(password));
}

QCoro::Task<void> FirebaseAuth::resetPassword(QString email) {
    const QUrl url = withKey(identityToolkitUrl(QStringLiteral("sendOobCode")), m_apiKey);
    ojson body{{"requestType", "PASSWORD_RESET"}, {"email", email.toStdString()}};
    const HttpResponse response = co_await HttpClient::shared().postJson(url, body);
    // Only the failure check matters here; the reply's content is not used.
    readReply(response);
}

void FirebaseAuth::signOut() {
    const bool was = isSignedIn();
    // Clearing happens regardless; the signal fires only if a session existed.
    m_store->clear();
    if (was) Q_EMIT signedInChanged(false);
}

bool FirebaseAuth::isSignedIn() const { return m_store->load().has_value(); }

QString FirebaseAuth::userId() const {
    const auto t = m_store->load();
    return t ? t->userId : QString();
}

QString FirebaseAuth::email() const {
    const auto t = m_store->load();
    return t ? t->email : QString();
}

QCoro::Task<void> FirebaseAuth::refresh(QPointer<FirebaseAuth> self) {
    const auto tokens = self->m_store->load();
    if (!tokens) co_return;
    // Set before the first await so concurrent validToken calls wait for this refresh instead of
    // starting another.
    self->m_refreshing = true;
    const QUrl url = withKey(self->secureTokenUrl(), self->m_apiKey);
    const QList<QPair<QString, QString>> form{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                              {QStringLiteral("refresh_token"), tokens->refreshToken}};
    std::exception_ptr failure;
    try {
        const HttpResponse response = co_await HttpClient::shared().postForm(url, form);
        const json reply = readReply(response);
        if (self) {
            const QString idToken = text(reply, "id_token");
            if (idToken.isEmpty()) throw NetworkError(QStringLiteral("resposta de renovação sem token"), response.status);
            QString refreshToken = text(reply, "refresh_token");
            // The service may leave out the refresh token or user id; the old ones are kept.
            if (refreshToken.isEmpty()) refreshToken = tokens->refreshToken;
            QString userId = text(reply, "user_id");
            if (userId.isEmpty()) userId = tokens->userId;
            // A sign-out or another sign-in while the call ran wins over this answer.
            const auto current = self->m_store->load();
            // An unchanged refresh token means the session is still the one this call started
            // with.
            if (current && current->refreshToken == tokens->refreshToken)
                self->storeTokens(idToken, refreshToken, userId, tokens->email, text(reply, "expires_in"));
        }
    } catch (const AuthError &e) {
        // The refresh token is no longer good (revoked, account disabled or deleted): the session is over,
        // unless a sign-in while the call ran has started another one.
        if (self && e.httpStatus() >= 400 && e.httpStatus() < 500) {
            // readReply throws AuthError for every failing status. Only 4xx ends the session,
            // while 5xx and network failures leave it intact.
            const auto current = self->m_store->load();
            if (current && current->refreshToken == tokens->refreshToken) self->signOut();
        }
        // Failures are captured so the flag reset and signal below run on every outcome before the
        // error is rethrown.
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->m_refreshing = false;
        // Wakes the validToken calls waiting on this refresh.
        Q_EMIT self->refreshFinished();
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<QString> FirebaseAuth::validToken(QPointer<FirebaseAuth> self) {
    // Three rounds bound the loop when waiters keep finding the same token after other refreshes.
    // Beyond that, Unauthenticated is thrown.
    for (int round = 0; round < 3; ++round) {
        if (!self) break;
        const auto tokens = self->m_store->load();
        if (!tokens) throw PlatformError(ErrorKind::Unauthenticated, QStringLiteral("Nenhum usuário conectado"));
        const QDateTime now = self->now().toUTC();
        const bool valid = now < tokens->expiresAt;
        // With the default 300 s margin, a token expiring in 400 s is returned as is, while one
        // expiring in 200 s is refreshed first.
        if (now.addSecs(self->m_refreshMargin.count()) < tokens->expiresAt) co_return tokens->idToken;
        // An early refresh failed a moment ago: the call goes on with the token it still has.
        if (valid && self->m_refreshRetryAt.isValid() && now < self->m_refreshRetryAt) co_return tokens->idToken;
        if (self->m_refreshing) {
            // One refresh at a time; the others wait for its outcome.
            co_await qCoro(self.data(), &FirebaseAuth::refreshFinished);
            // The client may have been destroyed while waiting for the signal.
            const auto after = self ? self->m_store->load() : std::nullopt;
            if (!after) throw PlatformError(ErrorKind::Unauthenticated, QStringLiteral("Nenhum usuário conectado"));
            // A new token means the other refresh succeeded. The same token means it stored
            // nothing, so the loop tries again.
            if (after->idToken != tokens->idToken) co_return after->idToken;
            continue;
        }
        std::exception_ptr failure;
        try {
            co_await refresh(self);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Only an expired token, or a session the service ended, fails the call.
            const auto kept = self ? self->m_store->load() : std::nullopt;
            // The failure is rethrown if the client is gone, the session ended or changed, or the
            // token has expired.
            if (!self || !kept || kept->idToken != tokens->idToken || !(self->now().toUTC() < kept->expiresAt))
                std::rethrow_exception(failure);
            // With the default 30 s delay, calls within the next 30 s reuse the old token without
            // refreshing.
            self->m_refreshRetryAt = self->now().toUTC().addSecs(self->m_refreshRetryDelay.count());
            co_return kept->idToken;
        }
        const auto after = self ? self->m_store->load() : std::nullopt;
        if (!after) throw PlatformError(ErrorKind::Unauthenticated, QStringLiteral("Nenhum usuário conectado"));
        // A token that is already shorter-lived than the margin is still usable.
        co_return after->idToken;
    }
    // Reached when the client is destroyed or after three rounds without a new token.
    throw PlatformError(ErrorKind::Unauthenticated, QStringLiteral("Nenhum usuário conectado"));
}

QCoro::Task<QString> FirebaseAuth::idToken() { return validToken(QPointer<FirebaseAuth>(this)); }

QCoro::Task<User> FirebaseAuth::getUser() {
    QPointer<FirebaseAuth> self(this);
    // The token is fetched first and may be refreshed along the way.
    const QString token = co_await validToken(self);
    if (!self) throw PlatformError(ErrorKind::Internal, QStringLiteral("cliente de autenticação encerrado"));
    const QUrl url = withKey(self->identityToolkitUrl(QStringLiteral("lookup")), self->m_apiKey);
    const ojson body{{"idToken", token.toStdString()}};
    const HttpResponse response = co_await HttpClient::shared().postJson(url, body);
    const json reply = readReply(response);
    // A success reply without a user is reported as USER_NOT_FOUND, carrying the success status.
    if (!reply.contains("users") || !reply.at("users").is_array() || reply.at("users").empty())
        throw AuthError(QStringLiteral("USER_NOT_FOUND"), response.status);
    co_return userFrom(reply.at("users").front());
}

QCoro::Task<void> FirebaseAuth::deleteAccount() {
    QPointer<FirebaseAuth> self(this);
    const QString token = co_await validToken(self);
    if (!self) throw PlatformError(ErrorKind::Internal, QStringLiteral("cliente de autenticação encerrado"));
    const QUrl url = withKey(self->identityToolkitUrl(QStringLiteral("delete")), self->m_apiKey);
    const ojson body{{"idToken", token.toStdString()}};
    const HttpResponse response = co_await HttpClient::shared().postJson(url, body);
    readReply(response);
    // Signs out only after the service has accepted the deletion; a failure throws above and keeps
    // the session.
    if (self) self->signOut();
}

} // namespace platform::auth
