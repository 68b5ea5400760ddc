/*
 * Keeps password accounts, refresh tokens and a log of sent emails in the services' database, and
 * mints and checks HS256-signed ID tokens. Every function that touches a table runs schema first,
 * and its CREATE TABLE IF NOT EXISTS statements make repeated runs harmless. Accounts move as
 * whole Account values: callers change fields, for example through setPassword, then persist them
 * with save. An account's validSinceSecs is its revocation point: ID tokens issued, or refresh
 * tokens stored, before it are refused as TOKEN_EXPIRED.
 */
#include "sandbox/identity/accounts.h"

#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"
#include "sandbox/store/database.h"

#include <QRegularExpression>

namespace sandbox::identity {

namespace {

// PBKDF2 rounds for newly set passwords; existing rows keep the count stored with them.
constexpr int kIterations = 20000;

void schema(Services &s) {
    s.db().ensureSchema(QStringLiteral("accounts"),
                        "CREATE TABLE IF NOT EXISTS accounts ("
                        " local_id TEXT PRIMARY KEY, email TEXT UNIQUE, display_name TEXT NOT NULL,"
                        " salt BLOB NOT NULL, password_hash BLOB NOT NULL, iterations INTEGER NOT NULL,"
                        " disabled INTEGER NOT NULL, email_verified INTEGER NOT NULL, created_at_ms INTEGER NOT NULL,"
                        " last_login_at_ms INTEGER NOT NULL, password_updated_at_ms INTEGER NOT NULL,"
                        " valid_since INTEGER NOT NULL);"
                        "CREATE TABLE IF NOT EXISTS refresh_tokens ("
                        " token_hash BLOB PRIMARY KEY, local_id TEXT NOT NULL, created_at INTEGER NOT NULL);"
                        "CREATE TABLE IF NOT EXISTS sent_emails ("
                        " id INTEGER PRIMARY KEY AUTOINCREMENT, request_type TEXT NOT NULL, email TEXT NOT NULL,"
                        " oob_code TEXT NOT NULL, at_micros INTEGER NOT NULL)");
}

// readAccount reads columns by position in this order, so the two must change together.
const char *kColumns = "local_id, email, display_name, salt, password_hash, iterations, disabled, email_verified,"
                       " created_at_ms, last_login_at_ms, password_updated_at_ms, valid_since";

Account readAccount(const Statement &q) {
    Account a;
    a.localId = q.text(0);
    a.email = q.text(1);
    a.displayName = q.text(2);
    a.salt = q.blob(3);
    a.passwordHash = q.blob(4);
    a.iterations = int(q.integer(5));
    a.disabled = q.integer(6) != 0;
    a.emailVerified = q.integer(7) != 0;
    a.createdAtMs = q.integer(8);
    a.lastLoginAtMs = q.integer(9);
    a.passwordUpdatedAtMs = q.integer(10);
    a.validSinceSecs = q.integer(11);
    return a;
}

// Binds value as the only parameter and returns the first row, or nullopt when none matches.
std::optional<Account> findWhere(Services &s, const char *sql, const QString &value) {
    schema(s);
    Statement q = s.db().prepare(sql);
    q.bind(1, value);
    if (!q.next()) return std::nullopt;
    return readAccount(q);
}

QByteArray signingInput(const Json &header, const Json &payload) {
    return crypto::base64Url(QByteArray::fromStdString(header.dump())) + '.' +
           crypto::base64Url(QByteArray::fromStdString(payload.dump()));
}

QByteArray tokenHash(const QString &refreshToken) { return crypto::sha256(refreshToken.toUtf8()); }

} // namespace

QString normalizeEmail(const QString &email) { return email.trimmed().toLower(); }

bool isValidEmail(const QString &email) {
    static const QRegularExpression re(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return re.match(email).hasMatch();
}

std::optional<Account> findByEmail(Services &s, const QString &email) {
    const QByteArray sql = QByteArray("SELECT ") + kColumns + " FROM accounts WHERE email = ?";
    // The email is normalized the same way create stores it, so a lookup ignores case and
    // surrounding spaces.
    return findWhere(s, sql.constData(), normalizeEmail(email));
}

std::optional<Account> findById(Services &s, const QString &localId) {
    const QByteArray sql = QByteArray("SELECT ") + kColumns + " FROM accounts WHERE local_id = ?";
    return findWhere(s, sql.constData(), localId);
}

bool passwordMatches(const Account &a, const QString &password) {
    // A non-positive stored count rejects every password instead of deriving with it.
    if (a.iterations <= 0) return false;
    // Recomputes the hash with the account's own salt and count, and compares in constant time.
    return crypto::constantTimeEquals(crypto::pbkdf2Sha256(password.toUtf8(), a.salt, a.iterations), a.passwordHash);
}

// Only changes the value in memory; nothing is written until save or create stores it.
void setPassword(Services &s, Account &a, const QString &password) {
    a.salt = crypto::randomBytes(16);
    a.iterations = kIterations;
    a.passwordHash = crypto::pbkdf2Sha256(password.toUtf8(), a.salt, a.iterations);
    a.passwordUpdatedAtMs = s.nowMicros() / 1000;
}

Account create(Services &s, const QString &email, const QString &password, const QString &displayName,
               const QString &localId) {
    schema(s);
    Account a;
    // An empty localId asks for a random 28-character id.
    a.localId = localId.isEmpty() ? crypto::randomAlnum(28) : localId;
    a.email = normalizeEmail(email);
    a.displayName = displayName;
    setPassword(s, a, password);
    a.createdAtMs = s.nowMicros() / 1000;
    // Starts the revocation point at creation; raising it later and saving refuses older tokens.
    a.validSinceSecs = s.nowSeconds();
    s.db().run("INSERT INTO accounts(local_id, email, display_name, salt, password_hash, iterations, disabled,"
               " email_verified, created_at_ms, last_login_at_ms, password_updated_at_ms, valid_since)"
               " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {a.localId, a.email, a.displayName, a.salt, a.passwordHash, a.iterations, a.disabled, a.emailVerified,
                a.createdAtMs, a.lastLoginAtMs, a.passwordUpdatedAtMs, a.validSinceSecs});
    return a;
}

void save(Services &s, const Account &a) {
    schema(s);
    // Updates by local_id; neither the id nor created_at_ms is written after create.
    s.db().run("UPDATE accounts SET email = ?, display_name = ?, salt = ?, password_hash = ?, iterations = ?,"
               " disabled = ?, email_verified = ?, last_login_at_ms = ?, password_updated_at_ms = ?, valid_since = ?"
               " WHERE local_id = ?",
               {a.email, a.displayName, a.salt, a.passwordHash, a.iterations, a.disabled, a.emailVerified,
                a.lastLoginAtMs, a.passwordUpdatedAtMs, a.validSinceSecs, a.localId});
}

void remove(Services &s, const QString &localId) {
    schema(s);
    // Refresh tokens go first, so none remain for an account row that is gone.
    s.db().run("DELETE FROM refresh_tokens WHERE local_id = ?", {localId});
    s.db().run("DELETE FROM accounts WHERE local_id = ?", {localId});
}

// Builds header.payload.signature, each part base64url-encoded, and signs the first two with
// HMAC-SHA256 under the credentials' ID token secret. iat and exp are in seconds, with exp
// lifetime seconds after iat.
static QString signIdToken(Services &s, const Account &a, int lifetime) {
    const qint64 now = s.nowSeconds();
    const QString project = s.projectId();
    Json header = {{"alg", "HS256"}, {"kid", "sandbox"}, {"typ", "JWT"}};
    Json payload;
    payload["iss"] = ("https://securetoken.google.com/" + project).toStdString();
    payload["aud"] = project.toStdString();
    payload["auth_time"] = now;
    payload["user_id"] = a.localId.toStdString();
    payload["sub"] = a.localId.toStdString();
    payload["iat"] = now;
    payload["exp"] = now + lifetime;
    payload["email"] = a.email.toStdString();
    payload["email_verified"] = a.emailVerified;
    payload["firebase"] = {{"identities", {{"email", Json::array({a.email.toStdString()})}}},
                           {"sign_in_provider", "password"}};
    const QByteArray input = signingInput(header, payload);
    return QString::fromLatin1(input + '.' + crypto::base64Url(crypto::hmacSha256(s.credentials().idTokenSecret(), input)));
}

Tokens issueTokens(Services &s, const Account &a) {
    schema(s);
    Tokens t;
    // expiresIn is in seconds and matches the gap between the ID token's iat and exp.
    t.expiresIn = s.idTokenLifetimeSeconds();
    t.idToken = signIdToken(s, a, t.expiresIn);
    // A fixed prefix plus 120 characters from a 64-symbol alphabet; the plain token exists only in
    // the returned value.
    t.refreshToken = QStringLiteral("AMf-") + crypto::randomText(120, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"));
    // Only a hash is kept: the folder never holds a usable refresh token.
    s.db().run("INSERT INTO refresh_tokens(token_hash, local_id, created_at) VALUES(?, ?, ?)",
               {tokenHash(t.refreshToken), a.localId, s.nowSeconds()});
    return t;
}

// Keeps the caller's refresh token and mints only a new ID token; the refresh token is neither
// checked nor stored here.
Tokens refreshTokens(Services &s, const Account &a, const QString &refreshToken) {
    Tokens t;
    t.expiresIn = s.idTokenLifetimeSeconds();
    t.idToken = signIdToken(s, a, t.expiresIn);
    t.refreshToken = refreshToken;
    return t;
}

Verified verifyIdToken(Services &s, const QString &idToken) {
    const QList<QByteArray> parts = idToken.toLatin1().split('.');
    // Any malformed token, such as one with more or fewer than two dots, gets the same
    // INVALID_ID_TOKEN.
    if (idToken.isEmpty() || parts.size() != 3) return {std::nullopt, QStringLiteral("INVALID_ID_TOKEN")};
    bool ok1 = false, ok2 = false, ok3 = false;
    const QByteArray headerText = crypto::fromBase64Url(parts[0], &ok1);
    const QByteArray payloadText = crypto::fromBase64Url(parts[1], &ok2);
    const QByteArray signature = crypto::fromBase64Url(parts[2], &ok3);
    if (!ok1 || !ok2 || !ok3) return {std::nullopt, QStringLiteral("INVALID_ID_TOKEN")};
    // The signature first: nothing a stranger wrote is parsed.
    const QByteArray expected = crypto::hmacSha256(s.credentials().idTokenSecret(), parts[0] + '.' + parts[1]);
    if (!crypto::constantTimeEquals(expected, signature)) return {std::nullopt, QStringLiteral("INVALID_ID_TOKEN")};
    const Json header = parseJson(headerText).value_or(Json());
    const Json payload = parseJson(payloadText).value_or(Json());
    // alg is pinned: a token saying "none" (or anything else) is refused.
    if (!header.is_object() || header.value("alg", "") != "HS256" || !payload.is_object())
        return {std::nullopt, QStringLiteral("INVALID_ID_TOKEN")};
    const std::string project = s.projectId().toStdString();
    // Audience and issuer must name this project, and sub, exp and iat must have the types read
    // below, so the get calls that follow cannot fail on a type.
    if (payload.value("aud", "") != project || payload.value("iss", "") != "https://securetoken.google.com/" + project ||
        !payload.contains("sub") || !payload["sub"].is_string() || !payload.contains("exp") ||
        !payload["exp"].is_number_integer() || !payload.contains("iat") || !payload["iat"].is_number_integer())
        return {std::nullopt, QStringLiteral("INVALID_ID_TOKEN")};
    // An exp equal to now already counts as expired.
    if (payload["exp"].get<qint64>() <= s.nowSeconds()) return {std::nullopt, QStringLiteral("TOKEN_EXPIRED")};
    // sub carries the local id, so a deleted account gives USER_NOT_FOUND.
    auto account = findById(s, QString::fromStdString(payload["sub"].get<std::string>()));
    if (!account) return {std::nullopt, QStringLiteral("USER_NOT_FOUND")};
    if (account->disabled) return {std::nullopt, QStringLiteral("USER_DISABLED")};
    // An ID token issued before validSinceSecs is refused even when exp has not yet passed.
    if (payload["iat"].get<qint64>() < account->validSinceSecs) return {std::nullopt, QStringLiteral("TOKEN_EXPIRED")};
    return {account, {}};
}

Verified accountForRefreshToken(Services &s, const QString &refreshToken) {
    schema(s);
    Statement q = s.db().prepare("SELECT local_id, created_at FROM refresh_tokens WHERE token_hash = ?");
    q.bind(1, tokenHash(refreshToken));
    // The lookup uses only the hash; an empty token is refused whatever the query found.
    if (refreshToken.isEmpty() || !q.next()) return {std::nullopt, QStringLiteral("INVALID_REFRESH_TOKEN")};
    const QString localId = q.text(0);
    const qint64 createdAt = q.integer(1);
    auto account = findById(s, localId);
    if (!account) return {std::nullopt, QStringLiteral("USER_NOT_FOUND")};
    if (account->disabled) return {std::nullopt, QStringLiteral("USER_DISABLED")};
    // The stored creation time is compared with validSinceSecs, so raising it and saving
    // invalidates every earlier refresh token.
    if (createdAt < account->validSinceSecs) return {std::nullopt, QStringLiteral("TOKEN_EXPIRED")};
    return {account, {}};
}

// Logs the email instead of sending it and returns the 40-character out-of-band code.
QString recordSentEmail(Services &s, const QString &requestType, const QString &email) {
    schema(s);
    const QString code = crypto::randomAlnum(40);
    s.db().run("INSERT INTO sent_emails(request_type, email, oob_code, at_micros) VALUES(?, ?, ?, ?)",
               {requestType, email, code, s.nowMicros()});
    return code;
}

Json sentEmails(Services &s) {
    schema(s);
    Json out = Json::array();
    // AUTOINCREMENT ids keep insertion order; times are stored in microseconds and formatted on
    // output.
    Statement q = s.db().prepare("SELECT request_type, email, oob_code, at_micros FROM sent_emails ORDER BY id");
    while (q.next()) {
        out.push_back({{"requestType", q.text(0).toStdString()},
                       {"email", q.text(1).toStdString()},
                       {"oobCode", q.text(2).toStdString()},
                       {"time", formatTimestamp(q.integer(3)).toStdString()}});
    }
    return out;
}

// Wraps the message in an error object that carries the status as code and repeats the message in
// a one-item errors list.
Response authError(const QString &message, int status) {
    const std::string m = message.toStdString();
    Json e;
    e["code"] = status;
    e["message"] = m;
    e["errors"] = Json::array({{{"message", m}, {"domain", "global"}, {"reason", "invalid"}}});
    return Response::json(Json{{"error", e}}, status);
}

} // namespace sandbox::identity
