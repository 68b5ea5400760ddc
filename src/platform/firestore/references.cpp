/*
 * Implements the document, collection, query and write references, and the commit call that sends
 * writes. A reference is a cheap value that holds a connection, path segments and a reason it
 * cannot be used. Bad names are recorded as that reason and not thrown, so building a path never
 * fails. The reason surfaces as InvalidArgument only when checkUsable runs at the start of a read,
 * a write's toWire or a live target. One-time reads run in static coroutines that take their
 * reference by value, so the coroutine frame owns a copy after the member call returns. Writes
 * become Write values sent through detail::commit as one :commit body, and live streams hand
 * fetch, comparison, target and snapshot functions to detail::liveStream.
 */
#include "platform/firestore/references.h"

#include "platform/errors.h"
#include "platform/firestore/field_path.h"
#include "platform/firestore/live_stream.h"
#include "platform/firestore/rest_error.h"

#include <QRandomGenerator>

namespace platform::firestore {

using detail::ConnectionPtr;
using detail::QueryItems;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Every stored invalid reason and each argument check is raised through this helper, so all of
// them share the InvalidArgument kind.
static PlatformError invalid(const QString &why) { return PlatformError(ErrorKind::InvalidArgument, why); }

// ---- Precondition

ojson Precondition::toWire() const {
    // An updateTime check takes priority: when both fields are set, only updateTime goes on the
    // wire. When neither is set the object is empty, so callers test isSet before attaching it.
    ojson out = ojson::object();
    if (updateTimeMicros) out["updateTime"] = Value::formatTimestamp(*updateTimeMicros).toStdString();
    else if (exists) out["exists"] = *exists;
    return out;
}

// Uses the same priority as toWire, but as URL query items; an unset precondition adds nothing.
void Precondition::addTo(QueryItems &query) const {
    if (updateTimeMicros)
        query.append({QStringLiteral("currentDocument.updateTime"), Value::formatTimestamp(*updateTimeMicros)});
    else if (exists)
        query.append({QStringLiteral("currentDocument.exists"), *exists ? QStringLiteral("true") : QStringLiteral("false")});
}

// ---- DocumentReference

DocumentReference::DocumentReference(ConnectionPtr connection, QStringList segments, QString invalidWhy)
    : m_connection(std::move(connection)), m_segments(std::move(segments)), m_invalid(std::move(invalidWhy)) {}

CollectionReference DocumentReference::parent() const {
    // The parent collection is the path without its last segment, and it inherits this reference's
    // invalid reason.
    return CollectionReference(m_connection, m_segments.mid(0, m_segments.size() - 1), m_invalid);
}

CollectionReference DocumentReference::collection(const QString &name) const {
    // An inherited reason wins, and after it the first failing check. For example, a document with
    // an empty id gives a collection marked "Id de documento vazio", even when the collection name
    // is fine. The reference is still returned; the error appears only when it is used.
    QString why = m_invalid;
    if (why.isEmpty() && name.contains(QLatin1Char('/')))
        why = QStringLiteral("Nome de coleção inválido (contém \"/\"): %1").arg(name);
    if (why.isEmpty() && name.isEmpty()) why = QStringLiteral("Nome de coleção vazio");
    if (why.isEmpty() && id().isEmpty()) why = QStringLiteral("Id de documento vazio");
    return CollectionReference(m_connection, m_segments + QStringList{name}, why);
}

QString DocumentReference::fullName() const { return m_connection->fullName(m_segments); }

// A null connection is reported as Internal and a stored reason as InvalidArgument. An empty id is
// refused only for writes, because reads answer it as not found.
void DocumentReference::checkUsable(bool forWrite) const {
    if (!m_connection) throw PlatformError(ErrorKind::Internal, QStringLiteral("Referência de documento sem cliente"));
    if (!m_invalid.isEmpty()) throw invalid(m_invalid);
    if (forWrite && id().isEmpty()) throw invalid(QStringLiteral("Id de documento vazio"));
}

static QString notFoundMessage(const DocumentReference &ref) {
    return QStringLiteral("Document \"%1\" not found.").arg(ref.fullName());
}

// The reference is checked before anything else. An empty id throws NotFoundError here without a
// network call, which is what get, find and exists report for it.
static QCoro::Task<Document> getDocument(DocumentReference ref) {
    ref.checkUsable(false);
    if (ref.id().isEmpty()) throw NotFoundError(notFoundMessage(ref));
    detail::DocumentsReply reply = co_await detail::callForDocuments(ref.connection(), "GET", ref.connection()->url(ref.segments()));
    co_return ref.connection()->decodeDocument(reply.json, &reply);
}

QCoro::Task<Document> DocumentReference::get() const { return getDocument(*this); }

// Only NotFoundError becomes nullopt; invalid references, service and decode errors still
// propagate.
static QCoro::Task<std::optional<Document>> findDocument(DocumentReference ref) {
    try {
        co_return co_await getDocument(ref);
    } catch (const NotFoundError &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<Document>> DocumentReference::find() const { return findDocument(*this); }

static QCoro::Task<bool> documentExists(DocumentReference ref) {
    // Built on findDocument, so a missing document gives false and not an exception.
    const std::optional<Document> found = co_await findDocument(std::move(ref));
    co_return found.has_value();
}

QCoro::Task<bool> DocumentReference::exists() const { return documentExists(*this); }

// A single write is committed on its own, using the connection of the write's reference. If the
// reply carries no writeResults, the result is a default one whose updateTimeMicros is 0.
static QCoro::Task<WriteResult> writeOne(Write write) {
    const ConnectionPtr conn = write.reference().connection();
    QList<Write> writes{write};
    const QList<WriteResult> results = co_await detail::commit(conn, std::move(writes));
    co_return results.isEmpty() ? WriteResult{} : results.first();
}

QCoro::Task<WriteResult> DocumentReference::set(ValueMap fields, Precondition precondition) const {
    return writeOne(Write::set(*this, std::move(fields), precondition));
}

QCoro::Task<WriteResult> DocumentReference::create(ValueMap fields) const {
    return writeOne(Write::create(*this, std::move(fields)));
}

QCoro::Task<WriteResult> DocumentReference::update(ValueMap fieldPaths, Precondition precondition) const {
    return writeOne(Write::update(*this, std::move(fieldPaths), precondition));
}

// Awaits the commit only for its failure; the WriteResult is dropped.
static QCoro::Task<void> removeDocument(Write write) { co_await writeOne(std::move(write)); }

QCoro::Task<void> DocumentReference::remove(Precondition precondition) const {
    return removeDocument(Write::remove(*this, precondition));
}

// ---- Write

Write Write::set(const DocumentReference &ref, ValueMap fields, Precondition precondition) {
    // Nothing is checked here; the reference is validated when toWire runs during commit.
    Write w;
    w.m_type = Type::Set;
    w.m_ref = ref;
    w.m_fields = std::move(fields);
    w.m_precondition = precondition;
    return w;
}

Write Write::create(const DocumentReference &ref, ValueMap fields) {
    // Set with a must-not-exist precondition, so the commit fails when the document is already
    // there.
    return set(ref, std::move(fields), Precondition::mustNotExist());
}

Write Write::update(const DocumentReference &ref, ValueMap fieldPaths, Precondition precondition) {
    Write w;
    w.m_type = Type::Update;
    w.m_ref = ref;
    w.m_fields = std::move(fieldPaths);
    // An unset precondition is replaced by mustExist, so passing Precondition::none() still needs
    // the document. A given updatedAt replaces the exists check.
    w.m_precondition = precondition.isSet() ? precondition : Precondition::mustExist();
    return w;
}

// A delete carries no fields; only the name and the optional precondition reach the wire.
Write Write::remove(const DocumentReference &ref, Precondition precondition) {
    Write w;
    w.m_type = Type::Delete;
    w.m_ref = ref;
    w.m_precondition = precondition;
    return w;
}

ojson Write::toWire() const {
    // Runs first, so an invalid or empty-id reference throws before any body is built, and commit
    // fails for the whole batch.
    m_ref.checkUsable(true);
    ojson out = ojson::object();
    if (m_type == Type::Delete) {
        out["delete"] = m_ref.fullName().toStdString();
    } else if (m_type == Type::Set) {
        out["update"] = ojson{{"name", m_ref.fullName().toStdString()}, {"fields", Value::mapToWire(m_fields)}};
    } else {
        // Each key is split into its path names and its value placed at that nested position. The
        // key's canonical form goes into the mask, so a masked path with no value deletes that
        // field.
        ValueMap nested;
        ojson mask = ojson::array();
        for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
            const QStringList names = field_path::split(it.key());
            field_path::assign(nested, names, it.value());
            mask.push_back(field_path::canonical(names).toStdString());
        }
        out["update"] = ojson{{"name", m_ref.fullName().toStdString()}, {"fields", Value::mapToWire(nested)}};
        out["updateMask"] = ojson{{"fieldPaths", mask}};
    }
    // currentDocument is attached only when the precondition is set, which keeps toWire from ever
    // sending an empty object.
    if (m_precondition.isSet()) out["currentDocument"] = m_precondition.toWire();
    return out;
}


// Every write is validated and converted before the request, so an error in any one write means
// nothing is sent. A write whose reference has no connection skips the project check, but its
// toWire then throws Internal.
QCoro::Task<QList<WriteResult>> detail::commit(detail::ConnectionPtr conn, QList<Write> writes, QByteArray transaction) {
    ojson list = ojson::array();
    for (const Write &w : writes) {
        if (w.reference().connection() && w.reference().connection()->projectId != conn->projectId)
            throw PlatformError(ErrorKind::InvalidArgument, QStringLiteral("Escrita em outro projeto"));
        list.push_back(w.toWire());
    }
    ojson body{{"writes", list}};
    // The transaction id is sent only when it is non-empty, which makes a plain commit the
    // default.
    if (!transaction.isEmpty()) body["transaction"] = transaction.toStdString();
    const json reply = co_await detail::call(conn, "POST", conn->url({}, QStringLiteral(":commit")), body);
    QList<WriteResult> results;
    // There is one result per entry in reply order. An entry without a string updateTime keeps 0,
    // and a reply without writeResults gives an empty list.
    if (reply.contains("writeResults") && reply.at("writeResults").is_array()) {
        for (const json &r : reply.at("writeResults")) {
            WriteResult result;
            if (r.is_object() && r.contains("updateTime") && r.at("updateTime").is_string())
                Value::parseTimestamp(QString::fromStdString(r.at("updateTime").get<std::string>()), &result.updateTimeMicros);
            results.append(result);
        }
    }
    co_return results;
}

// The reference is copied into every function, so the stream does not depend on this object living
// on.
Stream<Document> DocumentReference::stream() const {
    const DocumentReference ref = *this;
    detail::LiveSource<Document> source;
    source.connection = m_connection;
    source.fetch = [ref] { return ref.get(); };
    source.same = sameDocument;
    source.target = [ref] {
        // The target is built each time it is needed, so an invalid reference surfaces as a stream
        // error and not at construction.
        ref.checkUsable(false);
        // An empty id names no document: polling answers it as missing without asking.
        if (ref.id().isEmpty()) throw NotFoundError(notFoundMessage(ref));
        detail::TargetSpec wanted;
        wanted.target = json{{"documents", json{{"documents", json::array({ref.fullName().toStdString()})}}}};
        return wanted;
    };
    source.fromSnapshot = [ref](const QList<Document> &docs) {
        // An empty snapshot means the document is missing or was deleted, and it is reported as
        // NotFoundError like a polled read.
        if (docs.isEmpty()) throw NotFoundError(notFoundMessage(ref));
        return docs.first();
    };
    return detail::liveStream(std::move(source));
}

// ---- Query

Query::Query(ConnectionPtr connection, QStringList collectionSegments, QString invalidWhy)
    : m_connection(std::move(connection)), m_collection(std::move(collectionSegments)), m_invalid(std::move(invalidWhy)) {}

Query Query::where(const QString &fieldPath, Op op, const Value &value) const {
    // Each builder returns a modified copy, so one base query can be extended in different ways.
    Query q = *this;
    q.m_filters.append({fieldPath, op, value});
    return q;
}

Query Query::orderBy(const QString &fieldPath, bool descending) const {
    Query q = *this;
    q.m_orders.append({fieldPath, descending});
    return q;
}

Query Query::limit(int count) const {
    Query q = *this;
    q.m_limit = count;
    return q;
}

Query Query::select(QStringList fieldPaths) const {
    Query q = *this;
    q.m_select = std::move(fieldPaths);
    return q;
}

// Drops the collection id. For example, ["users","u1","posts"] gives ["users","u1"], and a
// top-level ["users"] gives an empty list.
QStringList Query::parentSegments() const { return m_collection.mid(0, m_collection.size() - 1); }

void Query::checkUsable() const {
    if (!m_connection) throw PlatformError(ErrorKind::Internal, QStringLiteral("Consulta sem cliente"));
    if (!m_invalid.isEmpty()) throw invalid(m_invalid);
    if (m_collection.isEmpty() || m_collection.last().isEmpty()) throw invalid(QStringLiteral("Nome de coleção vazio"));
    // A limit of 0 passes; only negative limits are refused.
    if (m_limit && *m_limit < 0) throw invalid(QStringLiteral("Limite negativo"));
}

static const char *opName(Query::Op op) {
    switch (op) {
    case Query::Op::EqualTo: return "EQUAL";
    case Query::Op::NotEqualTo: return "NOT_EQUAL";
    case Query::Op::LessThan: return "LESS_THAN";
    case Query::Op::LessThanOrEqual: return "LESS_THAN_OR_EQUAL";
    case Query::Op::GreaterThan: return "GREATER_THAN";
    case Query::Op::GreaterThanOrEqual: return "GREATER_THAN_OR_EQUAL";
    case Query::Op::ArrayContains: return "ARRAY_CONTAINS";
    case Query::Op::In: return "IN";
    case Query::Op::ArrayContainsAny: return "ARRAY_CONTAINS_ANY";
    case Query::Op::NotIn: return "NOT_IN";
    }
    // Reached only by an enum value outside the listed cases, and it falls back to EQUAL.
    return "EQUAL";
}

ojson Query::toWire() const {
    ojson sq = ojson::object();
    // Only the last segment is named in from; the parent path goes in the request URL or in the
    // Listen target's parent.
    sq["from"] = ojson::array({ojson{{"collectionId", m_collection.isEmpty() ? std::string() : m_collection.last().toStdString()}}});
    ojson filters = ojson::array();
    for (const Filter &f : m_filters) {
        const std::string field = field_path::canonical(f.fieldPath).toStdString();
        // Equality with a null Value becomes an IS_NULL unary filter. Other operators with null
        // stay ordinary field filters.
        if (f.op == Op::EqualTo && f.value.isNull()) {
            filters.push_back(ojson{{"unaryFilter", ojson{{"op", "IS_NULL"}, {"field", ojson{{"fieldPath", field}}}}}});
        } else {
            filters.push_back(ojson{{"fieldFilter", ojson{{"field", ojson{{"fieldPath", field}}},
                                                          {"op", opName(f.op)},
                                                          {"value", f.value.toWire()}}}});
        }
    }
    // One filter is sent bare, two or more are wrapped in an AND composite, and none leaves out
    // where.
    if (filters.size() == 1) sq["where"] = filters.front();
    else if (filters.size() > 1) sq["where"] = ojson{{"compositeFilter", ojson{{"op", "AND"}, {"filters", filters}}}};
    if (!m_orders.isEmpty()) {
        ojson orders = ojson::array();
        for (const Order &o : m_orders)
            orders.push_back(ojson{{"field", ojson{{"fieldPath", field_path::canonical(o.fieldPath).toStdString()}}},
                                   {"direction", o.descending ? "DESCENDING" : "ASCENDING"}});
        sq["orderBy"] = orders;
    }
    // A limit of 0 is sent as 0.
    if (m_limit) sq["limit"] = *m_limit;
    if (m_select) {
        ojson fields = ojson::array();
        for (const QString &f : *m_select) fields.push_back(ojson{{"fieldPath", field_path::canonical(f).toStdString()}});
        // An empty selection asks only for __name__, so documents come back without fields.
        if (fields.empty()) fields.push_back(ojson{{"fieldPath", "__name__"}});
        sq["select"] = ojson{{"fields", fields}};
    }
    return ojson{{"structuredQuery", sq}};
}

// The query is checked before sending and is posted to the parent's :runQuery URL.
static QCoro::Task<QList<Document>> runQuery(Query query) {
    query.checkUsable();
    const ConnectionPtr conn = query.connection();
    detail::DocumentsReply replied =
        co_await detail::callForDocuments(conn, "POST", conn->url(query.parentSegments(), QStringLiteral(":runQuery")), query.toWire());
    const json &reply = replied.json;
    QList<Document> docs;
    // Elements without a document add nothing. A non-object element is a DecodeError.
    auto take = [&](const json &element) {
        if (!element.is_object()) throw DecodeError(QStringLiteral("resposta de consulta inválida"));
        // An error may arrive inside a successful array reply.
        if (element.contains("error")) throwServiceError(200, element.at("error"));
        if (element.contains("document")) docs.append(conn->decodeDocument(element.at("document"), &replied));
    };
    // A reply that is not an array is handled as a single element.
    if (reply.is_array()) {
        for (const json &element : reply) take(element);
    } else {
        take(reply);
    }
    co_return docs;
}

QCoro::Task<QList<Document>> Query::get() const { return runQuery(*this); }

// The snapshot is already the result list, so it passes through unchanged.
static QList<Document> sameList(const QList<Document> &docs) { return docs; }

detail::TargetSpec Query::toTarget() const {
    // Throws before building, so an invalid query fails its stream the same way a one-time get
    // does.
    checkUsable();
    detail::TargetSpec wanted;
    // The REST body and the Listen target share one JSON form.
    wanted.target = json{{"query", json{{"parent", m_connection->fullName(parentSegments()).toStdString()},
                                        {"structuredQuery", json(toWire().at("structuredQuery"))}}}};
    // Each orderBy field and direction is carried next to the JSON target, in call order.
    for (const Order &o : m_orders) wanted.order.append({o.fieldPath, o.descending});
    return wanted;
}

Stream<QList<Document>> Query::stream() const {
    const Query q = *this;
    detail::LiveSource<QList<Document>> source;
    source.connection = m_connection;
    // Polling reuses the one-time get, and sameDocuments suppresses results that did not change.
    source.fetch = [q] { return q.get(); };
    source.same = sameDocuments;
    source.target = [q] { return q.toTarget(); };
    source.fromSnapshot = sameList;
    return detail::liveStream(std::move(source));
}

// ---- CollectionReference

CollectionReference::CollectionReference(ConnectionPtr connection, QStringList segments, QString invalidWhy)
    : m_connection(std::move(connection)), m_segments(std::move(segments)), m_invalid(std::move(invalidWhy)) {}

std::optional<DocumentReference> CollectionReference::parent() const {
    // A collection with fewer than two segments is top-level and has no parent document. For
    // example, ["users","u1","posts"] gives the document users/u1.
    if (m_segments.size() < 2) return std::nullopt;
    return DocumentReference(m_connection, m_segments.mid(0, m_segments.size() - 1), m_invalid);
}

DocumentReference CollectionReference::document(const QString &id) const {
    // Only "/" is checked here. An empty id is allowed, and it is later refused by a write or
    // answered as not found by a read.
    QString why = m_invalid;
    if (why.isEmpty() && id.contains(QLatin1Char('/')))
        why = QStringLiteral("Id de documento inválido (contém \"/\"): %1").arg(id);
    return DocumentReference(m_connection, m_segments + QStringList{id}, why);
}

QString newDocumentId() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    // bounded(62) picks an index from 0 to 61, covering the 62 letters and digits but not the
    // string's terminator.
    for (int i = 0; i < 20; ++i) id += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return id;
}

DocumentReference CollectionReference::newDocument() const { return document(newDocumentId()); }

void CollectionReference::checkUsable() const {
    if (!m_connection) throw PlatformError(ErrorKind::Internal, QStringLiteral("Referência de coleção sem cliente"));
    if (!m_invalid.isEmpty()) throw invalid(m_invalid);
    // The same checks as Query::checkUsable, without the limit check.
    if (m_segments.isEmpty() || m_segments.last().isEmpty()) throw invalid(QStringLiteral("Nome de coleção vazio"));
}

static QCoro::Task<Document> addDocument(CollectionReference coll, ValueMap fields) {
    coll.checkUsable();
    ojson body{{"fields", Value::mapToWire(fields)}};
    // The POST goes to the collection URL with no id, and the service chooses the id.
    const json reply = co_await detail::call(coll.connection(), "POST", coll.connection()->url(coll.segments()), body);
    co_return coll.connection()->decodeDocument(reply);
}

QCoro::Task<Document> CollectionReference::add(ValueMap fields) const { return addDocument(*this, std::move(fields)); }

static QCoro::Task<QList<Document>> listDocuments(CollectionReference coll) {
    coll.checkUsable();
    const ConnectionPtr conn = coll.connection();
    QList<Document> docs;
    QString pageToken;
    // Each page asks only for the room still left. For example, after 1000 documents the next
    // request asks for 24, and the list never passes 1024.
    while (docs.size() < CollectionReference::maxListedDocuments) {
        QueryItems query{{QStringLiteral("pageSize"),
                          QString::number(CollectionReference::maxListedDocuments - docs.size())}};
        if (!pageToken.isEmpty()) query.append({QStringLiteral("pageToken"), pageToken});
        detail::DocumentsReply replied = co_await detail::callForDocuments(conn, "GET", conn->url(coll.segments(), {}, query));
        const json &reply = replied.json;
        if (reply.contains("documents")) {
            const json &list = reply.at("documents");
            if (!list.is_array()) throw DecodeError(QStringLiteral("lista de documentos inválida"));
            for (const json &d : list) {
                // Guards the cap in case a page returns more documents than were asked for.
                if (docs.size() >= CollectionReference::maxListedDocuments) break;
                docs.append(conn->decodeDocument(d, &replied));
            }
        }
        // Paging stops when nextPageToken is missing, is not a string or is empty.
        if (!reply.contains("nextPageToken") || !reply.at("nextPageToken").is_string()) break;
        pageToken = QString::fromStdString(reply.at("nextPageToken").get<std::string>());
        if (pageToken.isEmpty()) break;
    }
    co_return docs;
}

QCoro::Task<QList<Document>> CollectionReference::get() const { return listDocuments(*this); }

static QCoro::Task<QList<Document>> documentsByIds(CollectionReference coll, QStringList ids) {
    coll.checkUsable();
    // A bounded request per batch; the service takes more, but a request stays small.
    constexpr int kBatch = 100;
    const ConnectionPtr conn = coll.connection();
    QStringList wanted;
    QSet<QString> seen;
    for (const QString &id : ids) {
        // Empty ids, ids with "/" and repeats are dropped, and the first occurrence keeps its
        // place. With no ids left, no request is made.
        if (id.isEmpty() || id.contains(QLatin1Char('/')) || seen.contains(id)) continue;
        seen.insert(id);
        wanted.append(id);
    }
    QHash<QString, Document> found;
    // With 250 ids, the batches are 0–99, 100–199 and 200–249, and each batch is read with one
    // batchGet.
    for (qsizetype from = 0; from < wanted.size(); from += kBatch) {
        QStringList names;
        for (const QString &id : wanted.mid(from, kBatch)) names.append(coll.document(id).fullName());
        detail::BatchRead read = co_await detail::batchGet(conn, names);
        found.insert(read.found);
    }
    QList<Document> docs;
    for (const QString &id : wanted) {
        // Results are matched by collection path plus id, so ids that were not found are dropped
        // and the output keeps the order of the ids.
        const auto it = found.constFind(coll.path() + QLatin1Char('/') + id);
        if (it != found.constEnd()) docs.append(*it);
    }
    co_return docs;
}

QCoro::Task<QList<Document>> CollectionReference::getDocuments(QStringList ids) const {
    return documentsByIds(*this, std::move(ids));
}

Stream<QList<Document>> CollectionReference::stream() const {
    const CollectionReference coll = *this;
    detail::LiveSource<QList<Document>> source;
    source.connection = m_connection;
    // A query of the whole collection, unlike its one-time read, has no cap.
    source.fetch = [coll] { return coll.query().get(); };
    source.same = sameDocuments;
    source.target = [coll] {
        // The collection is checked first, and query().toTarget checks it again in query form.
        coll.checkUsable();
        return coll.query().toTarget();
    };
    source.fromSnapshot = sameList;
    return detail::liveStream(std::move(source));
}

// ---- comparison

bool sameDocument(const Document &a, const Document &b) {
    // Path, both timestamps and fields must all match; any difference counts as a change worth
    // delivering.
    return a.path == b.path && a.updateTimeMicros == b.updateTimeMicros && a.createTimeMicros == b.createTimeMicros
        && a.fields == b.fields;
}

bool sameDocuments(const QList<Document> &a, const QList<Document> &b) {
    // The comparison depends on order: the same documents in a different order count as different.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameDocument(a[i], b[i])) return false;
    return true;
}

} // namespace platform::firestore
