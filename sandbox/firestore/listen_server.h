#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <map>
#include <memory>

namespace grpc {
class Server;
}

namespace sandbox {
class Services;
namespace firestore {

class ListenCall;
class ListenSession;

// Serves Firestore's Listen RPC (gRPC, plaintext) on a loopback port of its
// own. gRPC's threads only carry messages; every stream's targets are kept
// and answered on the thread this object lives in, the one that owns
// Services, which also tells it of every document write.
class ListenServer : public QObject {
    Q_OBJECT
public:
    explicit ListenServer(Services &services, QObject *parent = nullptr);
    ~ListenServer() override;

    // Listens on 127.0.0.1 (0: a free port); the port, or 0 when it cannot.
    quint16 start(quint16 port = 0);
    quint16 port() const { return m_port; }

    // From gRPC's threads: a stream opened, asked something, or ended.
    void post(std::function<void()> onOwnThread);
    void opened(const std::shared_ptr<ListenCall> &call, const std::string &authorization);
    void requested(const std::shared_ptr<ListenCall> &call, const std::string &serializedRequest);
    void ended(const std::shared_ptr<ListenCall> &call);
    // A document written ("" for all): the targets it touches are read again
    // once the writer is done.
    void documentChanged(const QString &path);

private:
    class Service;
    void flush();

    Services &m_s;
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
    QSet<QString> m_changed;
    bool m_changedAll = false;
    bool m_flushQueued = false;
};

} // namespace firestore
} // namespace sandbox
