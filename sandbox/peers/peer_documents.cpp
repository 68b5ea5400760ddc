/*
 * Helpers the peer actions share for reading and writing stored documents in the Firestore wire
 * form. The wire builders wrap plain values in their typed keys, and the readers unwrap them by
 * dotted path, falling back when a field is absent or of another type. The writers read, change
 * and put a whole document back with the next write time from the services. Errors leave as a
 * PeerError that carries the HTTP status the route answers with.
 */
#include "sandbox/peers/peer_documents.h"

#include "sandbox/firestore/values.h"
#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"

namespace sandbox::peers {

// Each of these throws and never returns; the status rides in the PeerError up to the route that
// answers with it.
void refuse(const QString &message) { throw PeerError(409, message); }
void notFound(const QString &message) { throw PeerError(404, message); }
void badArgument(const QString &message) { throw PeerError(400, message); }

namespace wire {
Json text(const QString &value) { return {{"stringValue", value.toStdString()}}; }
Json boolean(bool value) { return {{"booleanValue", value}}; }
// The integer goes out as a decimal string, as the Firestore REST form has it: 42 becomes
// {"integerValue":"42"}.
Json integer(qint64 value) { return {{"integerValue", std::to_string(value)}}; }
Json number(double value) { return {{"doubleValue", value}}; }
Json timestamp(qint64 micros) { return {{"timestampValue", formatTimestamp(micros).toStdString()}}; }
Json null() { return {{"nullValue", nullptr}}; }
// Photos are stored as text, the Base64 of the bytes, so empty bytes give an empty text.
Json image(const QByteArray &bytes) { return text(QString::fromLatin1(bytes.toBase64())); }
Json map(std::initializer_list<std::pair<const char *, Json>> entries) {
    Json fields = Json::object();
    for (const auto &[k, v] : entries) fields[k] = v;
    return map(fields);
}
// An empty map is written as {"mapValue":{}} with no "fields" key; list below does the same with
// "values".
Json map(const Json &fields) {
    return {{"mapValue", fields.empty() ? Json::object() : Json{{"fields", fields}}}};
}
Json list(const Json &values) {
    return {{"arrayValue", values.empty() ? Json::object() : Json{{"values", values}}}};
}
Json textList(const QStringList &values) {
    Json out = Json::array();
    for (const QString &v : values) out.push_back(text(v));
    return list(out);
}
} // namespace wire

const Json *field(const Json &fields, const QString &dottedPath) {
    return firestore::findField(fields, dottedPath.split(QLatin1Char('.')));
}

// A missing path and a value of another type both give the fallback, so a field stored as an
// integer reads as the fallback here.
QString textAt(const Json &fields, const QString &dottedPath, const QString &fallback) {
    const Json *v = field(fields, dottedPath);
    if (!v || !v->contains("stringValue") || !(*v)["stringValue"].is_string()) return fallback;
    return QString::fromStdString((*v)["stringValue"].get<std::string>());
}

bool boolAt(const Json &fields, const QString &dottedPath, bool fallback) {
    const Json *v = field(fields, dottedPath);
    if (!v || !v->contains("booleanValue") || !(*v)["booleanValue"].is_boolean()) return fallback;
    return (*v)["booleanValue"].get<bool>();
}

// Accepts both forms an integer may take: the decimal string that wire::integer writes and a plain
// JSON integer. A string that does not parse, such as "12a", gives the fallback.
qint64 integerAt(const Json &fields, const QString &dottedPath, qint64 fallback) {
    const Json *v = field(fields, dottedPath);
    if (!v || !v->contains("integerValue")) return fallback;
    const Json &i = (*v)["integerValue"];
    if (i.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(i.get<std::string>()).toLongLong(&ok);
        return ok ? n : fallback;
    }
    return i.is_number_integer() ? i.get<qint64>() : fallback;
}

// Entries that are not texts are skipped, so a list of three with one number in it yields two
// texts.
QStringList textListAt(const Json &fields, const QString &dottedPath) {
    QStringList out;
    const Json *v = field(fields, dottedPath);
    if (!v || !v->contains("arrayValue")) return out;
    const Json &a = (*v)["arrayValue"];
    if (!a.contains("values")) return out;
    for (const Json &e : a["values"])
        if (e.contains("stringValue") && e["stringValue"].is_string())
            out.append(QString::fromStdString(e["stringValue"].get<std::string>()));
    return out;
}

Json mapFields(const Json *value) {
    if (!value || !value->contains("mapValue")) return Json::object();
    const Json &m = (*value)["mapValue"];
    return m.contains("fields") ? m["fields"] : Json::object();
}

firestore::StoredDocument requireDocument(Services &s, const QString &path, const QString &what) {
    auto doc = firestore::getDocument(s, path);
    if (!doc) notFound(what + QStringLiteral(" not found: ") + path);
    return *doc;
}

// Sets each dotted path in turn on a copy of the stored fields and puts the result back, so keys
// not named stay as they were. Changes apply in list order, so a later change to the same path
// wins.
void updatePaths(Services &s, const QString &path, const QList<std::pair<QString, Json>> &changes) {
    auto doc = firestore::getDocument(s, path);
    if (!doc) notFound(QStringLiteral("No document at ") + path);
    Json fields = doc->fields;
    for (const auto &[dotted, value] : changes)
        firestore::setField(fields, firestore::parseFieldPath(dotted), value);
    firestore::putDocument(s, path, firestore::normalizeFields(fields, QStringLiteral("fields")), s.nextWriteMicros());
}

// The path must name a document, not a collection. A nonzero create time means one is already
// there, which is answered with 409.
void createDocument(Services &s, const QString &path, const Json &fields) {
    firestore::checkDocumentPath(path.split(QLatin1Char('/')), path);
    if (firestore::documentCreateMicros(s, path)) refuse(QStringLiteral("A document already exists at ") + path);
    firestore::putDocument(s, path, firestore::normalizeFields(fields, QStringLiteral("fields")), s.nextWriteMicros());
}

QString newDocumentId() { return crypto::randomAlnum(20); }

// The id is 20 random letters and digits; if it ever hits an existing document, createDocument
// refuses rather than overwrite it.
QString addDocument(Services &s, const QString &collectionPath, const Json &fields) {
    const QString id = newDocumentId();
    createDocument(s, collectionPath + QLatin1Char('/') + id, fields);
    return id;
}

Json freightStep(bool done, qint64 micros, const QString &remark) {
    return wire::map({{"situacao", wire::boolean(done)},
                      {"modificado_em", wire::timestamp(micros)},
                      {"observacao", wire::text(remark)}});
}

} // namespace sandbox::peers
