#pragma once

#include "sandbox/server/route.h"

#include <functional>
#include <optional>
#include <vector>

namespace sandbox {
class Services;
namespace firestore {

// A stored document; path is relative to the documents root ("c/d/c2/d2").
struct StoredDocument {
    QString path;
    Json fields = Json::object();
    qint64 createMicros = 0;
    qint64 updateMicros = 0;
    // The stored text of every field, from a reader asked to keep it
    // (AsText): fields then holds only the top-level fields that reader was
    // told are read. A document on its way out is written from this text
    // as it is, with no parse and no new text made for it.
    QByteArray text;
};

// How a reader hands over documents: parsed, or as their stored text with
// only the named top-level fields parsed (those a filter or order reads).
struct AsText {
    QStringList parsed;
};

// Every field of a document, whichever way it was read.
Json allFields(const StoredDocument &doc);

QString documentsRoot(Services &s); // projects/P/databases/(default)/documents
QString fullName(Services &s, const QString &path);
// The relative path of a full document name; throws 400 when it is not one
// of this project's documents.
QString pathFromName(Services &s, const QString &name);
// Refuses a path that is not collection/document pairs of valid ids.
void checkDocumentPath(const QStringList &segments, const QString &forMessage);

std::optional<StoredDocument> getDocument(Services &s, const QString &path, const std::optional<AsText> &asText = {});
// Whether a document is there, and since when, without reading its fields.
std::optional<qint64> documentCreateMicros(Services &s, const QString &path);
// Inserts or replaces; keeps the create time of an existing document.
StoredDocument putDocument(Services &s, const QString &path, const Json &fields, qint64 writeMicros);
bool deleteDocument(Services &s, const QString &path);

// Every document write is logged, in commit order, with its writer
// (Services::writer), so that a server on the folder can pass on to its
// listeners what other processes wrote there. "" stands for every document
// (a reset).
void logWrite(Services &s, const QString &path);
// The number of the last logged write (0: none yet).
qint64 lastLoggedWrite(Services &s);
// The paths other writers wrote after *after, oldest first; moves *after on.
// "" among them when some of those writes are no longer logged (the log
// keeps the newest few thousand), so any document may have changed.
QStringList othersWritesSince(Services &s, qint64 *after);
// Documents of one collection under parent ("" = root), in id order.
std::vector<StoredDocument> listCollection(Services &s, const QString &parent, const QString &collectionId,
                                           const QString &afterId = {}, int limit = -1,
                                           const std::optional<AsText> &asText = {});
// A top-level field's order key (values.h).
struct FieldKey {
    QString field;
    QByteArray key;
};
// The documents of listCollection, only those whose field has equal's key
// when it is given (an index lookup), each holding only the top-level
// fields named in only when that is given (asText is then not used).
std::vector<StoredDocument> findInCollection(Services &s, const QString &parent, const QString &collectionId,
                                             const std::optional<FieldKey> &equal, const std::optional<QStringList> &only,
                                             const std::optional<AsText> &asText = {});
// The documents of one collection that hold a top-level field, in the order
// of its values (compareValues), then of their ids, handed to take until it
// returns false: the cost is that of the documents taken. False, with
// nothing read, when one of the values has no order key (values.h); the
// caller sorts instead.
bool visitInFieldOrder(Services &s, const QString &parent, const QString &collectionId, const QString &field,
                       bool descending, const std::function<bool(StoredDocument &&)> &take,
                       const std::optional<AsText> &asText = {});
// Every document of collections named collectionId at any depth under parent.
std::vector<StoredDocument> listDescendants(Services &s, const QString &parent, const QString &collectionId);

// Ids in a collection ("c" or "c/d/c2") of documents that do not exist but
// have documents below them.
QStringList missingDocumentIds(Services &s, const QString &collectionPath);

// The Document JSON of the wire; mask empty = every field.
Json toJson(Services &s, const StoredDocument &doc, const QList<QStringList> &mask = {});
// The same as compact text (toJson(...).dump()), appended to out; a
// document read as text is copied in as it is stored.
void appendJsonText(std::string &out, Services &s, const StoredDocument &doc, const QList<QStringList> &mask = {});

Json plainToFields(const Json &data, const std::string &where);
void seedDocument(Services &services, const QString &path, const Json &fields, const std::string &where);

} // namespace firestore
} // namespace sandbox
