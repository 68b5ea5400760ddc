// /__sandbox/peers/<action>: the peers over HTTP. They need the folder's
// admin key like every control endpoint, but unlike those they are recorded
// and can be hit by injected faults ("peers", "peers.driver-confirm"), so a
// test can see how the program copes when a peer's write fails or is late.
#include "sandbox/peers/peer_actions.h"
#include "sandbox/peers/peer_documents.h"
#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"

namespace sandbox {

namespace {

// Compares the header with the admin key in constant time and answers 403 with the Google error
// shape when they differ, before any body is read.
void requireAdminKey(const Request &req, Services &s) {
    if (!crypto::constantTimeEquals(req.header("x-sandbox-admin"), s.credentials().adminKey().toUtf8()))
        throw HttpError(Response::googleError(403, QStringLiteral("PERMISSION_DENIED"),
                                              QStringLiteral("The sandbox admin key is missing or wrong.")));
}

// 409 and any status other than 400 and 404 map to FAILED_PRECONDITION.
QString canonical(int status) {
    switch (status) {
    case 400: return QStringLiteral("INVALID_ARGUMENT");
    case 404: return QStringLiteral("NOT_FOUND");
    default: return QStringLiteral("FAILED_PRECONDITION");
    }
}

// The action name is the third path segment, so POST /__sandbox/peers/review-reject runs
// "review-reject". A body that is not a JSON object is answered with 400 before any action runs.
Response runAction(const Request &req, Services &s) {
    requireAdminKey(req, s);
    const auto body = req.json();
    if (!body || !body->is_object())
        return Response::googleError(400, QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Expected a JSON object."));
    try {
        return Response::json(peers::runPeerAction(s, req.segments.value(2), *body));
    } catch (const peers::PeerError &e) {
        return Response::googleError(e.status, canonical(e.status), QString::fromUtf8(e.what()));
    } catch (const std::runtime_error &e) {
        // An HttpError is passed on unchanged so that its own answer is kept. Any other failure,
        // such as an unknown postal code, becomes 400.
        if (dynamic_cast<const HttpError *>(&e)) throw;
        return Response::googleError(400, QStringLiteral("INVALID_ARGUMENT"), QString::fromUtf8(e.what()));
    }
}

// Lists each action's name, summary and argument names in table order.
Response listActions(const Request &req, Services &s) {
    requireAdminKey(req, s);
    Json out = Json::array();
    for (const auto &a : peers::peerActions()) {
        Json required = Json::array(), optional = Json::array();
        for (const QString &r : a.required) required.push_back(r.toStdString());
        for (const QString &o : a.optional) optional.push_back(o.toStdString());
        out.push_back({{"name", a.name.toStdString()},
                       {"summary", a.summary.toStdString()},
                       {"required", required},
                       {"optional", optional}});
    }
    return Response::json({{"actions", out}});
}

} // namespace

// GET on the bare path lists the actions, and POST with one more segment runs one. The classify
// hook names each POST "peers.<action>" so faults can target one action.
void registerPeerRoutes(RouteTable &table) {
    const QString root = QStringLiteral("__sandbox"), peers = QStringLiteral("peers");
    table.add({QStringLiteral("peers"), {root, peers}, {"GET"}, listActions, {}});
    Route run{QStringLiteral("peers"), {root, peers, QStringLiteral("*")}, {"POST"}, runAction, {}};
    run.classify = [](const Request &r) { return QStringLiteral("peers.") + r.segments.value(2); };
    table.add(std::move(run));
}

} // namespace sandbox
