#include "sandbox/server/request_log.h"

#include "sandbox/server/services.h"
#include "sandbox/store/database.h"

namespace sandbox::request_log {

static const char *kSchema = "CREATE TABLE IF NOT EXISTS requests ("
                             " id INTEGER PRIMARY KEY AUTOINCREMENT, at_micros INTEGER NOT NULL, route TEXT NOT NULL,"
                             " method TEXT NOT NULL, path TEXT NOT NULL, query TEXT NOT NULL, headers TEXT NOT NULL,"
                             " body TEXT NOT NULL, status INTEGER NOT NULL)";

static const QByteArray kMask = "<redacted>";

bool isSecretName(const QString &name) {
    const QString n = name.toLower();
    static const QStringList exact = {QStringLiteral("key"), QStringLiteral("api_key"), QStringLiteral("apikey"),
                                      QStringLiteral("oobcode"), QStringLiteral("authorization"),
                                      QStringLiteral("cookie"), QStringLiteral("x-goog-api-key"),
                                      QStringLiteral("x-sandbox-admin"), QStringLiteral("token")};
    if (exact.contains(n)) return true;
    return n.contains(QLatin1String("password")) || n.contains(QLatin1String("secret")) ||
           n.contains(QLatin1String("token")) || n.contains(QLatin1String("senha")) ||
           n.contains(QLatin1String("credential"));
}

QString redactQuery(const QUrlQuery &query) {
    QUrlQuery out;
    for (const auto &[k, v] : query.queryItems(QUrl::FullyDecoded))
        out.addQueryItem(k, isSecretName(k) ? QString::fromLatin1(kMask) : v);
    return out.toString(QUrl::FullyDecoded);
}

static void redactJson(Json &j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (isSecretName(QString::fromStdString(it.key())) && it.value().is_string())
                it.value() = kMask.toStdString();
            else
                redactJson(it.value());
        }
    } else if (j.is_array()) {
        for (auto &e : j) redactJson(e);
    }
}

QByteArray redactBody(const QByteArray &body) {
    if (body.isEmpty()) return {};
    constexpr qsizetype kMax = 64 * 1024;
    try {
        Json j = Json::parse(body.constBegin(), body.constEnd());
        redactJson(j);
        QByteArray out = QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
        return out.size() > kMax ? out.left(kMax) + "..." : out;
    } catch (const Json::exception &) {
    }
    // Form bodies: mask secret fields; anything else is kept only when short text.
    if (body.contains('=') && !body.contains('\n') && !body.contains('{')) {
        QList<QByteArray> parts = body.split('&');
        for (QByteArray &p : parts) {
            const qsizetype eq = p.indexOf('=');
            const QByteArray k = eq < 0 ? p : p.left(eq);
            if (isSecretName(QString::fromUtf8(QByteArray::fromPercentEncoding(k)))) p = k + '=' + kMask;
        }
        return parts.join('&').left(kMax);
    }
    return QByteArray("<") + QByteArray::number(body.size()) + " bytes>";
}

void record(Database &db, qint64 atMicros, const QString &routeName, const Request &request, int status) {
    db.ensureSchema(QStringLiteral("requests"), kSchema);
    Json headers = Json::object();
    for (const auto &[k, v] : request.headers)
        headers[k.toStdString()] = isSecretName(QString::fromLatin1(k)) ? kMask.toStdString() : v.toStdString();
    db.run("INSERT INTO requests(at_micros, route, method, path, query, headers, body, status)"
           " VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
           {atMicros, routeName, QString::fromLatin1(request.method), request.path, redactQuery(request.query),
            QString::fromStdString(headers.dump(-1, ' ', false, Json::error_handler_t::replace)),
            QString::fromUtf8(redactBody(request.body)), status});
}

void clear(Database &db) {
    db.ensureSchema(QStringLiteral("requests"), kSchema);
    db.run("DELETE FROM requests");
}

Json list(Database &db) {
    db.ensureSchema(QStringLiteral("requests"), kSchema);
    Json out = Json::array();
    Statement s = db.prepare("SELECT at_micros, route, method, path, query, headers, body, status FROM requests ORDER BY id");
    while (s.next()) {
        Json r;
        r["time"] = formatTimestamp(s.integer(0)).toStdString();
        r["route"] = s.text(1).toStdString();
        r["method"] = s.text(2).toStdString();
        r["path"] = s.text(3).toStdString();
        r["query"] = s.text(4).toStdString();
        r["headers"] = Json::parse(s.text(5).toStdString(), nullptr, false);
        r["body"] = s.text(6).toStdString();
        r["status"] = s.integer(7);
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace sandbox::request_log
