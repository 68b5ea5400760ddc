// The Secure Token service: refresh an ID token. Replies in snake_case.
#include "sandbox/identity/accounts.h"
#include "sandbox/identity/identity_helpers.h"
#include "sandbox/server/services.h"

namespace sandbox {

using namespace identity;

namespace {

Response token(const Request &req, Services &services) {
    requireApiKey(req, services);
    // The SDKs send a form; JSON bodies are accepted too, as the service does.
    QString grantType, refreshToken;
    const QByteArray type = req.header("content-type");
    // The body is parsed as JSON when the content type mentions json or the trimmed body starts
    // with '{'. If the parse fails or gives a non-object, the form branch handles it.
    auto json = type.contains("json") || req.body.trimmed().startsWith('{') ? req.json() : std::nullopt;
    if (json && json->is_object()) {
        grantType = stringField(*json, "grant_type");
        refreshToken = stringField(*json, "refresh_token");
    } else {
        // When a form repeats a field, the last occurrence wins.
        for (const auto &[k, v] : req.formFields()) {
            if (k == QLatin1String("grant_type")) grantType = v;
            else if (k == QLatin1String("refresh_token")) refreshToken = v;
        }
    }
    // The order fixes which error is reported first: a missing grant_type, then a grant other than
    // refresh_token, then a missing refresh_token.
    if (grantType.isEmpty()) return authError(QStringLiteral("MISSING_GRANT_TYPE"));
    if (grantType != QLatin1String("refresh_token")) return authError(QStringLiteral("INVALID_GRANT_TYPE"));
    if (refreshToken.isEmpty()) return authError(QStringLiteral("MISSING_REFRESH_TOKEN"));
    Verified v = accountForRefreshToken(services, refreshToken);
    if (!v.account) return authError(v.error);
    // The same ID token fills both access_token and id_token in the reply.
    const Tokens t = refreshTokens(services, *v.account, refreshToken);
    Json out;
    out["access_token"] = t.idToken.toStdString();
    out["expires_in"] = std::to_string(t.expiresIn);
    out["token_type"] = "Bearer";
    out["refresh_token"] = t.refreshToken.toStdString();
    out["id_token"] = t.idToken.toStdString();
    out["user_id"] = v.account->localId.toStdString();
    // project_id carries the project number, not a text project id.
    out["project_id"] = services.credentials().projectNumber().toStdString();
    return Response::json(out);
}

} // namespace

void registerSecureTokenRoutes(RouteTable &table) {
    table.add({QStringLiteral("securetoken.token"),
               {QStringLiteral("securetoken.googleapis.com"), QStringLiteral("v1"), QStringLiteral("token")},
               {"POST"},
               token,
               {}});
}

} // namespace sandbox
