// accounts:* of the Identity Toolkit, with its JSON shapes and error codes.
// E-mail enumeration protection is off by default: unknown e-mails and wrong
// passwords get EMAIL_NOT_FOUND and INVALID_PASSWORD, as older projects see
// them; on (a folder setting), both get INVALID_LOGIN_CREDENTIALS.
#include "sandbox/identity/accounts.h"
#include "sandbox/identity/identity_helpers.h"
#include "sandbox/server/services.h"

namespace sandbox {

using namespace identity;

namespace {

// The WEAK_PASSWORD messages spell the 6 out in their text, so they must change together with this
// constant.
constexpr int kMinPasswordLength = 6;


// The account an ID token in the body belongs to, or the service's error.
Account accountFromBody(Services &services, const Json &body) {
    // An absent or null idToken gives MISSING_ID_TOKEN. Verification codes such as TOKEN_EXPIRED
    // or USER_DISABLED are passed on unchanged. Both throw, so callers get a usable account or
    // never return.
    const QString token = stringField(body, "idToken");
    if (token.isEmpty()) throw HttpError(authError(QStringLiteral("MISSING_ID_TOKEN")));
    Verified v = verifyIdToken(services, token);
    if (!v.account) throw HttpError(authError(v.error));
    return *v.account;
}

void addTokens(Json &out, const Tokens &t) {
    out["idToken"] = jsonText(t.idToken);
    out["refreshToken"] = jsonText(t.refreshToken);
    out["expiresIn"] = std::to_string(t.expiresIn); // a string on the wire
}

Response signUp(const Request &req, Services &services) {
    requireApiKey(req, services);
    const Json body = requireJsonObject(req);
    // Normalising comes before the validity and duplicate checks, so addresses that differ only in
    // case collide as EMAIL_EXISTS.
    const QString email = normalizeEmail(stringField(body, "email"));
    const QString password = stringField(body, "password");
    const QString displayName = stringField(body, "displayName");
    // Anonymous sign-in is not enabled on the sandbox project.
    if (email.isEmpty() && password.isEmpty()) return authError(QStringLiteral("ADMIN_ONLY_OPERATION"));
    if (email.isEmpty()) return authError(QStringLiteral("MISSING_EMAIL"));
    if (!isValidEmail(email)) return authError(QStringLiteral("INVALID_EMAIL"));
    if (password.isEmpty()) return authError(QStringLiteral("MISSING_PASSWORD"));
    if (password.size() < kMinPasswordLength)
        return authError(QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
    if (findByEmail(services, email)) return authError(QStringLiteral("EMAIL_EXISTS"));
    const Account a = create(services, email, password, displayName);
    Json out;
    out["kind"] = "identitytoolkit#SignupNewUserResponse";
    out["localId"] = jsonText(a.localId);
    out["email"] = jsonText(a.email);
    if (!a.displayName.isEmpty()) out["displayName"] = jsonText(a.displayName);
    // Tokens are issued only after create, so they always name a stored account.
    addTokens(out, issueTokens(services, a));
    return Response::json(out);
}

Response signInWithPassword(const Request &req, Services &services) {
    requireApiKey(req, services);
    const Json body = requireJsonObject(req);
    const QString email = normalizeEmail(stringField(body, "email"));
    const QString password = stringField(body, "password");
    if (email.isEmpty()) return authError(QStringLiteral("MISSING_EMAIL"));
    if (!isValidEmail(email)) return authError(QStringLiteral("INVALID_EMAIL"));
    if (password.isEmpty()) return authError(QStringLiteral("MISSING_PASSWORD"));
    // The account's existence and its password are checked before disabled. A disabled account
    // with a wrong password therefore gets a password error, not USER_DISABLED.
    auto account = findByEmail(services, email);
    const bool privacy = emailPrivacy(services);
    if (!account) return authError(privacy ? QStringLiteral("INVALID_LOGIN_CREDENTIALS") : QStringLiteral("EMAIL_NOT_FOUND"));
    if (!passwordMatches(*account, password))
        return authError(privacy ? QStringLiteral("INVALID_LOGIN_CREDENTIALS") : QStringLiteral("INVALID_PASSWORD"));
    if (account->disabled) return authError(QStringLiteral("USER_DISABLED"));
    // nowMicros is in microseconds; dividing by 1000 gives the milliseconds the account fields
    // hold.
    account->lastLoginAtMs = services.nowMicros() / 1000;
    save(services, *account);
    Json out;
    out["kind"] = "identitytoolkit#VerifyPasswordResponse";
    out["localId"] = jsonText(account->localId);
    out["email"] = jsonText(account->email);
    // Sent even when empty, unlike signUp, which omits an empty displayName.
    out["displayName"] = jsonText(account->displayName);
    const Tokens t = issueTokens(services, *account);
    out["idToken"] = jsonText(t.idToken);
    out["registered"] = true;
    out["refreshToken"] = jsonText(t.refreshToken);
    out["expiresIn"] = std::to_string(t.expiresIn);
    return Response::json(out);
}

// PASSWORD_RESET takes the address from the body. VERIFY_EMAIL ignores any body email and uses the
// ID token's account. Any other type is rejected, with the type appended to INVALID_REQ_TYPE.
Response sendOobCode(const Request &req, Services &services) {
    requireApiKey(req, services);
    const Json body = requireJsonObject(req);
    const QString type = stringField(body, "requestType");
    if (type.isEmpty()) return authError(QStringLiteral("MISSING_REQ_TYPE"));
    QString email;
    if (type == QLatin1String("PASSWORD_RESET")) {
        email = normalizeEmail(stringField(body, "email"));
        if (email.isEmpty()) return authError(QStringLiteral("MISSING_EMAIL"));
        if (!isValidEmail(email)) return authError(QStringLiteral("INVALID_EMAIL"));
        if (!findByEmail(services, email)) {
            if (!emailPrivacy(services)) return authError(QStringLiteral("EMAIL_NOT_FOUND"));
            // Nothing is sent, and the answer does not tell.
            return Response::json({{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"}, {"email", jsonText(email)}});
        }
    } else if (type == QLatin1String("VERIFY_EMAIL")) {
        email = accountFromBody(services, body).email;
    } else {
        return authError(QStringLiteral("INVALID_REQ_TYPE : ") + type);
    }
    // Reached only for an existing reset address or a verified token. The privacy path above
    // returns before this line, so nothing is recorded for unknown addresses.
    recordSentEmail(services, type, email);
    return Response::json({{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"}, {"email", jsonText(email)}});
}

Response deleteAccount(const Request &req, Services &services) {
    requireApiKey(req, services);
    const Json body = requireJsonObject(req);
    const Account a = accountFromBody(services, body);
    // The ID token must verify first, so a disabled, expired or revoked session cannot delete its
    // account.
    remove(services, a.localId);
    return Response::json({{"kind", "identitytoolkit#DeleteAccountResponse"}});
}

// Timestamps go out as strings, except passwordUpdatedAt, which is a number. lastLoginAt is
// omitted while still zero, and disabled appears only when true. The single provider entry uses
// the e-mail for federatedId and rawId.
Json userInfo(const Account &a) {
    Json u;
    u["localId"] = jsonText(a.localId);
    u["email"] = jsonText(a.email);
    if (!a.displayName.isEmpty()) u["displayName"] = jsonText(a.displayName);
    u["passwordHash"] = "UkVEQUNURUQ="; // the service never returns the hash
    u["emailVerified"] = a.emailVerified;
    u["passwordUpdatedAt"] = a.passwordUpdatedAtMs;
    u["providerUserInfo"] = Json::array(
        {{{"providerId", "password"}, {"email", jsonText(a.email)}, {"federatedId", jsonText(a.email)}, {"rawId", jsonText(a.email)}}});
    u["validSince"] = std::to_string(a.validSinceSecs);
    if (a.disabled) u["disabled"] = true;
    if (a.lastLoginAtMs) u["lastLoginAt"] = std::to_string(a.lastLoginAtMs);
    u["createdAt"] = std::to_string(a.createdAtMs);
    return u;
}

Response lookup(const Request &req, Services &services) {
    requireApiKey(req, services);
    const Json body = requireJsonObject(req);
    const Account a = accountFromBody(services, body);
    return Response::json({{"kind", "identitytoolkit#GetAccountInfoResponse"}, {"users", Json::array({userInfo(a)})}});
}

Response update(const Request &req, Services &services) {
    requireApiKey(req, services);
    const Json body = requireJsonObject(req);
    // Every error return below comes before setPassword and save, so a rejected request leaves the
    // account unchanged. For example, a valid new email with a 3-character password saves nothing.
    Account a = accountFromBody(services, body);
    const QString email = normalizeEmail(stringField(body, "email"));
    const QString password = stringField(body, "password");
    bool revoke = false;
    // Presence of the key, not a non-empty value, starts a change. A changed address is marked
    // unverified.
    if (body.contains("email")) {
        if (!isValidEmail(email)) return authError(QStringLiteral("INVALID_EMAIL"));
        auto other = findByEmail(services, email);
        // An address already held by this same account is allowed, so re-sending the current email
        // succeeds.
        if (other && other->localId != a.localId) return authError(QStringLiteral("EMAIL_EXISTS"));
        a.email = email;
        a.emailVerified = false;
        revoke = true;
    }
    if (body.contains("password")) {
        if (password.size() < kMinPasswordLength)
            return authError(QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
        setPassword(services, a, password);
        revoke = true;
    }
    // deleteAttribute runs after displayName, so DISPLAY_NAME in deleteAttribute clears the name
    // even when the same body sets one.
    if (body.contains("displayName")) a.displayName = stringField(body, "displayName");
    if (body.contains("deleteAttribute") && body["deleteAttribute"].is_array())
        for (const auto &attr : body["deleteAttribute"])
            if (attr == "DISPLAY_NAME") a.displayName.clear();
    if (revoke) a.validSinceSecs = services.nowSeconds(); // earlier sessions end, as on the real service
    save(services, a);
    Json out;
    out["kind"] = "identitytoolkit#SetAccountInfoResponse";
    out["localId"] = jsonText(a.localId);
    out["email"] = jsonText(a.email);
    if (!a.displayName.isEmpty()) out["displayName"] = jsonText(a.displayName);
    out["providerUserInfo"] = userInfo(a)["providerUserInfo"];
    out["passwordHash"] = "UkVEQUNURUQ=";
    out["emailVerified"] = a.emailVerified;
    // After an email or password change, tokens issued before validSinceSecs are refused. New ones
    // are returned even without returnSecureToken.
    if (revoke || body.value("returnSecureToken", false)) addTokens(out, issueTokens(services, a));
    return Response::json(out);
}

} // namespace

void registerIdentityToolkitRoutes(RouteTable &table) {
    // For example, "signUp" becomes route id identitytoolkit.signUp, answering POST on
    // identitytoolkit.googleapis.com/v1/accounts:signUp.
    const auto add = [&table](const char *method, Handler h) {
        const QString m = QString::fromLatin1(method);
        table.add({QStringLiteral("identitytoolkit.") + m,
                   {QStringLiteral("identitytoolkit.googleapis.com"), QStringLiteral("v1"), QStringLiteral("accounts:") + m},
                   {"POST"},
                   std::move(h),
                   {}});
    };
    add("signUp", signUp);
    add("signInWithPassword", signInWithPassword);
    add("sendOobCode", sendOobCode);
    add("delete", deleteAccount);
    add("lookup", lookup);
    add("update", update);
}

} // namespace sandbox
