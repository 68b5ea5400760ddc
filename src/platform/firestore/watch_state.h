#pragma once

// Internal to the Firestore client: what one Listen stream knows of its
// targets. Fed the service's responses in order, it keeps each target's
// documents and says when a target has a new consistent snapshot to deliver.
// It does no I/O and calls nobody: the caller sends the requests it returns
// and hands out the snapshots, so it can be driven by hand in tests.

#include "platform/errors.h"
#include "platform/firestore/connection.h"
#include "platform/firestore/document.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "google/firestore/v1/firestore.pb.h"

namespace platform::firestore::detail {

namespace v1 = google::firestore::v1;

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
    QList<v1::ListenRequest> requests; // to send, in order
    QList<TargetSnapshot> snapshots;
    QList<TargetFailure> failures; // targets the service dropped; they are gone
};

class WatchState {
public:
    explicit WatchState(ConnectionPtr connection) : m_connection(std::move(connection)) {}

    // A new target (its target_id is set here); gives the request that adds it.
    v1::ListenRequest add(int targetId, v1::Target target, QList<TargetOrder> order = {});
    // Forgets the target; gives the request that removes it from a live stream.
    std::optional<v1::ListenRequest> remove(int targetId);
    bool contains(int targetId) const { return m_targets.contains(targetId); }
    bool isEmpty() const { return m_targets.isEmpty(); }

    // A new stream: every target is added again, from its resume token when it has one.
    QList<v1::ListenRequest> restart();
    WatchOutcome handle(const v1::ListenResponse &response);

    // What the service last said can resume the target (tests and diagnostics).
    QByteArray resumeToken(int targetId) const;

private:
    struct Target {
        v1::Target asked;
        QList<TargetOrder> order;
        QMap<QString, Document> documents; // by full name
        QByteArray resumeToken;
        int pendingResponses = 0; // adds and removes sent and not yet answered
        bool current = false;
        bool changed = false;
        bool delivered = false;
    };

    v1::ListenRequest addRequest(int targetId, Target &t) const;
    v1::ListenRequest removeRequest(int targetId) const;
    QList<int> idsOf(const google::protobuf::RepeatedField<int32_t> &ids) const;
    void put(Target &t, const QString &name, const Document &doc);
    void drop(Target &t, const QString &name);
    void handleTargetChange(const v1::TargetChange &change, WatchOutcome &out);
    void deliver(QList<int> ids, WatchOutcome &out);
    TargetSnapshot snapshotOf(int targetId, const Target &t) const;

    ConnectionPtr m_connection;
    QHash<int, Target> m_targets;
};

// A stored document from its wire message.
Document documentFromProto(const Connection &connection, const v1::Document &doc);
Value valueFromProto(const v1::Value &value);
// The error a gRPC status code and message stand for.
PlatformError errorFromStatus(int code, const QString &message);

} // namespace platform::firestore::detail
