#pragma once

#include "sandbox/server/route.h"
#include "sandbox/server/serving_thread.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QTimer;

namespace grpc {
class Server;
class Status;
}

namespace sandbox {
class Database;
class Services;
namespace firestore {

class ListenCall;
class ListenSession;
struct StoredDocument;

// Serves Firestore's gRPC service (plaintext) on a loopback port of its own:
// Listen, and the document methods, which go through the REST routes
// (dispatch) so both interfaces share the store, token checks, limits,
// faults and request log. gRPC's threads only carry messages; every
// stream's targets are kept and answered, and every document call is
// dispatched, on the thread this object lives in, the one that owns
// Services, which also tells it of every document write.
class ListenServer : public QObject {
    Q_OBJECT
public:
    // Routes one REST request on this thread; sets delayMs when the answer must wait.
    using Dispatch = std::function<Response(const Request &, int *delayMs)>;
    ListenServer(Services &services, Dispatch dispatch, QObject *parent = nullptr);
    ~ListenServer() override;

    // Listens on 127.0.0.1 (0: a free port); the port, or 0 when it cannot.
    quint16 start(quint16 port = 0);
    quint16 port() const { return m_port; }
    // Bytes of responses a stream may have waiting for its client to read;
    // past that the stream ends with RESOURCE_EXHAUSTED.
    static constexpr qint64 kQueueLimit = 16 * 1024 * 1024;

    // From gRPC's threads: a document call, answered through onAnswer on
    // this thread, or through onAbort when the server goes first.
    void serveRest(Request request, std::function<void(const Response &)> onAnswer, std::function<void()> onAbort);
    // From gRPC's threads: a stream opened, asked something, or ended.
    void post(std::function<void()> onOwnThread);
    void opened(const std::shared_ptr<ListenCall> &call, const std::string &authorization);
    void requested(const std::shared_ptr<ListenCall> &call, const std::string &serializedRequest, bool decoded);
    void ended(const std::shared_ptr<ListenCall> &call);
    // A document written, with what it holds now (null: deleted), or every
    // document (""): once the writer has committed, each target is told of
    // it by matching the document, not by reading its results again.
    void documentChanged(const QString &path, std::shared_ptr<const StoredDocument> now);
    // The same from any thread, for a write made through db: told once its
    // transaction has committed, all of a commit at once. The notice leaves
    // while the writer still holds the file's write gate, so notices queue
    // here in the order of the commits: an older version never overtakes a
    // newer one.
    void changedThrough(Database &db, const QString &path, std::shared_ptr<const StoredDocument> now);

private:
    class Service;
    void flush();
    using Change = std::pair<QString, std::shared_ptr<const StoredDocument>>;
    void take(const std::vector<Change> &changes);
    // What other processes (another sandbox, the command line) committed to
    // the folder reaches the targets too: their writes are logged beside the
    // documents, and looked for whenever the file has changed.
    void passOnOthersWrites();
    // Hands responses to a stream on the sending thread, in the order asked;
    // a stream that is ending is let go here.
    // answer: the responses answer the client's own request (see ListenCall::send).
    void sendLater(const std::shared_ptr<ListenCall> &call, std::vector<std::shared_ptr<const std::string>> responses,
                   bool answer = false);
    void finishLater(const std::shared_ptr<ListenCall> &call, const grpc::Status &status);

    Services &m_s;
    Dispatch m_dispatch;
    std::unique_ptr<Service> m_service;
    std::unique_ptr<grpc::Server> m_server;
    quint16 m_port = 0;
    struct Open {
        std::unique_ptr<ListenSession> session;
        qint64 expiresAt = 0; // seconds: when the stream's ID token expires
    };
    // False (and the stream ended) once the stream's ID token has expired.
    bool stillAuthorised(const std::shared_ptr<ListenCall> &call, const Open &open);

    std::map<std::shared_ptr<ListenCall>, Open> m_sessions;
    // Queuing the responses with gRPC costs per stream: it is done beside
    // this thread, which meanwhile goes on answering requests.
    ServingThread m_sending;
    std::map<QString, std::shared_ptr<const StoredDocument>> m_changed;
    bool m_changedAll = false;
    bool m_flushQueued = false;
    // Under a steady stream of writes each stream gets at most 25 passes a
    // second: at 100, 50 streams' messages took half the machine from the
    // writers. A lag well below what a live list is expected to have.
    static constexpr std::chrono::milliseconds kPassInterval{40};
    QElapsedTimer m_lastPass;
    QTimer *m_othersWrites = nullptr;
    // Runs a while after a large answer (a first snapshot): the C library's
    // allocator on Linux keeps what the answer freed unless told to give it back.
    QTimer *m_releaseFreed = nullptr;
    qint64 m_dataVersion = 0;
    qint64 m_lastLogged = 0;
    // Document calls not answered yet, by number: ended when the server stops.
    std::mutex m_pendingMutex;
    std::map<quint64, std::function<void()>> m_pending;
    quint64 m_nextPending = 0;
    bool takePending(quint64 id);
};

} // namespace firestore
} // namespace sandbox
