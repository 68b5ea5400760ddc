#pragma once

// A bare Firestore Listen stream over gRPC for the tests, built on the
// generated stubs only: what the server sent, message by message, with no
// client library in between.

#include "google/firestore/v1/firestore.grpc.pb.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

namespace v1 = google::firestore::v1;

class RawListen {
public:
    // hostPort "127.0.0.1:N"; bearer empty sends no authorization.
    RawListen(const std::string &hostPort, const std::string &projectId, const std::string &bearer);
    ~RawListen(); // cancels the stream

    std::string database() const { return m_database; }
    std::string documentName(const QString &path) const;

    void addDocuments(int targetId, const QStringList &paths, const std::string &resumeToken = {});
    // A query on the collection collectionId under parent ("" = the root);
    // where is a Filter in the proto's JSON form (empty: no filter).
    void addQuery(int targetId, const QString &parent, const std::string &collectionId, const std::string &whereJson = {},
                  const std::string &resumeToken = {});
    void removeTarget(int targetId);
    void send(const v1::ListenRequest &request);

    std::vector<v1::ListenResponse> responses() const;
    // Runs the event loop until count messages have come (or the stream ended).
    bool waitForCount(size_t count);
    // Runs the event loop until the server ends the stream; its status.
    std::optional<grpc::Status> waitForEnd();
    // The last resume token any target change carried.
    std::string lastResumeToken() const;

private:
    std::string m_database;
    std::unique_ptr<v1::Firestore::Stub> m_stub;
    grpc::ClientContext m_context;
    std::unique_ptr<grpc::ClientReaderWriter<v1::ListenRequest, v1::ListenResponse>> m_stream;
    mutable std::mutex m_mutex;
    std::vector<v1::ListenResponse> m_responses;
    std::optional<grpc::Status> m_status;
    std::thread m_reader;
};

// Opens a Listen stream, sends it bytes that are no ListenRequest (a string
// field that is not UTF-8) and returns how the server ended the stream.
grpc::Status sendUndecodableListenRequest(const std::string &hostPort, const std::string &projectId,
                                          const std::string &bearer);

// One line per message, with paths below the documents root:
// "ADD 1", "CURRENT 1", "NO_CHANGE", "change c/a [1]", "delete c/a [1]",
// "remove c/a [2]", "filter 2 count 3".
QString describe(const v1::ListenResponse &response, const std::string &documentsRoot);
QStringList describeAll(const std::vector<v1::ListenResponse> &responses, const std::string &documentsRoot);

// What a client shows from the messages: the documents of each target, as
// "id{field: value, ...}" in id order, taken at each consistent point (a
// NO_CHANGE for every target with a read time) once the target is current,
// and only when it changed. An existence filter whose count differs from
// what the target holds empties the target, which then waits to be listened
// to again without a token (takeMismatches()).
class SnapshotView {
public:
    explicit SnapshotView(std::string documentsRoot) : m_root(std::move(documentsRoot)) {}
    void apply(const v1::ListenResponse &response);
    const QStringList &snapshots() const { return m_snapshots; }
    std::vector<int> takeMismatches() { return std::exchange(m_mismatches, {}); }
    // A new stream's view that starts from the documents this one holds, as
    // a client resuming its targets does.
    SnapshotView resumed() const;

private:
    struct Target {
        std::map<std::string, std::string> documents; // name -> description
        bool current = false;
    };
    std::string m_root;
    std::map<int, Target> m_targets;
    QStringList m_snapshots;
    std::vector<int> m_mismatches;
    std::set<int> m_relistening;            // mismatched, until the server confirms the removal
    std::map<int, QString> m_lastShown;     // kept across a re-listen, as a client's view is
};

} // namespace testing_support
