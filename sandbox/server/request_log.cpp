/*
 * Keeps a table of served requests with their secrets masked, and batches its writes. record()
 * builds a redacted row and puts it on a queue shared by every connection to the same database
 * file. The caller then either writes the whole queue in one transaction, or waits until another
 * caller's write has covered its row. Each write also prunes by row count and age, read from meta
 * settings; list, count and clear create the table first if needed.
 */
#include "sandbox/server/request_log.h"

#include "sandbox/server/services.h"
#include "sandbox/store/database.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace sandbox::request_log {

// The index on at_micros serves pruning by age.
static const char *kSchema = "CREATE TABLE IF NOT EXISTS requests ("
                             " id INTEGER PRIMARY KEY AUTOINCREMENT, at_micros INTEGER NOT NULL, route TEXT NOT NULL,"
                             " method TEXT NOT NULL, path TEXT NOT NULL, query TEXT NOT NULL, headers TEXT NOT NULL,"
                             " body TEXT NOT NULL, status INTEGER NOT NULL);"
                             "CREATE INDEX IF NOT EXISTS requests_by_time ON requests(at_micros)";

static const QByteArray kMask = "<redacted>";

// Case does not matter. Names on the exact list match whole, and the rest by substring:
// "X-Refresh-Token" lowers to "x-refresh-token", contains "token", and is masked.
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

// Names are tested after percent-decoding, so an encoded secret name is still caught.
QString redactQuery(const QUrlQuery &query) {
    QUrlQuery out;
    for (const auto &[k, v] : query.queryItems(QUrl::FullyDecoded))
        out.addQueryItem(k, isSecretName(k) ? QString::fromLatin1(kMask) : v);
    return out.toString(QUrl::FullyDecoded);
}

// Only string values under secret names are masked. Under such a name an object or array is
// searched further and a number is kept: {"password": 1234} stays as it is.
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
    // A large body is not read at all: it would be cut anyway, and parsing
    // every big commit twice costs more than the log is worth.
    if (body.size() > kMax) return QByteArray("<") + QByteArray::number(body.size()) + " bytes>";
    if (auto j = parseJson(body)) {
        redactJson(*j);
        // Invalid UTF-8 inside a string is replaced instead of throwing.
        QByteArray out = QByteArray::fromStdString(j->dump(-1, ' ', false, Json::error_handler_t::replace));
        // The rewritten JSON can exceed the cap again, e.g. when short secrets grow to
        // "<redacted>"; it is then cut and marked with "...".
        return out.size() > kMax ? out.left(kMax) + "..." : out;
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

namespace {

// Every text field is already redacted when a row is made.
struct Row {
    qint64 atMicros;
    QString route, method, path, query, headers, body;
    int status;
};

// Rows on their way into one file's log. Requests served side by side hand
// theirs to whichever of them is writing already: one commit (and one
// prune) for all that came meanwhile, instead of three commits each.
struct Queue {
    std::mutex mutex;
    std::condition_variable written;
    std::vector<Row> rows;
    quint64 queued = 0;
    quint64 done = 0;
    bool writing = false;
};

// Keyed by file name, so every Database connection to one file, on any thread, shares one queue.
// Queues are never removed; guard protects only the map.
Queue &queueFor(Database &db) {
    static std::mutex guard;
    static std::map<QString, std::unique_ptr<Queue>> queues;
    std::lock_guard lock(guard);
    std::unique_ptr<Queue> &q = queues[db.file()];
    if (!q) q = std::make_unique<Queue>();
    return *q;
}

void write(Database &db, const std::vector<Row> &rows) {
    db.ensureSchema(QStringLiteral("requests"), kSchema);
    DbTransaction tx(db);
    for (const Row &r : rows)
        db.run("INSERT INTO requests(at_micros, route, method, path, query, headers, body, status)"
               " VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
               {r.atMicros, r.route, r.method, r.path, r.query, r.headers, r.body, r.status});
    // Pruning uses the last row's time and id. rows is never empty, since the writer's own row is
    // always in its batch.
    prune(db, rows.back().atMicros, db.lastInsertId());
    tx.commit();
}

} // namespace

void record(Database &db, qint64 atMicros, const QString &routeName, const Request &request, int status) {
    Json headers = Json::object();
    for (const auto &[k, v] : request.headers)
        headers[k.toStdString()] = isSecretName(QString::fromLatin1(k)) ? kMask.toStdString() : v.toStdString();
    Row row{atMicros,
            routeName,
            QString::fromLatin1(request.method),
            request.path,
            redactQuery(request.query),
            QString::fromStdString(headers.dump(-1, ' ', false, Json::error_handler_t::replace)),
            QString::fromUtf8(redactBody(request.body)),
            status};
    // The row is in the log before the request is answered, as a reader of
    // the log expects; only the commit is shared.
    Queue &q = queueFor(db);
    std::unique_lock lock(q.mutex);
    q.rows.push_back(std::move(row));
    const quint64 mine = ++q.queued;
    // If A and B queue while C writes, both wait. When C finishes, A becomes the writer and takes
    // B's row too; B then finds done past its ticket and returns.
    while (q.done < mine) {
        if (q.writing) {
            q.written.wait(lock);
            continue;
        }
        q.writing = true;
        // The queue is emptied, so rows added during this write form the next batch.
        const std::vector<Row> rows = std::exchange(q.rows, {});
        const quint64 upTo = q.queued;
        // Unlocked during the write so other requests can keep queueing.
        lock.unlock();
        std::exception_ptr failed;
        try {
            // Committed before any of these requests is answered, with
            // whatever their handlers left to commit.
            Database::ShareCommits now(false);
            write(db, rows);
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        q.writing = false;
        // done advances even after a failure, so no caller waits forever; only the writer sees the
        // exception.
        q.done = upTo;
        q.written.notify_all();
        if (failed) std::rethrow_exception(failed);
    }
}

// Stored as text in meta; when a setting is absent, the Limits default applies.
Limits limits(Database &db) {
    Limits l;
    l.maxRows = db.meta(QStringLiteral("requestLogMaxRows"), QString::number(l.maxRows)).toLongLong();
    l.maxDays = db.meta(QStringLiteral("requestLogMaxDays"), QString::number(l.maxDays)).toInt();
    return l;
}

void setLimits(Database &db, const Limits &l) {
    db.setMeta(QStringLiteral("requestLogMaxRows"), QString::number(l.maxRows));
    db.setMeta(QStringLiteral("requestLogMaxDays"), QString::number(l.maxDays));
}

// With lastId 1500 and maxRows 1000, ids up to 500 go, leaving at most 1000 rows. A limit of 0 or
// less turns that pruning off.
void prune(Database &db, qint64 nowMicros, qint64 lastId) {
    const Limits l = limits(db);
    // Ids only grow, so the newest maxRows are those above lastId - maxRows.
    if (l.maxRows > 0) db.run("DELETE FROM requests WHERE id <= ?", {lastId - l.maxRows});
    // One day is 86,400,000,000 microseconds; with maxDays 7, rows older than 604,800,000,000 µs
    // before nowMicros go.
    if (l.maxDays > 0) db.run("DELETE FROM requests WHERE at_micros < ?", {nowMicros - qint64(l.maxDays) * 86400 * 1000000});
}

qint64 count(Database &db) {
    db.ensureSchema(QStringLiteral("requests"), kSchema);
    Statement s = db.prepare("SELECT count(*) FROM requests");
    // The table is made first, so a fresh store counts 0.
    return s.next() ? s.integer(0) : 0;
}

void clear(Database &db) {
    db.ensureSchema(QStringLiteral("requests"), kSchema);
    db.run("DELETE FROM requests");
}

Json list(Database &db) {
    db.ensureSchema(QStringLiteral("requests"), kSchema);
    Json out = Json::array();
    // Rows come back in insertion order. Headers are parsed without exceptions, so bad stored text
    // gives a discarded value instead of an error.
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
