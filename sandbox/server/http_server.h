#pragma once

#include "sandbox/server/http_parser.h"
#include "sandbox/server/route.h"

#include <QObject>
#include <chrono>
#include <functional>

class QTcpServer;

namespace sandbox {

// HTTP/1.1 on 127.0.0.1 with its own routing: the REST paths of the
// stand-ins (":runQuery", "accounts:signUp", percent-encoded ids) fit no
// ready-made router, and a hostile client must meet the limits before any
// of its body is held. Single-threaded, on the event loop of the thread that
// made it; keep-alive, pipelining, "Connection: close" and HTTP/1.0 as the
// protocol has them.
class HttpServer : public QObject {
    Q_OBJECT
public:
    HttpServer(const RouteTable &routes, Services &services, QObject *parent = nullptr);
    ~HttpServer() override;

    // Loopback only; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 listenLoopback(quint16 port);

    void setLimits(HttpLimits limits) { m_limits = limits; }
    HttpLimits limits() const { return m_limits; }
    // How long a request may take to arrive once its first byte has (408 after).
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }
    std::chrono::milliseconds requestTimeout() const { return m_requestTimeout; }
    // How long a kept-alive connection may sit with nothing asked.
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }
    std::chrono::milliseconds idleTimeout() const { return m_idleTimeout; }

    // Called on this server's thread as each request reaches its route.
    std::function<void(const QString &routeName)> onRequest;

    // Builds the request a handler sees; false when its path is not valid
    // percent-encoded UTF-8.
    static bool toRequest(const ParsedRequest &in, Request *out);
    // Routes one request: faults, handler, log. Sets delayMs when the answer must wait.
    Response dispatch(const Request &request, int *delayMs);
    // The bytes of a reply: status line, Content-Type, Content-Length, body.
    static QByteArray serialize(const Response &response, bool withBody, bool close);

private:
    void acceptConnections();
    Response runHandler(const Route &route, const Request &request);

    const RouteTable &m_routes;
    Services &m_services;
    QTcpServer *m_listener = nullptr;
    HttpLimits m_limits;
    std::chrono::milliseconds m_requestTimeout{30000};
    std::chrono::milliseconds m_idleTimeout{300000};
};

} // namespace sandbox
