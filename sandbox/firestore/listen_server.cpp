#include "sandbox/firestore/listen_server.h"

#include "sandbox/firestore/grpc_documents.h"
#include "sandbox/firestore/listen_session.h"
#include "sandbox/identity/accounts.h"
#include "sandbox/server/route.h"
#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"
#include "sandbox/store/database.h"

#include "google/firestore/v1/firestore.grpc.pb.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <deque>
#include <grpcpp/grpcpp.h>
#include <mutex>
#include <optional>

namespace sandbox::firestore {

namespace {

grpc::Status statusOf(const HttpError &e) { return grpc_rest::statusOf(e.response); }

std::string serialized(const grpc::ByteBuffer &buffer, bool *ok) {
    std::vector<grpc::Slice> slices;
    *ok = buffer.Dump(&slices).ok();
    std::string out;
    for (const grpc::Slice &s : slices) out.append(reinterpret_cast<const char *>(s.begin()), s.size());
    return out;
}

using Wire = ListenSession::Wire;

grpc::ByteBuffer bufferOf(const Wire &bytes) {
    grpc::Slice slice(*bytes);
    return grpc::ByteBuffer(&slice, 1);
}


std::string authorizationOf(grpc::CallbackServerContext *context) {
    const auto &metadata = context->client_metadata();
    const auto it = metadata.find("authorization");
    return it == metadata.end() ? std::string() : std::string(it->second.data(), it->second.size());
}

} // namespace

// One Listen stream. gRPC drives it from its own threads and deletes it when
// done; the server thread only queues answers or asks it to finish, through
// the shared handle, which outlives it. The messages cross as bytes, so a
// request that cannot be decoded is told apart from the client closing.
class ListenCall : public std::enable_shared_from_this<ListenCall> {
public:
    class Reactor;

    // False once the stream is ending: nothing more goes to it. An answer
    // to the client's own request (a target's documents) is queued whole.
    bool send(const std::vector<Wire> &responses, bool answer);
    void finish(const grpc::Status &status);

private:
    friend class Reactor;
    std::recursive_mutex m_mutex;
    Reactor *m_reactor = nullptr; // null once gRPC is done with the stream
};

class ListenCall::Reactor : public grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer> {
public:
    Reactor(grpc::CallbackServerContext *context, ListenServer *server)
        : m_server(server), m_call(std::make_shared<ListenCall>()), m_queueLimit(ListenServer::kQueueLimit) {
        m_call->m_reactor = this;
        const std::string authorization = authorizationOf(context);
        auto call = m_call;
        m_server->post([server, call, authorization] { server->opened(call, authorization); });
        StartRead(&m_request);
    }

    // Both under the call's mutex. False once the stream is ending.
    bool enqueue(const std::vector<Wire> &responses, bool answer) {
        if (m_finishing) return false;
        // What the client asked for is not counted against it: a large
        // query's first documents outgrow the limit however fast it reads.
        for (const Wire &r : responses) {
            m_outgoing.push_back(bufferOf(r));
            m_counted.push_back(answer ? 0 : qint64(m_outgoing.back().Length()));
            m_queued += m_counted.back();
        }
        // A client that does not read holds its answers here: past the
        // limit it is ended, as the service ends a stream that falls behind.
        if (m_queued > m_queueLimit) {
            dropQueued();
            finishWith(grpc::Status(grpc::RESOURCE_EXHAUSTED, "The listen stream's client does not read its responses."));
            return false;
        }
        if (!m_writing && !m_outgoing.empty()) writeFront();
        return true;
    }
    void finishWith(const grpc::Status &status) {
        if (m_finishing) return;
        m_finishing = status;
        if (!m_writing) Finish(status);
    }

    void OnReadDone(bool ok) override {
        if (!ok) {
            // The client closed its side or went away.
            std::lock_guard lock(m_call->m_mutex);
            finishWith(grpc::Status::OK);
            return;
        }
        bool decoded = false;
        std::string request = serialized(m_request, &decoded);
        auto call = m_call;
        ListenServer *server = m_server;
        m_server->post([server, call, request, decoded] { server->requested(call, request, decoded); });
        StartRead(&m_request);
    }

    void OnWriteDone(bool ok) override {
        std::lock_guard lock(m_call->m_mutex);
        if (!m_outgoing.empty()) {
            m_queued -= m_counted.front();
            m_outgoing.pop_front();
            m_counted.pop_front();
        }
        m_writing = false;
        if (!ok) dropQueued();
        if (!m_outgoing.empty() && !m_finishing) {
            writeFront();
        } else if (m_finishing) {
            Finish(*m_finishing);
        }
    }

    void OnCancel() override {
        std::lock_guard lock(m_call->m_mutex);
        dropQueued();
        finishWith(grpc::Status::CANCELLED);
    }

    void OnDone() override {
        {
            std::lock_guard lock(m_call->m_mutex);
            m_call->m_reactor = nullptr;
        }
        auto call = m_call;
        ListenServer *server = m_server;
        m_server->post([server, call] { server->ended(call); });
        delete this;
    }

private:
    // One write in flight at a time. (A buffer hint would let a pass's
    // messages leave together, but gRPC then holds the write's completion
    // until something flushes it, and the next one never starts.)
    void writeFront() {
        m_writing = true;
        StartWrite(&m_outgoing.front());
    }

    // Everything but a write in flight, which still reads the front message.
    void dropQueued() {
        const qsizetype kept = m_writing && !m_outgoing.empty() ? 1 : 0;
        m_outgoing.erase(m_outgoing.begin() + kept, m_outgoing.end());
        m_counted.erase(m_counted.begin() + kept, m_counted.end());
        m_queued = 0;
        for (const qint64 n : m_counted) m_queued += n;
    }

    ListenServer *m_server;
    std::shared_ptr<ListenCall> m_call;
    grpc::ByteBuffer m_request;
    std::deque<grpc::ByteBuffer> m_outgoing; // front: the write in flight
    std::deque<qint64> m_counted;             // each message's bytes counted in m_queued
    qint64 m_queued = 0;                      // bytes in m_outgoing, answers left out
    const qint64 m_queueLimit;
    bool m_writing = false;
    std::optional<grpc::Status> m_finishing;
};

bool ListenCall::send(const std::vector<Wire> &responses, bool answer) {
    std::lock_guard lock(m_mutex);
    if (!m_reactor) return false;
    return responses.empty() || m_reactor->enqueue(responses, answer);
}

void ListenCall::finish(const grpc::Status &status) {
    std::lock_guard lock(m_mutex);
    if (m_reactor) m_reactor->finishWith(status);
}

namespace {

// A server-streaming document call: the REST answer's elements, written in turn.
template <class T>
class StreamWriter : public grpc::ServerWriteReactor<T> {
public:
    // On the server's thread, once: writes the messages, then finishes.
    void deliver(std::vector<T> messages, const grpc::Status &status) {
        m_messages = std::move(messages);
        m_status = status;
        next();
    }
    void OnWriteDone(bool ok) override {
        if (!ok) this->Finish(grpc::Status::CANCELLED);
        else next();
    }
    void OnDone() override { delete this; }

private:
    void next() {
        if (m_next < m_messages.size()) this->StartWrite(&m_messages[m_next++]);
        else this->Finish(m_status);
    }
    std::vector<T> m_messages;
    size_t m_next = 0;
    grpc::Status m_status;
};

using F = v1::Firestore;
// Every method as a callback, Listen on raw bytes; those not served answer UNIMPLEMENTED.
using ServiceBase = F::WithCallbackMethod_GetDocument<F::WithCallbackMethod_ListDocuments<
    F::WithCallbackMethod_UpdateDocument<F::WithCallbackMethod_DeleteDocument<F::WithCallbackMethod_BatchGetDocuments<
        F::WithCallbackMethod_BeginTransaction<F::WithCallbackMethod_Commit<F::WithCallbackMethod_Rollback<
            F::WithCallbackMethod_RunQuery<F::WithCallbackMethod_ExecutePipeline<F::WithCallbackMethod_RunAggregationQuery<
                F::WithCallbackMethod_PartitionQuery<F::WithCallbackMethod_Write<F::WithRawCallbackMethod_Listen<
                    F::WithCallbackMethod_ListCollectionIds<F::WithCallbackMethod_BatchWrite<
                        F::WithCallbackMethod_CreateDocument<F::Service>>>>>>>>>>>>>>>>>;

} // namespace

class ListenServer::Service : public ServiceBase {
public:
    explicit Service(ListenServer *server) : m_server(server) {}

    grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer> *Listen(grpc::CallbackServerContext *context) override {
        return new ListenCall::Reactor(context, m_server);
    }

    grpc::ServerUnaryReactor *GetDocument(grpc::CallbackServerContext *c, const v1::GetDocumentRequest *r,
                                          v1::Document *out) override {
        return unary(c, grpc_rest::toRest(*r), out);
    }
    grpc::ServerUnaryReactor *ListDocuments(grpc::CallbackServerContext *c, const v1::ListDocumentsRequest *r,
                                            v1::ListDocumentsResponse *out) override {
        return unary(c, grpc_rest::toRest(*r), out);
    }
    grpc::ServerUnaryReactor *CreateDocument(grpc::CallbackServerContext *c, const v1::CreateDocumentRequest *r,
                                             v1::Document *out) override {
        return unary(c, grpc_rest::toRest(*r), out);
    }
    grpc::ServerUnaryReactor *UpdateDocument(grpc::CallbackServerContext *c, const v1::UpdateDocumentRequest *r,
                                             v1::Document *out) override {
        return unary(c, grpc_rest::toRest(*r), out);
    }
    grpc::ServerUnaryReactor *DeleteDocument(grpc::CallbackServerContext *c, const v1::DeleteDocumentRequest *r,
                                             google::protobuf::Empty *out) override {
        return unary(c, grpc_rest::toRest(*r), out);
    }
    grpc::ServerUnaryReactor *BeginTransaction(grpc::CallbackServerContext *c, const v1::BeginTransactionRequest *r,
                                               v1::BeginTransactionResponse *out) override {
        return unary(c, grpc_rest::toRest(*r), out);
    }
    grpc::ServerUnaryReactor *Commit(grpc::CallbackServerContext *c, const v1::CommitRequest *r,
                                     v1::CommitResponse *out) override {
        return unary(c, grpc_rest::toRest(*r), out);
    }
    grpc::ServerUnaryReactor *Rollback(grpc::CallbackServerContext *c, const v1::RollbackRequest *r,
                                       google::protobuf::Empty *out) override {
        return unary(c, grpc_rest::toRest(*r), out);
    }
    grpc::ServerWriteReactor<v1::BatchGetDocumentsResponse> *
    BatchGetDocuments(grpc::CallbackServerContext *c, const v1::BatchGetDocumentsRequest *r) override {
        return streamed<v1::BatchGetDocumentsResponse>(c, grpc_rest::toRest(*r));
    }
    grpc::ServerWriteReactor<v1::RunQueryResponse> *RunQuery(grpc::CallbackServerContext *c,
                                                              const v1::RunQueryRequest *r) override {
        return streamed<v1::RunQueryResponse>(c, grpc_rest::toRest(*r));
    }

private:
    static void authorize(grpc::CallbackServerContext *c, Request &request) {
        const std::string authorization = authorizationOf(c);
        if (!authorization.empty()) request.headers.append({"authorization", QByteArray::fromStdString(authorization)});
    }

    grpc::ServerUnaryReactor *unary(grpc::CallbackServerContext *c, Request request, google::protobuf::Message *out) {
        grpc::ServerUnaryReactor *reactor = c->DefaultReactor();
        authorize(c, request);
        m_server->serveRest(
            std::move(request), [reactor, out](const Response &r) { reactor->Finish(grpc_rest::fromRest(r, out)); },
            [reactor] { reactor->Finish(grpc::Status(grpc::UNAVAILABLE, "The sandbox is stopping.")); });
        return reactor;
    }

    template <class T>
    grpc::ServerWriteReactor<T> *streamed(grpc::CallbackServerContext *c, Request request) {
        auto *writer = new StreamWriter<T>();
        authorize(c, request);
        m_server->serveRest(
            std::move(request),
            [writer](const Response &r) {
                std::vector<T> messages;
                const grpc::Status status = grpc_rest::fromRestStream(r, &messages);
                writer->deliver(std::move(messages), status);
            },
            [writer] { writer->deliver({}, grpc::Status(grpc::UNAVAILABLE, "The sandbox is stopping.")); });
        return writer;
    }

    ListenServer *m_server;
};

ListenServer::ListenServer(Services &services, Dispatch dispatch, QObject *parent)
    : QObject(parent), m_s(services), m_dispatch(std::move(dispatch)) {
    m_sending.start();
}

ListenServer::~ListenServer() {
    m_s.setDocumentObserver({});
    m_sending.stop();
    // Document calls still queued here would never be answered: gRPC would wait for them.
    std::map<quint64, std::function<void()>> pending;
    {
        std::lock_guard lock(m_pendingMutex);
        pending = std::exchange(m_pending, {});
    }
    for (auto &[id, abort] : pending) abort();
    if (m_server) {
        // Cancels the open streams; each finishes on its own, without this thread.
        m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
        m_server->Wait();
    }
}

quint16 ListenServer::start(quint16 port) {
    m_service = std::make_unique<Service>(this);
    int chosen = 0;
    grpc::ServerBuilder builder;
    // A port is ours alone: with SO_REUSEPORT a second sandbox on the same
    // port would share the connections instead of failing to bind.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    builder.AddListeningPort("127.0.0.1:" + std::to_string(port), grpc::InsecureServerCredentials(), &chosen);
    builder.RegisterService(m_service.get());
    m_server = builder.BuildAndStart();
    if (!m_server || chosen == 0) {
        m_server.reset();
        return 0;
    }
    m_port = quint16(chosen);
    m_s.setDocumentObserver([this](const QString &path, const std::shared_ptr<const StoredDocument> &now) {
        documentChanged(path, now);
    });
    m_lastLogged = lastLoggedWrite(m_s);
    m_dataVersion = m_s.db().dataVersion();
    m_othersWrites = new QTimer(this);
    // Polling one counter costs next to nothing; a tenth of a second is
    // within what a live list is expected to lag.
    m_othersWrites->setInterval(100);
    connect(m_othersWrites, &QTimer::timeout, this, &ListenServer::passOnOthersWrites);
    m_othersWrites->start();
    return m_port;
}

void ListenServer::passOnOthersWrites() {
    try {
        if (m_s.db().inTransaction()) return;
        // Read before the log, so a commit landing in between is looked for next time.
        const qint64 version = m_s.db().dataVersion();
        if (version == m_dataVersion) return;
        const QStringList written = othersWritesSince(m_s, &m_lastLogged);
        m_dataVersion = version;
        // Each document read once however often it was written meanwhile.
        const QSet<QString> paths(written.begin(), written.end());
        std::vector<Change> changes;
        for (const QString &path : paths) {
            if (path.isEmpty()) {
                changes.emplace_back(QString(), nullptr);
                continue;
            }
            std::optional<StoredDocument> now = getDocument(m_s, path);
            changes.emplace_back(path, now ? std::make_shared<const StoredDocument>(std::move(*now)) : nullptr);
        }
        if (!changes.empty()) take(changes);
    } catch (const std::exception &e) {
        // Busy or locked by the other writer: looked at again on the next tick.
        qWarning().noquote() << "sandbox: reading other writers' log:" << e.what();
    }
}

void ListenServer::serveRest(Request request, std::function<void(const Response &)> onAnswer,
                             std::function<void()> onAbort) {
    quint64 id = 0;
    {
        std::lock_guard lock(m_pendingMutex);
        id = ++m_nextPending;
        m_pending.emplace(id, std::move(onAbort));
    }
    post([this, id, request = std::move(request), onAnswer = std::move(onAnswer)] {
        int delayMs = 0;
        const Response response = m_dispatch(request, &delayMs);
        if (delayMs <= 0) {
            if (takePending(id)) onAnswer(response);
            return;
        }
        QTimer::singleShot(delayMs, this, [this, id, response, onAnswer] {
            if (takePending(id)) onAnswer(response);
        });
    });
}

bool ListenServer::takePending(quint64 id) {
    std::lock_guard lock(m_pendingMutex);
    return m_pending.erase(id) > 0;
}

void ListenServer::post(std::function<void()> onOwnThread) {
    // Dropped with this object when it is gone by then.
    QMetaObject::invokeMethod(this, std::move(onOwnThread), Qt::QueuedConnection);
}

namespace {

const char *const kBadCredentials = "Request had invalid authentication credentials. Expected OAuth 2 access token, "
                                    "login cookie or other valid authentication credential.";

} // namespace

void ListenServer::opened(const std::shared_ptr<ListenCall> &call, const std::string &authorization) {
    // The same check as the REST interface: a sandbox ID token as the bearer.
    if (authorization.empty()) {
        finishLater(call, grpc::Status(grpc::PERMISSION_DENIED, "Missing or insufficient permissions."));
        return;
    }
    const QString header = QString::fromStdString(authorization);
    const QString token = header.mid(7).trimmed();
    const identity::Verified verified = header.startsWith(QLatin1String("Bearer ")) ? identity::verifyIdToken(m_s, token)
                                                                                      : identity::Verified{};
    if (!verified.account) {
        finishLater(call, grpc::Status(grpc::UNAUTHENTICATED, kBadCredentials));
        return;
    }
    // Verified just now, so its payload is ours and well formed.
    const QByteArray payload = crypto::fromBase64Url(token.toLatin1().split('.').value(1));
    const qint64 expires = parseJson(payload).value_or(Json::object()).value("exp", qint64(0));
    m_sessions.emplace(call, Open{std::make_unique<ListenSession>(m_s, verified.account->localId), expires});
}

bool ListenServer::stillAuthorised(const std::shared_ptr<ListenCall> &call, const Open &open) {
    // A stream lives only as long as the ID token it opened with: once that
    // has expired the service ends the stream, and the client comes back
    // with a fresh token. The token is not looked up again, as the service
    // does not: a stream outlives a reset of the accounts until then.
    if (m_s.nowSeconds() < open.expiresAt) return true;
    finishLater(call, grpc::Status(grpc::UNAUTHENTICATED, kBadCredentials));
    return false;
}

void ListenServer::requested(const std::shared_ptr<ListenCall> &call, const std::string &serializedRequest,
                             bool decoded) {
    const auto it = m_sessions.find(call);
    if (it == m_sessions.end()) return; // refused when it opened
    if (!stillAuthorised(call, it->second)) {
        m_sessions.erase(it);
        return;
    }
    v1::ListenRequest request;
    if (!decoded || !request.ParseFromString(serializedRequest)) {
        finishLater(call, grpc::Status(grpc::INVALID_ARGUMENT, "Invalid ListenRequest: the message cannot be decoded."));
        m_sessions.erase(it);
        return;
    }
    try {
        sendLater(call, it->second.session->handle(request), /*answer=*/true);
    } catch (const HttpError &e) {
        finishLater(call, statusOf(e));
        m_sessions.erase(it);
    } catch (const std::exception &e) {
        finishLater(call, grpc::Status(grpc::INTERNAL, e.what()));
        m_sessions.erase(it);
    }
}

void ListenServer::ended(const std::shared_ptr<ListenCall> &call) { m_sessions.erase(call); }

void ListenServer::sendLater(const std::shared_ptr<ListenCall> &call, std::vector<Wire> responses, bool answer) {
    if (responses.empty()) return;
    // Runs before this object goes: its destructor stops the sending thread first.
    m_sending.post([this, call, responses = std::move(responses), answer] {
        if (call->send(responses, answer)) return;
        // Ending (its client fell behind): answered no more.
        post([this, call] { m_sessions.erase(call); });
    });
}

void ListenServer::finishLater(const std::shared_ptr<ListenCall> &call, const grpc::Status &status) {
    // After what was queued for it before.
    m_sending.post([call, status] { call->finish(status); });
}

void ListenServer::documentChanged(const QString &path, std::shared_ptr<const StoredDocument> now) {
    changedThrough(m_s.db(), path, std::move(now));
}

namespace {

// What one transaction on one connection has written so far; its commit
// callback holds it, so a rollback drops it with the callback.
struct CommitBatch {
    Database *db = nullptr;
    quint64 transaction = 0; // Database::transactionSerial
    std::vector<std::pair<QString, std::shared_ptr<const StoredDocument>>> changes;
};
thread_local std::weak_ptr<CommitBatch> t_open;

} // namespace

void ListenServer::changedThrough(Database &db, const QString &path, std::shared_ptr<const StoredDocument> now) {
    // What a transaction wrote counts once it has committed: a rolled-back
    // write sends nothing.
    if (!db.inTransaction()) {
        post([this, changes = std::vector<Change>{{path, std::move(now)}}] { take(changes); });
        return;
    }
    std::shared_ptr<CommitBatch> batch = t_open.lock();
    // A commit may be shared and its callbacks run later: a later
    // transaction of this thread meanwhile is a batch of its own.
    if (!batch || batch->db != &db || batch->transaction != db.transactionSerial()) {
        batch = std::make_shared<CommitBatch>();
        batch->db = &db;
        batch->transaction = db.transactionSerial();
        t_open = batch;
        db.afterCommit([this, batch] {
            t_open.reset();
            post([this, changes = std::move(batch->changes)] { take(changes); });
        });
    }
    batch->changes.emplace_back(path, std::move(now));
}

void ListenServer::take(const std::vector<Change> &changes) {
    for (const auto &[path, now] : changes) {
        if (path.isEmpty())
            m_changedAll = true;
        else
            m_changed[path] = now;
    }
    // One pass for all that a burst of writes changed, and at most one
    // per kPassInterval: each pass costs a message or two per stream, so
    // a steady stream of writes would otherwise cost every stream that
    // much per write. A write after a quiet spell goes out at once.
    if (!m_flushQueued) {
        m_flushQueued = true;
        const qint64 wait = m_lastPass.isValid() ? kPassInterval.count() - m_lastPass.elapsed() : 0;
        if (wait > 0)
            QTimer::singleShot(int(wait), this, &ListenServer::flush);
        else
            QMetaObject::invokeMethod(this, &ListenServer::flush, Qt::QueuedConnection);
    }
}

void ListenServer::flush() {
    m_flushQueued = false;
    m_lastPass.start();
    const ListenSession::Changes changes = std::exchange(m_changed, {});
    const bool all = std::exchange(m_changedAll, false);
    // Matched and serialised once for every stream.
    ListenSession::Pass pass;
    pass.readMicros = m_s.nowMicros();
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (!stillAuthorised(it->first, it->second)) {
            it = m_sessions.erase(it);
            continue;
        }
        try {
            sendLater(it->first, it->second.session->changed(changes, all, pass));
            ++it;
        } catch (const std::exception &e) {
            finishLater(it->first, grpc::Status(grpc::INTERNAL, e.what()));
            it = m_sessions.erase(it);
        }
    }
}

} // namespace sandbox::firestore
