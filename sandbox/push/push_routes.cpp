// Firebase Cloud Messaging, legacy HTTP send: POST /fcm/send with
// "Authorization: key=<server key>".
#include "sandbox/push/push_messages.h"
#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"

namespace sandbox {

namespace {

// One row per recipient that got a message. "message" holds the stored priority, notification and
// data as JSON text. The AUTOINCREMENT id gives the send order that sentMessages reads back.
const char *kSchema = "CREATE TABLE IF NOT EXISTS push_messages ("
                      " id INTEGER PRIMARY KEY AUTOINCREMENT, message_id TEXT NOT NULL, at_micros INTEGER NOT NULL,"
                      " recipient TEXT NOT NULL, message TEXT NOT NULL)";

// Each entry point here calls this before it touches the table, so a new data folder works on
// first use without a separate setup step.
void ensureSchema(Services &services) { services.db().ensureSchema(QStringLiteral("push_messages"), kSchema); }

// The service answers a bad key with an HTML page and 401.
Response unauthorized() {
    return Response::text("<HTML><HEAD><TITLE>Unauthorized</TITLE></HEAD><BODY><H1>Unauthorized</H1>"
                          "<H2>Error 401</H2></BODY></HTML>",
                          401, "text/html; charset=UTF-8");
}

// Eighteen random digits stay below the qint64 maximum, so toLongLong cannot overflow. Each
// response gets a fresh value.
qint64 multicastId() { return qint64(crypto::randomDigits(18).toLongLong()); }

// Builds the send reply. failure is the number of results minus the successes: three targets with
// one empty give success 2 and failure 1. canonical_ids is always 0.
Json result(int success, const Json &results) {
    Json out;
    out["multicast_id"] = multicastId();
    out["success"] = success;
    out["failure"] = int(results.size()) - success;
    out["canonical_ids"] = 0;
    out["results"] = results;
    return out;
}

Response send(const Request &req, Services &services) {
    // The key check compares the whole header, "key=" included, with the expected value in
    // constant time. A header without the "key=" scheme is rejected before the comparison.
    const QByteArray auth = req.header("authorization").trimmed();
    const QByteArray expected = "key=" + services.credentials().pushServerKey().toUtf8();
    if (!auth.startsWith("key=") || !crypto::constantTimeEquals(auth, expected)) return unauthorized();

    // The body must parse as a JSON object. Anything else, including an empty body, gets a 400
    // before any target is looked at.
    const auto body = req.json();
    if (!body || !body->is_object())
        return Response::text("JSON_PARSING_ERROR: Unexpected token in the request body.", 400);
    const Json &m = *body;
    if (m.contains("notification") && !m["notification"].is_object())
        return Response::text("Field \"notification\" must be a JSON object.", 400);
    if (m.contains("data") && !m["data"].is_object())
        return Response::text("Field \"data\" must be a JSON array.", 400);

    // registration_ids wins over "to". A non-string entry becomes an empty target and so a
    // MissingRegistration result in the same position. With neither field there is one empty
    // target, so the reply reports one failure instead of a 400.
    QStringList targets;
    if (m.contains("registration_ids")) {
        if (!m["registration_ids"].is_array()) return Response::text("Field \"registration_ids\" must be a JSON array.", 400);
        for (const Json &t : m["registration_ids"]) targets << (t.is_string() ? QString::fromStdString(t.get<std::string>()) : QString());
    } else if (m.contains("to")) {
        if (!m["to"].is_string()) return Response::text("Field \"to\" must be a JSON string.", 400);
        targets << QString::fromStdString(m["to"].get<std::string>());
    } else {
        targets << QString();
    }

    ensureSchema(services);
    Json results = Json::array();
    int success = 0;
    for (const QString &to : targets) {
        if (to.isEmpty()) {
            results.push_back(Json{{"error", "MissingRegistration"}});
            continue;
        }
        // The id joins the clock in microseconds with 16 random letters and digits, so two sends
        // in the same microsecond still get different ids.
        const QString id = QStringLiteral("0:%1%%2").arg(services.nowMicros()).arg(crypto::randomAlnum(16));
        Json stored;
        // Only priority, notification and data are stored. These defaults are the same ones
        // sentMessages fills in when it reads a row back.
        stored["priority"] = m.value("priority", Json("normal"));
        stored["notification"] = m.value("notification", Json::object());
        stored["data"] = m.value("data", Json::object());
        services.db().run("INSERT INTO push_messages(message_id, at_micros, recipient, message) VALUES(?, ?, ?, ?)",
                          {id, services.nowMicros(), to, QString::fromStdString(stored.dump())});
        // Results follow the order of the targets, so a client can match each result to the id it
        // sent.
        results.push_back(Json{{"message_id", id.toStdString()}});
        ++success;
    }
    return Response::json(result(success, results));
}

} // namespace

namespace push {

// Rows come back in insertion order. Each stored JSON message is joined again with its id, its
// recipient and a formatted time taken from at_micros.
Json sentMessages(Services &services) {
    ensureSchema(services);
    Json out = Json::array();
    Statement st = services.db().prepare("SELECT message_id, recipient, message, at_micros FROM push_messages ORDER BY id");
    while (st.next()) {
        const Json stored = Json::parse(st.text(2).toStdString(), nullptr, false);
        Json m;
        m["id"] = st.text(0).toStdString();
        m["to"] = st.text(1).toStdString();
        m["priority"] = stored.value("priority", Json("normal"));
        m["notification"] = stored.value("notification", Json::object());
        m["data"] = stored.value("data", Json::object());
        m["time"] = formatTimestamp(st.integer(3)).toStdString();
        out.push_back(std::move(m));
    }
    return out;
}

// Deletes every stored message but keeps the table.
void clearMessages(Services &services) {
    ensureSchema(services);
    services.db().run("DELETE FROM push_messages");
}

} // namespace push

// The route name "fcm.send" is what fault injection and the request log use. The pattern matches
// only /fcm/send, and only POST is accepted.
void registerPushRoutes(RouteTable &table) {
    table.add({QStringLiteral("fcm.send"), {QStringLiteral("fcm"), QStringLiteral("send")}, {"POST"}, send, {}});
}

} // namespace sandbox
