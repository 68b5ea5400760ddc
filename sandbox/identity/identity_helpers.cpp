/*
 * Shared checks for the identity routes: the web API key, a JSON object body, typed text fields,
 * and the folder's e-mail privacy flag kept in the database meta table. Each check throws
 * HttpError carrying the finished response. Handlers can therefore call them in sequence at the
 * top, and the first failing check becomes the reply. Callers need no check of their own.
 */
#include "sandbox/identity/identity_helpers.h"

#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"
#include "sandbox/store/database.h"

namespace sandbox::identity {

// The query parameter "key" wins over the x-goog-api-key header; the header is read only when the
// query gives nothing. A missing key gets 403 PERMISSION_DENIED. A wrong key gets 400
// INVALID_ARGUMENT with reason badRequest.
void requireApiKey(const Request &request, Services &services) {
    QByteArray key = request.queryValue(QStringLiteral("key")).toUtf8();
    if (key.isEmpty()) key = request.header("x-goog-api-key");
    if (key.isEmpty())
        throw HttpError(Response::googleError(
            403, QStringLiteral("PERMISSION_DENIED"),
            QStringLiteral("Method doesn't allow unregistered callers (callers without established identity). "
                           "Please use API Key or other form of API consumer identity to call this API.")));
    // A constant-time comparison, so the reply time does not depend on how many leading bytes of
    // the key match.
    if (!crypto::constantTimeEquals(key, services.credentials().firebaseApiKey().toUtf8())) {
        const std::string m = "API key not valid. Please pass a valid API key.";
        Json e{{"code", 400},
               {"message", m},
               {"errors", Json::array({{{"message", m}, {"domain", "global"}, {"reason", "badRequest"}}})},
               {"status", "INVALID_ARGUMENT"}};
        throw HttpError(Response::json(Json{{"error", e}}, 400));
    }
}

Json requireJsonObject(const Request &request) {
    auto body = request.json();
    if (!body || !body->is_object())
        throw HttpError(Response::googleError(400, QStringLiteral("INVALID_ARGUMENT"),
                                              QStringLiteral("Invalid JSON payload received.")));
    return *body;
}

QString stringField(const Json &body, const char *name) {
    auto it = body.find(name);
    // An explicit JSON null counts as absent, so {"email": null} reads as "".
    if (it == body.end() || it->is_null()) return {};
    if (!it->is_string())
        throw HttpError(Response::googleError(
            400, QStringLiteral("INVALID_ARGUMENT"),
            QStringLiteral("Invalid value at '%1' (TYPE_STRING)").arg(QString::fromLatin1(name))));
    return QString::fromStdString(it->get<std::string>());
}

bool emailPrivacy(Services &services) {
    // Any stored value other than "on" means off, including a missing row, which defaults to
    // "off".
    return services.db().meta(QStringLiteral("emailPrivacy"), QStringLiteral("off")) == QLatin1String("on");
}

void setEmailPrivacy(Services &services, bool on) {
    services.db().setMeta(QStringLiteral("emailPrivacy"), on ? QStringLiteral("on") : QStringLiteral("off"));
}

} // namespace sandbox::identity
