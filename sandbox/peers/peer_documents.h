#pragma once

#include "sandbox/firestore/document_store.h"
#include "sandbox/server/route.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>

namespace sandbox {
class Services;

// Building and changing stored documents the way the other programs of the
// platform do: wire values written by hand from the key tables, updates by
// field path only, never a whole document of someone else's.
namespace peers {

// A refused peer action: the HTTP status it answers with and a message.
struct PeerError : std::runtime_error {
    PeerError(int status, const QString &message) : std::runtime_error(message.toStdString()), status(status) {}
    int status;
};
[[noreturn]] void refuse(const QString &message);  // 409: a step out of order, a state that forbids it
[[noreturn]] void notFound(const QString &message); // 404
[[noreturn]] void badArgument(const QString &message); // 400

// Firestore wire values.
namespace wire {
Json text(const QString &value);
Json boolean(bool value);
Json integer(qint64 value);
Json number(double value);
Json timestamp(qint64 micros);
Json null();
Json image(const QByteArray &bytes); // Base64 text, "" when empty
Json map(std::initializer_list<std::pair<const char *, Json>> entries);
Json map(const Json &fields); // fields: name -> value
Json list(const Json &values); // values: a JSON array of wire values
Json textList(const QStringList &values);
} // namespace wire

// Reading stored fields (name -> wire value) by dotted path.
const Json *field(const Json &fields, const QString &dottedPath);
QString textAt(const Json &fields, const QString &dottedPath, const QString &fallback = {});
bool boolAt(const Json &fields, const QString &dottedPath, bool fallback = false);
qint64 integerAt(const Json &fields, const QString &dottedPath, qint64 fallback = 0);
QStringList textListAt(const Json &fields, const QString &dottedPath);
// The fields of a map value (an empty object when it is not a map).
Json mapFields(const Json *value);

// The document, or a 404 naming what was asked for.
firestore::StoredDocument requireDocument(Services &s, const QString &path, const QString &what);
// Replaces the given field paths ("status_frete.coleta_realizada") and keeps
// every other key. The document must exist.
void updatePaths(Services &s, const QString &path, const QList<std::pair<QString, Json>> &changes);
// Writes a new document (fields: name -> wire value); refuses an existing id.
void createDocument(Services &s, const QString &path, const Json &fields);
// Adds a document with a generated id to a collection path; returns the id.
QString addDocument(Services &s, const QString &collectionPath, const Json &fields);
QString newDocumentId();

// A freight status step or a review state item, written whole.
Json freightStep(bool done, qint64 micros, const QString &remark);

} // namespace peers
} // namespace sandbox
