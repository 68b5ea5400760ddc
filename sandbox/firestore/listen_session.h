#pragma once

#include "sandbox/firestore/document_store.h"

#include "google/firestore/v1/firestore.pb.h"

#include <QSet>
#include <map>
#include <vector>

namespace sandbox::firestore {

namespace v1 = google::firestore::v1;

// What one Listen stream watches and what its client has been sent. Used on
// the sandbox's thread only; every answer is read from the store as it is
// now, so a write that was rolled back sends nothing.
class ListenSession {
public:
    explicit ListenSession(Services &s) : m_s(s) {}

    // Adds or removes a target; the answers to send, in order. Throws
    // HttpError (the REST interface's envelope) for a request it refuses.
    std::vector<v1::ListenResponse> handle(const v1::ListenRequest &request);
    // The changes to the targets after writes to these paths (all: after a
    // reset, any document may have gone).
    std::vector<v1::ListenResponse> changed(const QSet<QString> &paths, bool all);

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
        std::map<QString, qint64> known; // path -> update time the client holds
    };

    Target parseTarget(const v1::Target &target);
    bool watches(const Target &t, const QString &path) const;
    std::vector<StoredDocument> current(Target &t);
    // Sends what differs between what the client holds and docs; true when
    // anything was sent.
    bool sendDifferences(Target &t, const std::vector<StoredDocument> &docs, qint64 readMicros,
                         std::vector<v1::ListenResponse> &out);
    v1::ListenResponse targetChange(v1::TargetChange::TargetChangeType type, const std::vector<int> &ids,
                                    qint64 readMicros, bool withToken) const;
    v1::Document toProto(const StoredDocument &doc, const QList<QStringList> &mask) const;

    Services &m_s;
    std::map<int, Target> m_targets;
};

} // namespace sandbox::firestore
