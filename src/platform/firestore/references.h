#pragma once

#include "platform/firestore/connection.h"
#include "platform/firestore/document.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::firestore {

namespace detail {
struct TargetSpec;
}

class CollectionReference;
class DocumentReference;

// What must hold of a document for a write to happen. Empty: nothing.
struct Precondition {
    std::optional<bool> exists;
    std::optional<qint64> updateTimeMicros;

    static Precondition none() { return {}; }
    static Precondition mustExist() { return {true, std::nullopt}; }
    static Precondition mustNotExist() { return {false, std::nullopt}; }
    // The document must exist and have been last written at exactly this time.
    static Precondition updatedAt(qint64 micros) { return {std::nullopt, micros}; }
    static Precondition updatedAt(const Document &doc) { return updatedAt(doc.updateTimeMicros); }

    bool isSet() const { return exists.has_value() || updateTimeMicros.has_value(); }
    nlohmann::ordered_json toWire() const;
    void addTo(detail::QueryItems &query) const;
};

struct WriteResult {
    qint64 updateTimeMicros = 0; // 0 for a delete of a missing document
};

// A document's place in the tree; copying is cheap and nothing is read until asked.
class DocumentReference {
public:
    DocumentReference() = default;
    DocumentReference(detail::ConnectionPtr connection, QStringList segments, QString invalid = {});

    QString id() const { return m_segments.isEmpty() ? QString() : m_segments.last(); }
    QString path() const { return m_segments.join(QLatin1Char('/')); }
    QStringList segments() const { return m_segments; }
    CollectionReference parent() const;
    CollectionReference collection(const QString &name) const;

    // The stored document; a document that does not exist is a NotFoundError
    // (an empty id is answered so without asking the service).
    QCoro::Task<Document> get() const;
    // The stored document, or nullopt for one that does not exist.
    QCoro::Task<std::optional<Document>> find() const;
    QCoro::Task<bool> exists() const;
    // Creates or replaces the whole document.
    QCoro::Task<WriteResult> set(ValueMap fields, Precondition precondition = {}) const;
    // Creates the document; AlreadyExists when it is there.
    QCoro::Task<WriteResult> create(ValueMap fields) const;
    // Changes only the given field paths (dotted, back-quoted names allowed;
    // a missing Value deletes that field). Fails with NotFoundError on a
    // missing document; an updateTime precondition adds that check.
    QCoro::Task<WriteResult> update(ValueMap fieldPaths, Precondition precondition = Precondition::mustExist()) const;
    // Deletes the document; deleting one that is not there succeeds unless a precondition says otherwise.
    QCoro::Task<void> remove(Precondition precondition = {}) const;

    // The document live: its first value once the service has it, then each
    // change; a deleted (or missing) document is a NotFoundError event.
    Stream<Document> stream() const;

    // Throws InvalidArgument for an id the service cannot take; forWrite
    // also refuses an empty id.
    void checkUsable(bool forWrite) const;
    const detail::ConnectionPtr &connection() const { return m_connection; }
    QString fullName() const;

    bool operator==(const DocumentReference &o) const { return m_segments == o.m_segments; }

private:
    detail::ConnectionPtr m_connection;
    QStringList m_segments;
    QString m_invalid; // why this reference cannot be used, when it cannot
};

// One write of an atomic commit.
class Write {
public:
    enum class Type { Set, Update, Delete };

    // Creates or replaces the whole document.
    static Write set(const DocumentReference &ref, ValueMap fields, Precondition precondition = {});
    // Creates the document; the commit fails with AlreadyExists when it is there.
    static Write create(const DocumentReference &ref, ValueMap fields);
    // Changes only the given field paths; the document must exist unless another precondition is given.
    static Write update(const DocumentReference &ref, ValueMap fieldPaths,
                        Precondition precondition = Precondition::mustExist());
    static Write remove(const DocumentReference &ref, Precondition precondition = {});

    Type type() const { return m_type; }
    const DocumentReference &reference() const { return m_ref; }
    // Checks the reference and gives the wire form of the write.
    nlohmann::ordered_json toWire() const;

private:
    Type m_type = Type::Set;
    DocumentReference m_ref;
    ValueMap m_fields;
    Precondition m_precondition;
};

namespace detail {
// Sends writes as one :commit (inside a transaction when one is given).
QCoro::Task<QList<WriteResult>> commit(ConnectionPtr connection, QList<Write> writes, QByteArray transaction = {});
} // namespace detail

// A filtered read of one collection. Filters are joined by AND.
class Query {
public:
    enum class Op {
        EqualTo, NotEqualTo, LessThan, LessThanOrEqual, GreaterThan, GreaterThanOrEqual,
        ArrayContains, In, ArrayContainsAny, NotIn,
    };

    Query() = default;
    Query(detail::ConnectionPtr connection, QStringList collectionSegments, QString invalid = {});

    Query where(const QString &fieldPath, Op op, const Value &value) const;
    Query whereEqualTo(const QString &fieldPath, const Value &value) const { return where(fieldPath, Op::EqualTo, value); }
    Query whereArrayContains(const QString &fieldPath, const Value &value) const {
        return where(fieldPath, Op::ArrayContains, value);
    }
    Query orderBy(const QString &fieldPath, bool descending = false) const;
    Query limit(int count) const;
    // Only these fields of each match travel (a one-time read: live streams
    // take no projection); no field paths gives documents without fields.
    Query select(QStringList fieldPaths) const;

    // Every match (or the first `limit`).
    QCoro::Task<QList<Document>> get() const;
    // The query live: the first result, then each change; every match, however many.
    Stream<QList<Document>> stream() const;

    // The body of a :runQuery call.
    nlohmann::ordered_json toWire() const;
    // The same query as a Listen target.
    detail::TargetSpec toTarget() const;
    // The document under which the query runs (empty for a top-level collection).
    QStringList parentSegments() const;
    const detail::ConnectionPtr &connection() const { return m_connection; }
    void checkUsable() const;

private:
    struct Filter {
        QString fieldPath;
        Op op;
        Value value;
    };
    struct Order {
        QString fieldPath;
        bool descending;
    };
    detail::ConnectionPtr m_connection;
    QStringList m_collection;
    QString m_invalid;
    QList<Filter> m_filters;
    QList<Order> m_orders;
    std::optional<int> m_limit;
    std::optional<QStringList> m_select;
};

class CollectionReference {
public:
    // A read of a whole collection returns at most this many documents.
    static constexpr int maxListedDocuments = 1024;

    CollectionReference() = default;
    CollectionReference(detail::ConnectionPtr connection, QStringList segments, QString invalid = {});

    QString id() const { return m_segments.isEmpty() ? QString() : m_segments.last(); }
    QString path() const { return m_segments.join(QLatin1Char('/')); }
    // The document this collection hangs under; nullopt for a top-level one.
    std::optional<DocumentReference> parent() const;
    // A document of this collection; an id with "/" gives a reference that refuses every call.
    DocumentReference document(const QString &id) const;
    // A reference with a new random id (20 letters and digits), as the service makes them.
    DocumentReference newDocument() const;

    // Adds a document under an id the service generates.
    QCoro::Task<Document> add(ValueMap fields) const;
    // The collection's documents in id order, at most the first 1024.
    QCoro::Task<QList<Document>> get() const;
    // Every document of the collection live, in id order, however many.
    Stream<QList<Document>> stream() const;
    // The documents of these ids that exist, in the order of the ids, each
    // once; read by name in batches, so the collection's size does not count.
    // An empty id or one with "/" names no document.
    QCoro::Task<QList<Document>> getDocuments(QStringList ids) const;

    Query query() const { return Query(m_connection, m_segments, m_invalid); }
    Query where(const QString &fieldPath, Query::Op op, const Value &value) const { return query().where(fieldPath, op, value); }
    Query whereEqualTo(const QString &fieldPath, const Value &value) const { return query().whereEqualTo(fieldPath, value); }
    Query whereArrayContains(const QString &fieldPath, const Value &value) const {
        return query().whereArrayContains(fieldPath, value);
    }
    Query orderBy(const QString &fieldPath, bool descending = false) const { return query().orderBy(fieldPath, descending); }
    Query limit(int count) const { return query().limit(count); }

    const detail::ConnectionPtr &connection() const { return m_connection; }
    QStringList segments() const { return m_segments; }
    void checkUsable() const;

private:
    detail::ConnectionPtr m_connection;
    QStringList m_segments;
    QString m_invalid;
};

// A new random document id (20 letters and digits), as the service makes
// them: for a record whose id is chosen before it is written, so that the
// write's retries name the same document.
QString newDocumentId();

// True when two reads of a document show the same stored state.
bool sameDocument(const Document &a, const Document &b);
bool sameDocuments(const QList<Document> &a, const QList<Document> &b);

} // namespace platform::firestore
