/*
 * Applies the writes of a commit to stored documents and keeps the service's transactions in a
 * database table. applyWrite checks a write's keys and then its currentDocument precondition,
 * through checkPrecondition, against the document as read. It builds the new fields from the
 * update body (whole or masked) or from the stored document, runs each field transform over them
 * in order, and stores the result only when it differs. The transactions namespace keeps one row
 * per open transaction: begin inserts it and recordRead notes the update time of each document's
 * first read. finishForCommit or rollback deletes the row, and finishForCommit aborts when any
 * read document has changed since.
 */
#include "sandbox/firestore/writes.h"

#include "sandbox/firestore/values.h"
#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"
#include "sandbox/store/database.h"

#include <cmath>
#include <limits>

namespace sandbox::firestore {

// A null precondition means no check. When both keys are present they are checked in turn, exists
// first.
void checkPrecondition(Services &s, const QString &path, const std::optional<StoredDocument> &current,
                       const Json &pre) {
    if (pre.is_null()) return;
    if (!pre.is_object()) invalid(QStringLiteral("currentDocument must be an object."));
    const QString name = fullName(s, path);
    if (pre.contains("exists")) {
        const Json &e = pre["exists"];
        // exists accepts a JSON boolean or the strings "true" and "false"; anything else calls
        // invalid, and the false after it only gives the expression its type.
        const bool exists = e.is_boolean() ? e.get<bool>() : (e == "true" ? true : e == "false" ? false : (invalid(QStringLiteral("Invalid value at 'current_document.exists' (TYPE_BOOL)")), false));
        // exists true with no stored document answers 404; exists false with a stored document
        // answers 409.
        if (exists && !current) fail(404, "NOT_FOUND", QStringLiteral("No document to update: ") + name);
        if (!exists && current) fail(409, "ALREADY_EXISTS", QStringLiteral("Document already exists: ") + name);
    }
    if (pre.contains("updateTime")) {
        qint64 micros = 0;
        if (!pre["updateTime"].is_string() || !parseTimestamp(QString::fromStdString(pre["updateTime"].get<std::string>()), &micros))
            invalid(QStringLiteral("Invalid value at 'current_document.update_time' (type.googleapis.com/google.protobuf.Timestamp)"));
        // An updateTime precondition on an absent document fails as NOT_FOUND before the
        // comparison below, which reads through current.
        if (!current) fail(404, "NOT_FOUND", QStringLiteral("No document to update: ") + name);
        // Versions must match to the microsecond: stored 1700 against required 1701 fails with
        // FAILED_PRECONDITION, naming both numbers.
        if (current->updateMicros != micros)
            fail(400, "FAILED_PRECONDITION",
                 QStringLiteral("the stored version (%1) does not match the required base version (%2)")
                     .arg(current->updateMicros).arg(micros));
    }
}

namespace {

// Equal maps whatever the order of their keys (values are normalized already).
bool sameFields(const Json &a, const Json &b) {
    // nlohmann::json keeps object keys in a sorted std::map, so parsing both dumps makes
    // {"a":1,"b":2} and {"b":2,"a":1} compare equal whatever the key order held in Json.
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

// Two integers add as integers; a double on either side turns both operands into doubles. Integers
// are held as decimal strings, hence stoll and to_string.
Json numberAdd(const Json &current, const Json &operand) {
    if (current.contains("integerValue") && operand.contains("integerValue")) {
        const qint64 a = std::stoll(current["integerValue"].get<std::string>());
        const qint64 b = std::stoll(operand["integerValue"].get<std::string>());
        // On overflow the sign of b picks the bound: max + 1 gives max, and min + (-1) gives min.
        qint64 r = 0;
        // Saturates on overflow, as the service does.
        if (__builtin_add_overflow(a, b, &r)) r = b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        return {{"integerValue", std::to_string(r)}};
    }
    const auto toD = [](const Json &v) {
        if (v.contains("integerValue")) return double(std::stoll(v["integerValue"].get<std::string>()));
        const Json &d = v["doubleValue"];
        // Non-finite doubles are held as the strings "NaN", "Infinity" or, by elimination,
        // "-Infinity".
        return d.is_number() ? d.get<double>() : (d == "NaN" ? std::nan("") : d == "Infinity" ? INFINITY : -INFINITY);
    };
    // The double sum goes back through normalizeValue so that it leaves in the stored form, like
    // every value held in fields.
    return normalizeValue(Json{{"doubleValue", toD(current) + toD(operand)}}, QStringLiteral("increment"));
}

// Applies one FieldTransform; returns its transform result.
Json applyTransform(Json &fields, const Json &t, qint64 commitMicros, const QString &where) {
    if (!t.is_object() || !t.contains("fieldPath") || !t["fieldPath"].is_string())
        invalid(QStringLiteral("Invalid value at '%1': a field transform needs fieldPath.").arg(where));
    const QStringList path = parseFieldPath(QString::fromStdString(t["fieldPath"].get<std::string>()));
    // The object must hold fieldPath plus exactly one other key, hence size 2; the loop below
    // finds that key wherever it stands.
    if (t.size() != 2) invalid(QStringLiteral("Invalid value at '%1': a field transform holds exactly one transform.").arg(where));
    std::string kind;
    for (auto it = t.begin(); it != t.end(); ++it)
        if (it.key() != "fieldPath") kind = it.key();
    const Json &arg = t[kind];
    // current is read from fields as earlier transforms of this write left them, so later
    // transforms see earlier ones.
    const Json *current = findField(fields, path);
    const QString at = where + QLatin1Char('.') + QString::fromStdString(kind);
    Json result;
    if (kind == "setToServerValue") {
        // The server value is accepted as its enum name or as its number 1.
        const bool requestTime = arg == "REQUEST_TIME" || arg == 1;
        if (!requestTime) invalid(QStringLiteral("Invalid value at '%1' (type.googleapis.com/google.firestore.v1.DocumentTransform.FieldTransform.ServerValue)").arg(at));
        // The value is commitMicros, so every REQUEST_TIME transform applied with the same
        // commitMicros gets the same timestamp.
        result = {{"timestampValue", formatTimestamp(commitMicros).toStdString()}};
        setField(fields, path, result);
    } else if (kind == "increment" || kind == "maximum" || kind == "minimum") {
        const Json operand = normalizeValue(arg, at);
        if (!isNumber(operand)) invalid(QStringLiteral("Invalid value at '%1': the operand must be a number.").arg(at));
        // A missing or non-numeric field is replaced by the operand itself: increment 5 on a
        // string field gives 5.
        if (!current || !isNumber(*current)) result = operand;
        else if (kind == "increment") result = numberAdd(*current, operand);
        else {
            const int c = compareValues(operand, *current);
            // maximum takes the operand only when c > 0 and minimum only when c < 0, so on a tie
            // the current value stays.
            result = (kind == "maximum" ? c > 0 : c < 0) ? operand : *current;
        }
        setField(fields, path, result);
    } else if (kind == "appendMissingElements" || kind == "removeAllFromArray") {
        // Wrapping the argument as an arrayValue lets normalizeValue check and normalize the whole
        // element list in one call.
        const Json operand = normalizeValue(Json{{"arrayValue", arg}}, at);
        // A field that is absent or not an array starts from an empty list, so appending replaces
        // it.
        Json values = current && current->contains("arrayValue") ? (*current)["arrayValue"].value("values", Json::array())
                                                                 : Json::array();
        const Json ops = operand["arrayValue"].value("values", Json::array());
        if (kind == "appendMissingElements") {
            for (const Json &v : ops) {
                bool present = false;
                // Existing duplicates in the field stay, and each operand element is added at most
                // once: [1] append [1,2,2] gives [1,2].
                for (const Json &e : values) present = present || compareValues(e, v) == 0;
                if (!present) values.push_back(v);
            }
        } else {
            Json kept = Json::array();
            for (const Json &e : values) {
                bool drop = false;
                // Every element equal to any operand is dropped, repeated ones included: [1,2,1]
                // remove [1] gives [2].
                for (const Json &v : ops) drop = drop || compareValues(e, v) == 0;
                if (!drop) kept.push_back(e);
            }
            values = kept;
        }
        // An empty result is stored as an arrayValue with no values key.
        setField(fields, path, Json{{"arrayValue", values.empty() ? Json::object() : Json{{"values", values}}}});
        result = {{"nullValue", nullptr}};
    } else {
        // Never a silent success for a transform this service does not know.
        invalid(QStringLiteral("Invalid JSON payload received. Unknown name \"%1\" at '%2': Cannot find field.")
                    .arg(QString::fromStdString(kind), where));
    }
    return result;
}

} // namespace

Json applyWrite(Services &s, const Json &w, qint64 commitMicros, const QString &where) {
    if (!w.is_object()) invalid(QStringLiteral("Invalid value at '%1': a write is an object.").arg(where));
    // Any unknown top-level key is refused before anything is read or written.
    for (auto it = w.begin(); it != w.end(); ++it) {
        static const QStringList known = {"update", "delete", "transform", "updateMask", "updateTransforms", "currentDocument"};
        if (!known.contains(QString::fromStdString(it.key())))
            invalid(QStringLiteral("Invalid JSON payload received. Unknown name \"%1\" at '%2': Cannot find field.")
                        .arg(QString::fromStdString(it.key()), where));
    }
    // Exactly one of update, delete or transform must be present; none or two both fail.
    const int kinds = int(w.contains("update")) + int(w.contains("delete")) + int(w.contains("transform"));
    if (kinds != 1) invalid(QStringLiteral("Invalid value at '%1': a write holds one of update, delete or transform.").arg(where));
    const Json pre = w.value("currentDocument", Json());

    if (w.contains("delete")) {
        if (!w["delete"].is_string()) invalid(QStringLiteral("Invalid value at '%1.delete' (TYPE_STRING)").arg(where));
        const QString path = pathFromName(s, QString::fromStdString(w["delete"].get<std::string>()));
        // The precondition is checked against the document as read now, before deleting. A delete
        // with no precondition returns an empty result even when nothing was stored.
        checkPrecondition(s, path, getDocument(s, path), pre);
        deleteDocument(s, path);
        return Json::object();
    }

    QString path;
    Json fields;
    std::optional<StoredDocument> current;
    Json transforms = Json::array();
    if (w.contains("update")) {
        const Json &doc = w["update"];
        if (!doc.is_object() || !doc.contains("name") || !doc["name"].is_string())
            invalid(QStringLiteral("Invalid value at '%1.update': the document needs a name.").arg(where));
        path = pathFromName(s, QString::fromStdString(doc["name"].get<std::string>()));
        current = getDocument(s, path);
        checkPrecondition(s, path, current, pre);
        // The body is normalized even under a mask, so a malformed value outside the masked paths
        // still fails the write.
        const Json given = normalizeFields(doc.value("fields", Json::object()), where + QStringLiteral(".update.fields"));
        if (w.contains("updateMask") && !w["updateMask"].is_null()) {
            // Masked paths are taken from the body, or deleted when the body lacks them.
            fields = current ? current->fields : Json::object();
            // With mask [a, b] and body {a:1}, a is set and b is deleted, while other stored
            // fields stay.
            for (const Json &p : w["updateMask"].value("fieldPaths", Json::array())) {
                if (!p.is_string()) invalid(QStringLiteral("Invalid value at '%1.update_mask.field_paths'").arg(where));
                const QStringList fp = parseFieldPath(QString::fromStdString(p.get<std::string>()));
                if (const Json *v = findField(given, fp)) setField(fields, fp, *v);
                else removeField(fields, fp);
            }
        } else {
            // Without a mask the body replaces the whole document.
            fields = given;
        }
        // updateTransforms run after the update, over its resulting fields.
        transforms = w.value("updateTransforms", Json::array());
    } else {
        const Json &t = w["transform"];
        if (!t.is_object() || !t.contains("document") || !t["document"].is_string())
            invalid(QStringLiteral("Invalid value at '%1.transform': it needs a document.").arg(where));
        path = pathFromName(s, QString::fromStdString(t["document"].get<std::string>()));
        current = getDocument(s, path);
        checkPrecondition(s, path, current, pre);
        // A transform-only write starts from the stored fields, or from none when the document is
        // absent.
        fields = current ? current->fields : Json::object();
        transforms = t.value("fieldTransforms", Json::array());
    }
    if (!transforms.is_array()) invalid(QStringLiteral("Invalid value at '%1': transforms are a list.").arg(where));
    Json results = Json::array();
    // The index in the where label names the failing transform in an error; transform writes use
    // the update_transforms label too.
    int i = 0;
    for (const Json &t : transforms)
        results.push_back(applyTransform(fields, t, commitMicros, where + QStringLiteral(".update_transforms[%1]").arg(i++)));
    // A write that changes nothing keeps the document's update time, as the
    // service does; moving it would fail a reader's updateTime precondition for nothing.
    const bool unchanged = current && sameFields(current->fields, fields);
    // unchanged needs a stored document, so creating an empty document still stores it.
    if (!unchanged) putDocument(s, path, fields, commitMicros);
    Json out;
    out["updateTime"] = formatTimestamp(unchanged ? current->updateMicros : commitMicros).toStdString();
    // transformResults appears only when the write had transforms, one result per transform, in
    // order.
    if (!results.empty()) out["transformResults"] = results;
    return out;
}

namespace transactions {

// Called at the top of each entry point so the table exists on first use.
static void schema(Services &s) {
    s.db().ensureSchema(QStringLiteral("firestore_transactions"),
                        "CREATE TABLE IF NOT EXISTS firestore_transactions (id TEXT PRIMARY KEY,"
                        " begin_micros INTEGER NOT NULL, read_only INTEGER NOT NULL, reads TEXT NOT NULL)");
}

static void invalidTransaction() {
    invalid(QStringLiteral("The referenced transaction has expired or is no longer valid."));
}

QString begin(Services &s, bool readOnly) {
    schema(s);
    // 24 random bytes give a 32-character base64 id.
    const QString id = QString::fromLatin1(crypto::randomBytes(24).toBase64());
    // reads starts as an empty object mapping each document path to the update time its first read
    // saw.
    s.db().run("INSERT INTO firestore_transactions(id, begin_micros, read_only, reads) VALUES(?, ?, ?, '{}')",
               {id, s.nowMicros(), readOnly});
    return id;
}

struct Info {
    qint64 beginMicros = 0;
    bool readOnly = false;
    Json reads;
};

// An empty or unknown id throws. reads text that fails to parse becomes a discarded value, which
// recordRead replaces with an empty object.
static Info load(Services &s, const QString &id) {
    schema(s);
    Statement q = s.db().prepare("SELECT begin_micros, read_only, reads FROM firestore_transactions WHERE id = ?");
    q.bind(1, id);
    if (id.isEmpty() || !q.next()) invalidTransaction();
    return {q.integer(0), q.integer(1) != 0, Json::parse(q.text(2).toStdString(), nullptr, false)};
}

void require(Services &s, const QString &id) { load(s, id); }

void recordRead(Services &s, const QString &id, const QString &path, const std::optional<StoredDocument> &doc) {
    // Two reads of one transaction at once must not drop each other's record.
    std::lock_guard gate(s.db().writeGate());
    Info info = load(s, id);
    const std::string key = path.toStdString();
    if (!info.reads.is_object()) info.reads = Json::object();
    if (info.reads.contains(key)) return; // the first read is the one to check
    // An absent document is recorded as 0, so a creation before commit makes finishForCommit
    // abort.
    info.reads[key] = doc ? doc->updateMicros : 0;
    s.db().run("UPDATE firestore_transactions SET reads = ? WHERE id = ?", {QString::fromStdString(info.reads.dump()), id});
}

void finishForCommit(Services &s, const QString &id, bool hasWrites) {
    const Info info = load(s, id);
    // The row goes before any check, so a failed commit also ends the transaction and a retry
    // needs a new one.
    s.db().run("DELETE FROM firestore_transactions WHERE id = ?", {id});
    if (info.readOnly && hasWrites) invalid(QStringLiteral("Cannot modify entities in a read-only transaction."));
    for (auto it = info.reads.begin(); it != info.reads.end(); ++it) {
        const auto now = getDocument(s, QString::fromStdString(it.key()));
        const qint64 seen = it.value().get<qint64>();
        const qint64 current = now ? now->updateMicros : 0;
        // Aborts when the update time has moved since the read, or when the read itself saw a
        // write made after begin: with begin at 100, a read seeing 150 aborts even if it is still
        // 150 at commit.
        if (current != seen || seen > info.beginMicros)
            fail(409, "ABORTED", QStringLiteral("Too much contention on these documents. Please try again."));
    }
}

// load runs first so an unknown id throws instead of silently succeeding.
void rollback(Services &s, const QString &id) {
    load(s, id);
    s.db().run("DELETE FROM firestore_transactions WHERE id = ?", {id});
}

} // namespace transactions

} // namespace sandbox::firestore
