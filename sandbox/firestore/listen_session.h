#pragma once

#include "sandbox/firestore/document_store.h"

#include "google/firestore/v1/firestore.pb.h"

#include "sandbox/firestore/query.h"

#include <QSet>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sandbox::firestore {

namespace v1 = google::firestore::v1;

// What one Listen stream watches and what its client has been sent. Used on
// the sandbox's thread only. A target added is read from the store; after
// that, written documents are matched against each target, and only a
// windowed query (limit, offset, cursors) is read again when touched.
class ListenSession {
public:
    // uid: the account the stream was opened with, for the security rules.
    ListenSession(Services &s, QString uid) : m_s(s), m_uid(std::move(uid)) {}

    // Documents written since the last call, by path (null: deleted).
    using Changes = std::map<QString, std::shared_ptr<const StoredDocument>>;
    // One response as it goes on the wire, shared by every stream it goes to.
    using Wire = std::shared_ptr<const std::string>;
    static Wire wire(const v1::ListenResponse &response);
    // What one pass over every stream works out once for all of them: many
    // streams watch the same queries under the same target ids, so a write
    // is matched once per query and serialised once per target id.
    struct Pass {
        qint64 readMicros = 0;
        std::map<std::pair<QString, int>, Wire> documentChanges; // (path, target id)
        std::map<std::pair<QString, QString>, bool> matches;     // (query, path): in its results
        Wire consistent;                                          // the pass's NO_CHANGE with its token
    };

    // Adds or removes a target; the answers to send, in order. A target
    // that cannot be served is answered with its removal and the cause;
    // throws HttpError (the REST interface's envelope) for a request that
    // ends the stream. Each answer is serialised as it is made, so a first
    // snapshot holds its documents once, on the wire, not also as messages.
    std::vector<Wire> handle(const v1::ListenRequest &request);
    // The changes to the targets after these writes (all: after a reset,
    // any document may have gone, and every target is read again).
    std::vector<Wire> changed(const Changes &changes, bool all, Pass &pass);

    // A resume token for the state at micros, and back; false when the token
    // is not one of ours.
    static std::string resumeToken(qint64 micros);
    static bool parseResumeToken(const std::string &token, qint64 *micros);

private:
    struct Target {
        int id = 0;
        bool once = false;
        QStringList documents; // a documents target
        bool isQuery = false;
        QString parent;        // relative to the documents root; "" = the root
        Json query;            // structuredQuery as the REST interface takes it
        QString collectionId;
        bool allDescendants = false;
        QList<QStringList> projection;
        std::shared_ptr<QueryMatcher> matcher; // null: a query without a collection, which holds nothing
        QString queryKey;                      // parent and query: the same for the same results
        std::map<QString, qint64> known; // path -> update time the client holds
    };

    Target parseTarget(const v1::Target &target);
    bool watches(const Target &t, const QString &path) const;
    std::vector<StoredDocument> current(Target &t);
    // Applies written documents to a target that is not windowed; true when anything was sent.
    bool applyChanges(Target &t, const Changes &changes, Pass &pass, std::vector<Wire> &out);
    v1::ListenResponse documentChange(const Target &t, const StoredDocument &d) const;
    // A document that left the target: removed from it, or deleted.
    v1::ListenResponse gone(const Target &t, const QString &path, bool stillExists, qint64 readMicros) const;
    // Sends what differs between what the client holds and docs; true when
    // anything was sent. Each document's fields are let go once sent.
    bool sendDifferences(Target &t, std::vector<StoredDocument> &docs, qint64 readMicros, std::vector<Wire> &out);
    v1::ListenResponse targetChange(v1::TargetChange::TargetChangeType type, const std::vector<int> &ids,
                                    qint64 readMicros, bool withToken) const;

    Services &m_s;
    QString m_uid;
    std::map<int, Target> m_targets;
};

} // namespace sandbox::firestore
