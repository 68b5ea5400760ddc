#pragma once

// Internal to the Firestore client: what one Listen stream knows of its
// targets. Fed the service's responses in order, it keeps each target's
// documents and says when a target has a new consistent snapshot to deliver.
// It does no I/O and calls nobody: the caller sends the requests it returns
// and hands out the snapshots, so it can be driven by hand in tests.
// Requests, responses and targets are the JSON form of the Listen messages
// (ListenRequest, ListenResponse, Target), which leaves out default values.

#include "platform/errors.h"
#include "platform/firestore/connection.h"
#include "platform/firestore/document.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace platform::firestore::detail {

// How a query target orders what it delivers (fields after the first break
// ties; the document name breaks the last tie).
struct TargetOrder {
    QString fieldPath;
    bool descending = false;
};

struct TargetSnapshot {
    int targetId = 0;
    QList<Document> documents; // a document target: empty when the document is missing
};

struct TargetFailure {
    int targetId = 0;
    PlatformError error;
};

struct WatchOutcome {
    QList<nlohmann::json> requests; // to send, in order
    QList<TargetSnapshot> snapshots;
    QList<TargetFailure> failures; // targets the service dropped; they are gone
};

class WatchState {
public:
    explicit WatchState(ConnectionPtr connection) : m_connection(std::move(connection)) {}

    // A new target ({"query": ...} or {"documents": ...}; its targetId is set
    // here); gives the request that adds it.
    nlohmann::json add(int targetId, nlohmann::json target, QList<TargetOrder> order = {});
    // Forgets the target; gives the request that removes it from a live stream.
    std::optional<nlohmann::json> remove(int targetId);
    bool contains(int targetId) const { return m_targets.contains(targetId); }
    bool isEmpty() const { return m_targets.isEmpty(); }

    // A new stream: every target is added again, from its resume token when it has one.
    QList<nlohmann::json> restart();
    // Throws DecodeError for a document it cannot read, before it changes anything.
    // A documentChange's document may come decoded already (decoded, from
    // decodeChange on another thread); its wire form is then not read again.
    WatchOutcome handle(const nlohmann::json &response, const Document *decoded = nullptr);

    // The document of a documentChange response, decoded; its fields are
    // taken out of the response, which keeps the rest. Nothing for any other
    // response or for a document that does not decode (handle then reports
    // it). Touches no state, so it may run on the stream's own thread.
    static std::optional<Document> decodeChange(const Connection &connection, nlohmann::json &response);

    // What the service last said can resume the target (tests and diagnostics).
    QByteArray resumeToken(int targetId) const;

private:
    struct Target {
        nlohmann::json asked;
        QList<TargetOrder> order;
        QMap<QString, Document> documents; // by full name
        std::string resumeToken; // base64, as the service sent it
        int pendingResponses = 0; // adds and removes sent and not yet answered
        bool current = false;
        bool changed = false;
        bool delivered = false;
    };

    nlohmann::json addRequest(int targetId, const Target &t) const;
    nlohmann::json removeRequest(int targetId) const;
    // The ids under key that name targets of this state.
    QList<int> idsOf(const nlohmann::json &message, const char *key) const;
    void put(Target &t, const QString &name, const Document &doc);
    void drop(Target &t, const QString &name);
    // A documentDelete or documentRemove: the document leaves the targets named.
    void dropFrom(const nlohmann::json &gone);
    void handleTargetChange(const nlohmann::json &change, WatchOutcome &out);
    void deliver(QList<int> ids, WatchOutcome &out);
    TargetSnapshot snapshotOf(int targetId, const Target &t) const;

    ConnectionPtr m_connection;
    QHash<int, Target> m_targets;
};

// The error a gRPC status code and message stand for.
PlatformError errorFromStatus(int code, const QString &message);

} // namespace platform::firestore::detail
