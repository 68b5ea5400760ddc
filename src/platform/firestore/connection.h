#pragma once

// Internal to the Firestore client: how one client reaches the service.

#include "platform/firestore/document.h"
#include "platform/firestore/reply_reader.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>

namespace platform::firestore::detail {

using TokenSource = std::function<QCoro::Task<QString>()>;
using QueryItems = QList<QPair<QString, QString>>;

class Watch;

struct Connection {
    QString projectId;
    QString baseUrl; // empty: the settings' firestore.baseUrl at each call
    TokenSource tokenSource;
    // The client's one Listen stream, made on first use (UI thread only).
    mutable std::shared_ptr<Watch> watch;

    QString databaseName() const; // projects/{p}/databases/(default)
    QString documentsName() const; // databaseName()/documents
    // "projects/.../documents/a/b" for the relative path "a/b".
    QString fullName(const QStringList &segments) const;
    // The REST URL of a relative path, each segment percent-encoded, then the
    // method suffix (":runQuery") and the query.
    QUrl url(const QStringList &segments, const QString &suffix = {}, const QueryItems &query = {}) const;
    // A document from its wire JSON; throws DecodeError. With the reply it
    // was read from, its fields may be there already (readDocumentsReply).
    Document decodeDocument(const nlohmann::json &wire, DocumentsReply *reply = nullptr) const;
    // The relative path of a full document name ("a/b"); empty when foreign.
    QString relativePath(const QString &fullName) const;
};

using ConnectionPtr = std::shared_ptr<const Connection>;

// One call with the bearer credential; the reply's JSON on success, the typed
// failure otherwise.
QCoro::Task<nlohmann::json> call(ConnectionPtr connection, QByteArray method, QUrl url,
                                 std::optional<nlohmann::ordered_json> body = std::nullopt);
// The same for a reply that holds documents: their fields are read as the
// reply is parsed (pass the reply to decodeDocument).
QCoro::Task<DocumentsReply> callForDocuments(ConnectionPtr connection, QByteArray method, QUrl url,
                                             std::optional<nlohmann::ordered_json> body = std::nullopt);

// What a :batchGet answered: the documents found and every document the
// service answered for (found or missing), by relative path. The service may
// answer in any order.
struct BatchRead {
    QHash<QString, Document> found;
    QSet<QString> answered;
};
QCoro::Task<BatchRead> batchGet(ConnectionPtr connection, QStringList fullNames, QByteArray transaction = {});

// Refuses, before any request, a segment that the path grammar cannot hold.
void checkSegment(const QString &segment, const char *what);

} // namespace platform::firestore::detail
