/*
 * Keeps Firestore-style documents in SQLite: a documents table holds each path's fields as JSON
 * text. Two per-field side tables are rewritten by every put and cleared by every delete: order
 * keys for ordered and equality queries, and small field texts for projections. Together they let
 * readers avoid parsing whole documents. A write_log numbered by an AUTOINCREMENT sequence records
 * who wrote which path, so one connection can learn what others changed. Every public function
 * first calls schema(), which creates the tables and fills the side tables once for older folders;
 * readers given AsText may keep the stored text, which appendJsonText splices into responses.
 */
#include "sandbox/firestore/document_store.h"

#include "sandbox/firestore/values.h"
#include "sandbox/server/services.h"
#include "sandbox/store/database.h"

#include <stdexcept>

namespace sandbox::firestore {

namespace {

// Each top-level field's order key (values.h; NULL for a value without
// one), kept with every write, so that a query ordered by one field walks an
// index instead of reading and sorting the whole collection.
void keepOrderKeys(Services &s, const QString &path, const QString &parent, const QString &collectionId,
                   const QString &docId, const Json &fields) {
    // Old rows go first, so a field removed by this write leaves no stale key behind.
    s.db().run("DELETE FROM order_keys WHERE path = ?", {path});
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const std::optional<QByteArray> key = orderKey(it.value());
        // Every top-level field gets a row, even one with no order key, so visitInFieldOrder can
        // find NULL keys and refuse to walk that field.
        s.db().run("INSERT INTO order_keys(path, field, parent, collection_id, doc_id, key) VALUES(?, ?, ?, ?, ?, ?)",
                   {path, QString::fromStdString(it.key()), parent, collectionId, docId, key ? QVariant(*key) : QVariant()});
    }
}

// Each top-level field's text, when it is small, kept with every write, so
// that a query asking for a few fields of large documents (pictures beside
// ids) reads those fields only. A large field's row holds NULL: read from
// the document itself.
constexpr qsizetype kSmallFieldBytes = 512;

void keepFieldTexts(Services &s, const QString &path, const QString &parent, const QString &collectionId,
                    const QString &docId, const Json &fields) {
    // Cleared like the order keys, so a field dropped from the document loses its text row.
    s.db().run("DELETE FROM field_texts WHERE path = ?", {path});
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const std::string text = it.value().dump();
        // The threshold is on the dumped JSON length, so a 600-byte string value stores NULL here
        // and projections that ask for it go through the document's own text.
        s.db().run("INSERT INTO field_texts(path, field, parent, collection_id, doc_id, value) VALUES(?, ?, ?, ?, ?, ?)",
                   {path, QString::fromStdString(it.key()), parent, collectionId, docId,
                    qsizetype(text.size()) <= kSmallFieldBytes ? QVariant(QString::fromStdString(text)) : QVariant()});
    }
}

Json parseFieldsText(const QByteArray &text) {
    // Parsed without exceptions, so a malformed stored text yields a discarded value that the next
    // line turns into an empty object.
    Json fields = Json::parse(text.cbegin(), text.cend(), nullptr, false);
    if (!fields.is_object()) fields = Json::object();
    return fields;
}

// A row of path, fields, create_micros, update_micros and, from a reader
// asked for text with fields to parse, those fields as one object.
StoredDocument readRow(const Statement &q, const std::optional<AsText> &asText = {}) {
    StoredDocument d;
    d.path = q.text(0);
    // The stored bytes as they are: through a QString, each document's text
    // would be converted to UTF-16 and back before it is parsed.
    const QByteArray text = q.blob(1);
    // Only text that looks like one object is kept raw; anything else is parsed, which gives an
    // empty object for bad text.
    if (asText && text.startsWith('{') && text.endsWith('}')) {
        d.text = text;
        // With names to parse, column 4 is the kNamedFields object, so d.fields holds just those
        // fields while d.text keeps the whole document.
        if (!asText->parsed.isEmpty()) d.fields = parseFieldsText(q.blob(4));
    } else {
        d.fields = parseFieldsText(text);
    }
    d.createMicros = q.integer(2);
    d.updateMicros = q.integer(3);
    return d;
}

// The named top-level fields of documents d as one object: from their kept
// texts, or, for a document with a large one among them, out of the stored
// text by SQLite, still far quicker than parsing whole documents here. The
// names travel as one bound JSON array (?1).
const QByteArray kNamedFields =
    "CASE WHEN EXISTS (SELECT 1 FROM field_texts f WHERE f.path = d.path AND f.value IS NULL"
    "                  AND f.field IN (SELECT value FROM json_each(?1)))"
    " THEN (SELECT json_group_object(j.key, json(j.value)) FROM json_each(d.fields) j"
    "       WHERE j.key IN (SELECT value FROM json_each(?1)))"
    " ELSE (SELECT json_group_object(f.field, json(f.value)) FROM field_texts f"
    "       WHERE f.path = d.path AND f.field IN (SELECT value FROM json_each(?1))) END";

bool parsesSome(const std::optional<AsText> &asText) { return asText && !asText->parsed.isEmpty(); }

// What a reader of documents d selects; its own bound values start at the
// number this returns.
QByteArray selectedColumns(const std::optional<AsText> &asText, int *firstBound) {
    *firstBound = parsesSome(asText) ? 2 : 1;
    // The named-fields column uses ?1, so SQLite numbers the following plain ? parameters from 2;
    // firstBound tells callers where their own values start.
    return parsesSome(asText) ? "d.path, d.fields, d.create_micros, d.update_micros, " + kNamedFields
                              : QByteArray("d.path, d.fields, d.create_micros, d.update_micros");
}

void bindNames(Statement &q, int index, const QStringList &names) {
    Json list = Json::array();
    for (const QString &name : names) list.push_back(name.toStdString());
    // The list is bound as JSON text so that json_each(?1) in kNamedFields can expand it inside
    // the query.
    q.bind(index, QString::fromStdString(list.dump()));
}

void bindParsed(Statement &q, const std::optional<AsText> &asText) {
    // Index 1 matches the ?1 used by kNamedFields; without parsed names nothing is bound and
    // callers start at 1.
    if (parsesSome(asText)) bindNames(q, 1, asText->parsed);
}

// A folder written before a per-document table was kept fills it once, every
// document through keep, and marks it done under metaKey.
template <class Keep>
void fillOnce(Services &s, const QString &metaKey, Keep keep) {
    // The meta flag makes the fill run once per folder, even if schema() asks for it again.
    if (s.db().meta(metaKey) == QLatin1String("1")) return;
    // Under the write lock, so that no other connection writes in between.
    std::optional<DbTransaction> tx;
    // A caller already inside a transaction keeps it; only a standalone fill opens and commits its
    // own.
    if (!s.db().inTransaction()) tx.emplace(s.db());
    Statement q = s.db().prepare("SELECT path, fields, create_micros, update_micros, parent, collection_id, doc_id FROM documents");
    while (q.next()) {
        // Read without AsText, so fields are always parsed here and the keep function sees a JSON
        // object.
        const StoredDocument d = readRow(q);
        keep(s, d.path, q.text(4), q.text(5), q.text(6), d.fields);
    }
    // Marked inside the same transaction as the rows, so the flag and the filled table are
    // committed together.
    s.db().setMeta(metaKey, QStringLiteral("1"));
    if (tx) tx->commit();
}

void addMissingOrderKeys(Services &s) { fillOnce(s, QStringLiteral("order_keys"), keepOrderKeys); }

void addMissingFieldTexts(Services &s) { fillOnce(s, QStringLiteral("field_texts"), keepFieldTexts); }

void schema(Services &s) {
    // Runs at the top of every public function below, so callers need no separate setup step.
    s.db().ensureSchema(QStringLiteral("documents"),
                        "CREATE TABLE IF NOT EXISTS documents ("
                        " path TEXT PRIMARY KEY, parent TEXT NOT NULL, collection_id TEXT NOT NULL,"
                        " doc_id TEXT NOT NULL, fields TEXT NOT NULL, create_micros INTEGER NOT NULL,"
                        " update_micros INTEGER NOT NULL);"
                        // Covering: a listing reads no document row it does not need.
                        "CREATE INDEX IF NOT EXISTS documents_listed"
                        " ON documents(parent, collection_id, doc_id, path, create_micros, update_micros);"
                        "DROP INDEX IF EXISTS documents_by_collection;"
                        "CREATE INDEX IF NOT EXISTS documents_by_group ON documents(collection_id)");
    // The fill runs only when ensureSchema reports true for this table; fillOnce's flag still
    // prevents a second fill.
    if (s.db().ensureSchema(QStringLiteral("order_keys"),
                            "CREATE TABLE IF NOT EXISTS order_keys ("
                            " path TEXT NOT NULL, field TEXT NOT NULL, parent TEXT NOT NULL, collection_id TEXT NOT NULL,"
                            " doc_id TEXT NOT NULL, key BLOB, PRIMARY KEY(path, field)) WITHOUT ROWID;"
                            "CREATE INDEX IF NOT EXISTS order_keys_in_order ON order_keys(parent, collection_id, field, key, doc_id)"))
        addMissingOrderKeys(s);
    if (s.db().ensureSchema(QStringLiteral("field_texts"),
                            "CREATE TABLE IF NOT EXISTS field_texts ("
                            " path TEXT NOT NULL, field TEXT NOT NULL, parent TEXT NOT NULL, collection_id TEXT NOT NULL,"
                            " doc_id TEXT NOT NULL, value TEXT, PRIMARY KEY(path, field)) WITHOUT ROWID"))
        addMissingFieldTexts(s);
    // AUTOINCREMENT makes SQLite keep the highest seq in sqlite_sequence and never reuse a number,
    // which lastLoggedWrite and othersWritesSince rely on.
    s.db().ensureSchema(QStringLiteral("write_log"),
                        "CREATE TABLE IF NOT EXISTS write_log ("
                        " seq INTEGER PRIMARY KEY AUTOINCREMENT, writer TEXT NOT NULL, path TEXT NOT NULL)");
}

// Enough for a server that looks every 100 ms to miss nothing under any
// load the sandbox serves; one that falls further behind reads every target again.
constexpr qint64 kLoggedWrites = 4096;

} // namespace

QString documentsRoot(Services &s) {
    return QStringLiteral("projects/%1/databases/(default)/documents").arg(s.projectId());
}

QString fullName(Services &s, const QString &path) { return documentsRoot(s) + QLatin1Char('/') + path; }

void checkDocumentPath(const QStringList &segments, const QString &forMessage) {
    // An even count is required because paths alternate collection and id, e.g. "users/u1" has 2
    // segments and passes, while "users" has 1 and is rejected.
    if (segments.isEmpty() || segments.size() % 2 != 0)
        invalid(QStringLiteral("Document name \"%1\" has %2 path segment(s), expected an even number.")
                    .arg(forMessage).arg(segments.size()));
    for (const QString &seg : segments) {
        // Reserved names are rejected only above four characters: "__a__" (5) fails, "____" (4)
        // passes. The byte limit counts UTF-8, not QChars.
        if (seg.isEmpty() || seg == QLatin1String(".") || seg == QLatin1String("..") || seg.contains(QLatin1Char('/')) ||
            (seg.size() > 4 && seg.startsWith(QLatin1String("__")) && seg.endsWith(QLatin1String("__"))) ||
            seg.toUtf8().size() > 1500)
            invalid(QStringLiteral("Document name \"%1\" is not valid.").arg(forMessage));
    }
}

QString pathFromName(Services &s, const QString &name) {
    const QString root = documentsRoot(s) + QLatin1Char('/');
    if (!name.startsWith(root)) {
        // A name in another project is refused with 403; a name in this project but under another
        // database or prefix gets the invalid-argument error below.
        if (name.startsWith(QLatin1String("projects/")) && !name.startsWith(QStringLiteral("projects/%1/").arg(s.projectId())))
            fail(403, "PERMISSION_DENIED", QStringLiteral("Permission denied on resource \"%1\".").arg(name));
        invalid(QStringLiteral("Document name \"%1\" lacks \"%2\".").arg(name, root));
    }
    // The returned path is relative to the documents root, e.g. "companies/c1" for
    // "<root>/companies/c1".
    const QString path = name.mid(root.size());
    checkDocumentPath(path.split(QLatin1Char('/')), name);
    return path;
}

std::optional<StoredDocument> getDocument(Services &s, const QString &path, const std::optional<AsText> &asText) {
    schema(s);
    int at = 1;
    // With parsed names the path is bound at 2, after the names at ?1.
    const QByteArray sql = "SELECT " + selectedColumns(asText, &at) + " FROM documents d WHERE d.path = ?";
    Statement q = s.db().prepare(sql.constData());
    bindParsed(q, asText);
    q.bind(at, path);
    if (!q.next()) return std::nullopt;
    return readRow(q, asText);
}

std::optional<qint64> documentCreateMicros(Services &s, const QString &path) {
    schema(s);
    Statement q = s.db().prepare("SELECT create_micros FROM documents WHERE path = ?");
    q.bind(1, path);
    if (!q.next()) return std::nullopt;
    return q.integer(0);
}

StoredDocument putDocument(Services &s, const QString &path, const Json &fields, qint64 writeMicros) {
    schema(s);
    const qint64 size = documentSize(path, fields);
    // The size is checked before anything is written, so an oversized document leaves the stored
    // one and its side tables unchanged.
    if (size > kMaxDocumentBytes)
        invalid(QStringLiteral("Document '%1' cannot be written because its size (%2 bytes) exceeds the maximum allowed size of %3 bytes.")
                    .arg(fullName(s, path)).arg(size).arg(kMaxDocumentBytes));
    // Example: "companies/c1/warehouses/w1" gives docId "w1", collectionId "warehouses", parent
    // "companies/c1"; a top-level "companies/c1" has slash2 = -1, so collectionId "companies" and
    // an empty parent.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString docId = path.mid(slash + 1);
    const QString collectionPath = path.left(slash);
    const qsizetype slash2 = collectionPath.lastIndexOf(QLatin1Char('/'));
    const QString collectionId = collectionPath.mid(slash2 + 1);
    const QString parent = slash2 < 0 ? QString() : collectionPath.left(slash2);
    StoredDocument d;
    d.path = path;
    d.fields = fields;
    d.updateMicros = writeMicros;
    // An existing document keeps its creation time; a new one is created at writeMicros.
    d.createMicros = documentCreateMicros(s, path).value_or(writeMicros);
    // The conflict branch updates only fields and update_micros, so create_micros and the location
    // columns keep their first values.
    s.db().run("INSERT INTO documents(path, parent, collection_id, doc_id, fields, create_micros, update_micros)"
               " VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(path) DO UPDATE SET fields = excluded.fields,"
               " update_micros = excluded.update_micros",
               {path, parent, collectionId, docId, QString::fromStdString(fields.dump()), d.createMicros, d.updateMicros});
    keepOrderKeys(s, path, parent, collectionId, docId, fields);
    keepFieldTexts(s, path, parent, collectionId, docId, fields);
    // The side tables and the log are written after the document row, so listeners notified next
    // see the new state.
    logWrite(s, path);
    // Listeners get the stored copy through a shared pointer to const.
    s.documentChanged(path, std::make_shared<const StoredDocument>(d));
    return d;
}

bool deleteDocument(Services &s, const QString &path) {
    schema(s);
    s.db().run("DELETE FROM documents WHERE path = ?", {path});
    // changes() is read right after the documents delete, before the side-table deletes replace
    // its count.
    const bool deleted = s.db().changes() > 0;
    s.db().run("DELETE FROM order_keys WHERE path = ?", {path});
    s.db().run("DELETE FROM field_texts WHERE path = ?", {path});
    // Deleting a missing path still clears any side rows but logs and notifies nothing.
    if (deleted) {
        logWrite(s, path);
        s.documentChanged(path);
    }
    return deleted;
}

void logWrite(Services &s, const QString &path) {
    schema(s);
    s.db().run("INSERT INTO write_log(writer, path) VALUES(?, ?)", {s.writer(), path});
    const qint64 seq = s.db().lastInsertId();
    // Pruning runs only on every 512th write and keeps the last 4096 numbers, e.g. at seq 8192
    // rows up to 4096 go; the log then grows to 4607 rows before the next prune at 8704.
    if (seq % 512 == 0) s.db().run("DELETE FROM write_log WHERE seq <= ?", {seq - kLoggedWrites});
}

qint64 lastLoggedWrite(Services &s) {
    schema(s);
    // The sequence, not the rows: a reset empties the log but numbers go on.
    Statement q = s.db().prepare("SELECT seq FROM sqlite_sequence WHERE name = 'write_log'");
    // 0 when nothing has ever been logged.
    return q.next() ? q.integer(0) : 0;
}

// Advances *after past every row it reads, including this writer's own, and returns only other
// writers' paths. A leading empty string marks writes lost to pruning.
QStringList othersWritesSince(Services &s, qint64 *after) {
    schema(s);
    QStringList paths;
    Statement q = s.db().prepare("SELECT seq, writer, path FROM write_log WHERE seq > ? ORDER BY seq");
    q.bind(1, *after);
    bool first = true;
    while (q.next()) {
        // A first row past the next number: the ones between are gone.
        if (first && q.integer(0) != *after + 1) paths.append(QString());
        first = false;
        *after = q.integer(0);
        if (q.text(1) != s.writer()) paths.append(q.text(2));
    }
    return paths;
}

std::vector<StoredDocument> listCollection(Services &s, const QString &parent, const QString &collectionId,
                                           const QString &afterId, int limit, const std::optional<AsText> &asText) {
    schema(s);
    std::vector<StoredDocument> out;
    int at = 1;
    const QByteArray sql = "SELECT " + selectedColumns(asText, &at) +
                           " FROM documents d WHERE d.parent = ? AND d.collection_id = ? AND d.doc_id > ? ORDER BY d.doc_id LIMIT ?";
    Statement q = s.db().prepare(sql.constData());
    bindParsed(q, asText);
    // The values bind in the order the placeholders appear, starting at the index selectedColumns
    // gave.
    for (const QVariant &v : {QVariant(parent), QVariant(collectionId), QVariant(afterId), QVariant(limit)}) q.bind(at++, v);
    while (q.next()) out.push_back(readRow(q, asText));
    return out;
}

std::vector<StoredDocument> findInCollection(Services &s, const QString &parent, const QString &collectionId,
                                             const std::optional<FieldKey> &equal, const std::optional<QStringList> &only,
                                             const std::optional<AsText> &asText) {
    // With neither an equality nor a projection this is a plain listing; limit -1 means no upper
    // bound in SQLite.
    if (!equal && !only) return listCollection(s, parent, collectionId, {}, -1, asText);
    schema(s);
    static const QByteArray kByKey = " FROM order_keys k JOIN documents d"
                                     " ON d.parent = k.parent AND d.collection_id = k.collection_id AND d.doc_id = k.doc_id"
                                     " WHERE k.parent = ? AND k.collection_id = ? AND k.field = ? AND k.key = ?"
                                     " ORDER BY k.doc_id";
    static const QByteArray kAll = " FROM documents d WHERE d.parent = ? AND d.collection_id = ? ORDER BY d.doc_id";
    // Asked for some fields only, the asked fields make the document.
    const std::optional<AsText> text = only ? std::nullopt : asText;
    int i = 1;
    // In a projection the named-fields object takes column 1, so readRow parses it as the
    // document's fields.
    const QByteArray columns = only ? "d.path, " + kNamedFields + ", d.create_micros, d.update_micros"
                                    : selectedColumns(text, &i);
    const QByteArray sql = "SELECT " + columns + (equal ? kByKey : kAll);
    Statement q = s.db().prepare(sql.constData());
    if (only) {
        // A projection binds its names at ?1, so parent and collection start at 2; selectedColumns
        // is not used then.
        bindNames(q, 1, *only);
        i = 2;
    }
    // Binds nothing when a projection cleared text; otherwise it fills ?1 for parsed names.
    bindParsed(q, text);
    q.bind(i++, parent);
    q.bind(i++, collectionId);
    if (equal) {
        q.bind(i++, equal->field);
        // The equality matches stored order keys byte for byte, so the caller passes the key of
        // the wanted value, not the value.
        q.bind(i++, equal->key);
    }
    std::vector<StoredDocument> out;
    while (q.next()) out.push_back(readRow(q, text));
    return out;
}

bool visitInFieldOrder(Services &s, const QString &parent, const QString &collectionId, const QString &field,
                       bool descending, const std::function<bool(StoredDocument &&)> &take,
                       const std::optional<AsText> &asText) {
    schema(s);
    {
        // A single document whose field has no order key makes the index order incomplete, so the
        // walk is refused.
        Statement unordered = s.db().prepare("SELECT 1 FROM order_keys"
                                             " WHERE parent = ? AND collection_id = ? AND field = ? AND key IS NULL LIMIT 1");
        unordered.bindAll({parent, collectionId, field});
        // False tells the caller that nothing was visited and another way of ordering is needed.
        if (unordered.next()) return false;
    }
    int at = 1;
    // Two fixed orders: the direction cannot be a bound value.
    const QByteArray sql = "SELECT " + selectedColumns(asText, &at) +
                           " FROM order_keys k JOIN documents d ON d.path = k.path"
                           " WHERE k.parent = ? AND k.collection_id = ? AND k.field = ?" +
                           (descending ? " ORDER BY k.key DESC, k.doc_id DESC" : " ORDER BY k.key, k.doc_id");
    Statement q = s.db().prepare(sql.constData());
    bindParsed(q, asText);
    for (const QVariant &v : {QVariant(parent), QVariant(collectionId), QVariant(field)}) q.bind(at++, v);
    while (q.next())
        if (!take(readRow(q, asText))) break;
    return true;
}

// Finds documents of a collection id at any depth under parent; an empty parent searches the whole
// database.
std::vector<StoredDocument> listDescendants(Services &s, const QString &parent, const QString &collectionId) {
    schema(s);
    std::vector<StoredDocument> out;
    // A prefix test with substr: LIKE would treat '%' and '_' in ids as wildcards.
    const QString prefix = parent.isEmpty() ? QString() : parent + QLatin1Char('/');
    // The prefix ends with '/', so "companies/c1/" matches "companies/c1/warehouses/w1" but not
    // "companies/c10/...".
    Statement q = s.db().prepare("SELECT path, fields, create_micros, update_micros FROM documents"
                                 " WHERE collection_id = ? AND (? = '' OR substr(path, 1, length(?)) = ?) ORDER BY path");
    q.bindAll({collectionId, prefix, prefix, prefix});
    while (q.next()) out.push_back(readRow(q));
    return out;
}

// Lists ids under a collection that have documents below them but no document of their own.
QStringList missingDocumentIds(Services &s, const QString &collectionPath) {
    schema(s);
    const QString prefix = collectionPath + QLatin1Char('/');
    Statement q = s.db().prepare("SELECT path FROM documents WHERE substr(path, 1, length(?)) = ? ORDER BY path");
    q.bindAll({prefix, prefix});
    QStringList existing, withChildren;
    while (q.next()) {
        const QString rest = q.text(0).mid(prefix.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        // Paths under one id share a prefix and sort together, so comparing with the last entry is
        // enough to list each such id once.
        if (slash < 0) existing.append(rest);
        else if (withChildren.isEmpty() || withChildren.last() != rest.left(slash)) withChildren.append(rest.left(slash));
    }
    QStringList out;
    for (const QString &id : withChildren)
        if (!existing.contains(id) && !out.contains(id)) out.append(id);
    return out;
}

// Stored text is parsed only here, on demand, for documents read with AsText.
Json allFields(const StoredDocument &doc) { return doc.text.isEmpty() ? doc.fields : parseFieldsText(doc.text); }

Json toJson(Services &s, const StoredDocument &doc, const QList<QStringList> &mask) {
    Json out;
    out["name"] = fullName(s, doc.path).toStdString();
    // Empty fields are left out of the result, as a document without fields has no "fields"
    // member.
    const Json fields = mask.isEmpty() ? allFields(doc) : maskFields(allFields(doc), mask);
    if (!fields.empty()) out["fields"] = fields;
    out["createTime"] = formatTimestamp(doc.createMicros).toStdString();
    out["updateTime"] = formatTimestamp(doc.updateMicros).toStdString();
    return out;
}

// Appends one document's JSON to out; when the raw text is usable it is copied in without being
// parsed and dumped again.
void appendJsonText(std::string &out, Services &s, const StoredDocument &doc, const QList<QStringList> &mask) {
    // What toJson would hold, in its order: the fields are left out when empty.
    if (doc.text.isEmpty() || !mask.isEmpty() || doc.text == "{}") {
        out += toJson(s, doc, mask).dump();
        return;
    }
    out += "{\"name\":";
    // The name goes through Json so any quotes or backslashes in the path come out escaped.
    out += Json(fullName(s, doc.path).toStdString()).dump();
    out += ",\"fields\":";
    // The stored text is copied verbatim as the fields object.
    out.append(doc.text.constData(), size_t(doc.text.size()));
    out += ",\"createTime\":\"";
    out += formatTimestamp(doc.createMicros).toStdString();
    out += "\",\"updateTime\":\"";
    out += formatTimestamp(doc.updateMicros).toStdString();
    out += "\"}";
}

Json plainToFields(const Json &data, const std::string &where) {
    if (!data.is_object()) throw std::runtime_error(where + ": \"data\" is not an object");
    Json out = Json::object();
    // Each plain value goes through plainToValue, giving the typed field form putDocument stores.
    for (auto it = data.begin(); it != data.end(); ++it) out[it.key()] = plainToValue(it.value());
    return out;
}

// Seeding uses the same path checks, normalizing and write path as requests, so seeded documents
// get side rows and log entries too.
void seedDocument(Services &services, const QString &path, const Json &fields, const std::string &where) {
    try {
        checkDocumentPath(path.split(QLatin1Char('/')), path);
        putDocument(services, path, normalizeFields(fields, QStringLiteral("fields")), services.nextWriteMicros());
    } catch (const HttpError &e) {
        // A request error becomes a runtime_error that names where it came from and carries the
        // response body.
        throw std::runtime_error(where + ": " + e.response.body.toStdString());
    }
}

} // namespace sandbox::firestore
