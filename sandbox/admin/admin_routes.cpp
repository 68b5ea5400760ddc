// /__sandbox/...: control of a running sandbox over HTTP, guarded by the
// folder's admin key in the X-Sandbox-Admin header.
#include "sandbox/admin/admin_operations.h"
#include "sandbox/server/faults.h"
#include "sandbox/server/request_log.h"
#include "sandbox/server/services.h"

namespace sandbox {

namespace {

// Parses the body and accepts only a JSON object. Anything else, including an unparsable body, is
// thrown as an HttpError carrying a 400 INVALID_ARGUMENT, so handlers can call this inline without
// checks of their own.
Json objectBody(const Request &req) {
    auto j = req.json();
    if (!j || !j->is_object())
        throw HttpError(Response::googleError(400, QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Expected a JSON object.")));
    return *j;
}

// The empty JSON object that every successful admin call answers with.
Response ok() { return Response::json(Json::object()); }

// Reads the required string "email" from the body. A missing key, or a value of another type such
// as a number, is thrown as a 400.
QString emailOf(const Json &j) {
    if (!j.contains("email") || !j["email"].is_string())
        throw HttpError(Response::googleError(400, QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("\"email\" is required.")));
    return QString::fromStdString(j["email"].get<std::string>());
}

// Shared by the enable and disable routes. setAccountDisabled returning false is reported as a
// 404, while a bad body surfaces earlier as a 400 from the helpers.
Response accountSwitch(const Request &req, Services &s, bool disabled) {
    if (!admin::setAccountDisabled(s, emailOf(objectBody(req)), disabled))
        return Response::googleError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No account has that e-mail."));
    return ok();
}

// Builds a route pattern under the "__sandbox" segment, so path({"accounts", "disable"}) gives
// __sandbox/accounts/disable.
QStringList path(std::initializer_list<const char *> parts) {
    QStringList out{QStringLiteral("__sandbox")};
    for (const char *p : parts) out.append(QString::fromLatin1(p));
    return out;
}

} // namespace

void registerAdminRoutes(RouteTable &t) {
    // Every route registered through this helper is named "sandbox." plus its name, answers
    // exactly one method, and has its admin flag set before it is added.
    const auto add = [&t](const char *name, QStringList pattern, QByteArray method, Handler h) {
        Route r{QStringLiteral("sandbox.") + QString::fromLatin1(name), std::move(pattern), {method}, std::move(h), {}};
        r.admin = true;
        t.add(std::move(r));
    };
    add("reset", path({"reset"}), "POST", [](const Request &, Services &s) {
        admin::reset(s);
        return ok();
    });
    add("seed", path({"seed"}), "POST", [](const Request &req, Services &s) {
        // A std::runtime_error from seeding is answered as a 400 carrying its message, instead of
        // leaving the handler.
        try {
            admin::seed(s, objectBody(req));
        } catch (const std::runtime_error &e) {
            return Response::googleError(400, QStringLiteral("INVALID_ARGUMENT"), QString::fromUtf8(e.what()));
        }
        return ok();
    });
    add("requests", path({"requests"}), "GET",
        [](const Request &, Services &s) { return Response::json({{"requests", request_log::list(s.db())}}); });
    // Uses the same path as the GET above, so the method alone chooses between listing and
    // clearing the request log.
    add("requests.clear", path({"requests"}), "DELETE", [](const Request &, Services &s) {
        request_log::clear(s.db());
        return ok();
    });
    add("emails", path({"emails"}), "GET",
        [](const Request &, Services &s) { return Response::json({{"emails", admin::sentEmails(s)}}); });
    add("faults.set", path({"faults"}), "POST", [](const Request &req, Services &s) {
        const Json j = objectBody(req);
        Fault f;
        // Missing keys fall back to defaults: an empty route, status 0, no delay, not malformed,
        // not lost, and times -1.
        f.route = QString::fromStdString(j.value("route", std::string()));
        f.status = j.value("status", 0);
        f.delayMs = j.value("delayMs", 0);
        f.malformed = j.value("malformed", false);
        f.lost = j.value("lost", false);
        f.remaining = j.value("times", -1);
        // Status 0 passes, as does any value from 100 to 599. For example, 50, -1 and 600 are
        // rejected, as are an empty route and a negative delay.
        if (f.route.isEmpty() || f.status < 0 || f.status > 599 || (f.status > 0 && f.status < 100) || f.delayMs < 0)
            return Response::googleError(400, QStringLiteral("INVALID_ARGUMENT"),
                                         QStringLiteral("A fault needs a route, a status of 100-599 and a delay >= 0."));
        faults::set(s.db(), f);
        return ok();
    });
    add("faults.clear", path({"faults"}), "DELETE", [](const Request &req, Services &s) {
        // The route to clear comes from the query string, not from the body.
        faults::clear(s.db(), req.queryValue(QStringLiteral("route")));
        return ok();
    });
    add("accounts.disable", path({"accounts", "disable"}), "POST",
        [](const Request &req, Services &s) { return accountSwitch(req, s, true); });
    add("accounts.enable", path({"accounts", "enable"}), "POST",
        [](const Request &req, Services &s) { return accountSwitch(req, s, false); });
    add("tokenLifetime", path({"token-lifetime"}), "POST", [](const Request &req, Services &s) {
        const Json j = objectBody(req);
        // A missing "seconds" defaults to 0, so it is rejected with the same 400 as zero or a
        // negative value.
        const int secs = j.value("seconds", 0);
        if (secs <= 0)
            return Response::googleError(400, QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("\"seconds\" must be positive."));
        s.setIdTokenLifetimeSeconds(secs);
        return ok();
    });
}

} // namespace sandbox
