#include "sandbox/firestore/listen_server.h"

#include "sandbox/firestore/listen_session.h"
#include "sandbox/identity/accounts.h"
#include "sandbox/server/route.h"
#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"

#include "google/firestore/v1/firestore.grpc.pb.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <chrono>
#include <deque>
#include <grpcpp/grpcpp.h>
#include <mutex>
#include <optional>

namespace sandbox::firestore {

namespace {

// The gRPC code of the REST envelope's canonical status.
grpc::StatusCode codeOf(const std::string &canonical) {
    static const std::map<std::string, grpc::StatusCode> codes = {
        {"INVALID_ARGUMENT", grpc::INVALID_ARGUMENT}, {"NOT_FOUND", grpc::NOT_FOUND},
        {"ALREADY_EXISTS", grpc::ALREADY_EXISTS},     {"PERMISSION_DENIED", grpc::PERMISSION_DENIED},
        {"UNAUTHENTICATED", grpc::UNAUTHENTICATED},   {"FAILED_PRECONDITION", grpc::FAILED_PRECONDITION},
        {"ABORTED", grpc::ABORTED},                   {"RESOURCE_EXHAUSTED", grpc::RESOURCE_EXHAUSTED},
        {"UNAVAILABLE", grpc::UNAVAILABLE},           {"DEADLINE_EXCEEDED", grpc::DEADLINE_EXCEEDED},
    };
    const auto it = codes.find(canonical);
    return it == codes.end() ? grpc::INTERNAL : it->second;
}

grpc::Status statusOf(const HttpError &e) {
    const auto body = Json::parse(e.response.body.toStdString(), nullptr, false);
    const Json error = body.is_object() ? body.value("error", Json::object()) : Json::object();
    return grpc::Status(codeOf(error.value("status", std::string())), error.value("message", std::string()));
}

} // namespace

// One Listen stream. gRPC drives it from its own threads and deletes it when
// done; the server thread only queues answers or asks it to finish, through
// the shared handle, which outlives it.
class ListenCall : public std::enable_shared_from_this<ListenCall> {
public:
    class Reactor;

    void send(std::vector<v1::ListenResponse> responses);
    void finish(const grpc::Status &status);

private:
    friend class Reactor;
    std::recursive_mutex m_mutex;
    Reactor *m_reactor = nullptr; // null once gRPC is done with the stream
};

class ListenCall::Reactor : public grpc::ServerBidiReactor<v1::ListenRequest, v1::ListenResponse> {
public:
    Reactor(grpc::CallbackServerContext *context, ListenServer *server)
        : m_server(server), m_call(std::make_shared<ListenCall>()) {
        m_call->m_reactor = this;
        std::string authorization;
        const auto &metadata = context->client_metadata();
        if (const auto it = metadata.find("authorization"); it != metadata.end())
            authorization.assign(it->second.data(), it->second.size());
        auto call = m_call;
        m_server->post([server, call, authorization] { server->opened(call, authorization); });
        StartRead(&m_request);
    }

    // Both under the call's mutex.
    void enqueue(std::vector<v1::ListenResponse> responses) {
        if (m_finishing) return;
        for (auto &r : responses) m_outgoing.push_back(std::move(r));
        if (!m_writing && !m_outgoing.empty()) {
            m_writing = true;
            StartWrite(&m_outgoing.front());
        }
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
        auto call = m_call;
        ListenServer *server = m_server;
        std::string request = m_request.SerializeAsString();
        m_server->post([server, call, request] { server->requested(call, request); });
        StartRead(&m_request);
    }

    void OnWriteDone(bool ok) override {
        std::lock_guard lock(m_call->m_mutex);
        if (!m_outgoing.empty()) m_outgoing.pop_front();
        m_writing = false;
        if (!ok) m_outgoing.clear();
        if (!m_outgoing.empty() && !m_finishing) {
            m_writing = true;
            StartWrite(&m_outgoing.front());
        } else if (m_finishing) {
            Finish(*m_finishing);
        }
    }

    void OnCancel() override {
        std::lock_guard lock(m_call->m_mutex);
        // A write in flight still reads the front message until OnWriteDone.
        m_outgoing.erase(m_writing ? m_outgoing.begin() + 1 : m_outgoing.begin(), m_outgoing.end());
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
    ListenServer *m_server;
    std::shared_ptr<ListenCall> m_call;
    v1::ListenRequest m_request;
    std::deque<v1::ListenResponse> m_outgoing; // front: the write in flight
    bool m_writing = false;
    std::optional<grpc::Status> m_finishing;
};

void ListenCall::send(std::vector<v1::ListenResponse> responses) {
    if (responses.empty()) return;
    std::lock_guard lock(m_mutex);
    if (m_reactor) m_reactor->enqueue(std::move(responses));
}

void ListenCall::finish(const grpc::Status &status) {
    std::lock_guard lock(m_mutex);
    if (m_reactor) m_reactor->finishWith(status);
}

// Only Listen; every other method answers UNIMPLEMENTED.
class ListenServer::Service : public v1::Firestore::CallbackService {
public:
    explicit Service(ListenServer *server) : m_server(server) {}
    grpc::ServerBidiReactor<v1::ListenRequest, v1::ListenResponse> *Listen(grpc::CallbackServerContext *context) override {
        return new ListenCall::Reactor(context, m_server);
    }

private:
    ListenServer *m_server;
};

ListenServer::ListenServer(Services &services, QObject *parent) : QObject(parent), m_s(services) {}

ListenServer::~ListenServer() {
    m_s.setDocumentObserver({});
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
    builder.AddListeningPort("127.0.0.1:" + std::to_string(port), grpc::InsecureServerCredentials(), &chosen);
    builder.RegisterService(m_service.get());
    m_server = builder.BuildAndStart();
    if (!m_server || chosen == 0) {
        m_server.reset();
        return 0;
    }
    m_port = quint16(chosen);
    m_s.setDocumentObserver([this](const QString &path) { documentChanged(path); });
    return m_port;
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
        call->finish(grpc::Status(grpc::PERMISSION_DENIED, "Missing or insufficient permissions."));
        return;
    }
    const QString header = QString::fromStdString(authorization);
    const QString token = header.mid(7).trimmed();
    if (!header.startsWith(QLatin1String("Bearer ")) || !identity::verifyIdToken(m_s, token).account) {
        call->finish(grpc::Status(grpc::UNAUTHENTICATED, kBadCredentials));
        return;
    }
    // Verified just now, so its payload is ours and well formed.
    const QByteArray payload = crypto::fromBase64Url(token.toLatin1().split('.').value(1));
    const qint64 expires = parseJson(payload).value_or(Json::object()).value("exp", qint64(0));
    m_sessions.emplace(call, Open{std::make_unique<ListenSession>(m_s), expires});
}

bool ListenServer::stillAuthorised(const std::shared_ptr<ListenCall> &call, const Open &open) {
    // A stream lives only as long as the ID token it opened with: once that
    // has expired the service ends the stream, and the client comes back
    // with a fresh token. The token is not looked up again, as the service
    // does not: a stream outlives a reset of the accounts until then.
    if (m_s.nowSeconds() < open.expiresAt) return true;
    call->finish(grpc::Status(grpc::UNAUTHENTICATED, kBadCredentials));
    return false;
}

void ListenServer::requested(const std::shared_ptr<ListenCall> &call, const std::string &serializedRequest) {
    const auto it = m_sessions.find(call);
    if (it == m_sessions.end()) return; // refused when it opened
    if (!stillAuthorised(call, it->second)) {
        m_sessions.erase(it);
        return;
    }
    v1::ListenRequest request;
    request.ParseFromString(serializedRequest);
    try {
        call->send(it->second.session->handle(request));
    } catch (const HttpError &e) {
        call->finish(statusOf(e));
        m_sessions.erase(it);
    } catch (const std::exception &e) {
        call->finish(grpc::Status(grpc::INTERNAL, e.what()));
        m_sessions.erase(it);
    }
}

void ListenServer::ended(const std::shared_ptr<ListenCall> &call) { m_sessions.erase(call); }

void ListenServer::documentChanged(const QString &path) {
    if (path.isEmpty())
        m_changedAll = true;
    else
        m_changed.insert(path);
    // After the writer's transaction has ended: the sessions read the
    // documents as committed.
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &ListenServer::flush, Qt::QueuedConnection);
    }
}

void ListenServer::flush() {
    m_flushQueued = false;
    const QSet<QString> paths = std::exchange(m_changed, {});
    const bool all = std::exchange(m_changedAll, false);
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (!stillAuthorised(it->first, it->second)) {
            it = m_sessions.erase(it);
            continue;
        }
        try {
            it->first->send(it->second.session->changed(paths, all));
            ++it;
        } catch (const std::exception &e) {
            it->first->finish(grpc::Status(grpc::INTERNAL, e.what()));
            it = m_sessions.erase(it);
        }
    }
}

} // namespace sandbox::firestore
