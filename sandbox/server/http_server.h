#pragma once

#include "sandbox/server/http_parser.h"
#include "sandbox/server/route.h"

#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sandbox {

class Database;

// HTTP/1.1 on 127.0.0.1 with its own routing: the REST paths of the
// stand-ins (":runQuery", "accounts:signUp", percent-encoded ids) fit no
// ready-made router, and a hostile client must meet the limits before any
// of its body is held. Keep-alive, pipelining, "Connection: close" and
// HTTP/1.0 as the protocol has them. Connections are served on the event
// loop of the thread that made it, or spread over worker threads with a
// database connection each (serveOnWorkers).
class HttpServer : public QObject {
    Q_OBJECT
public:
    HttpServer(const RouteTable &routes, Services &services, QObject *parent = nullptr);
    ~HttpServer() override;

    // Loopback only; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 listenLoopback(quint16 port);

    // Connections accepted from now on are served on `count` threads of
    // their own; each opens databaseFile and makes its Services with
    // makeServices, on that thread. Requests of routes not marked
    // concurrent still run one at a time.
    using ServicesFactory = std::function<std::unique_ptr<Services>(Database &)>;
    void serveOnWorkers(int count, const QString &databaseFile, ServicesFactory makeServices);

    // Limits and timeouts may be changed while serving (from any thread):
    // a connection takes the limits when it opens.
    void setLimits(HttpLimits limits);
    HttpLimits limits() const;
    // How long a request may take to arrive once its first byte has (408 after).
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeoutMs = timeout.count(); }
    std::chrono::milliseconds requestTimeout() const { return std::chrono::milliseconds(m_requestTimeoutMs.load()); }
    // How long a kept-alive connection may sit with nothing asked.
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeoutMs = timeout.count(); }
    std::chrono::milliseconds idleTimeout() const { return std::chrono::milliseconds(m_idleTimeoutMs.load()); }

    // Called as each request reaches its route, on the thread serving it.
    void setOnRequest(std::function<void(const QString &routeName)> observer);
    std::function<void(const QString &routeName)> onRequest() const;

    // Builds the request a handler sees; false when its path is not valid
    // percent-encoded UTF-8.
    static bool toRequest(const ParsedRequest &in, Request *out);
    // Routes one request: faults, handler, log. Sets delayMs when the answer
    // must wait. Without services, on this object's own.
    Response dispatch(const Request &request, int *delayMs, Services *services = nullptr);
    // The bytes of a reply: status line, Content-Type, Content-Length, body.
    static QByteArray serialize(const Response &response, bool withBody, bool close);

private:
    class Listener;
    struct Worker;
    void accept(qintptr socketDescriptor);
    Response runHandler(const Route &route, const Request &request, Services &services);

    const RouteTable &m_routes;
    Services &m_services;
    Listener *m_listener = nullptr;
    mutable std::mutex m_settingsMutex;
    HttpLimits m_limits;
    std::function<void(const QString &)> m_onRequest;
    std::atomic<qint64> m_requestTimeoutMs{30000};
    std::atomic<qint64> m_idleTimeoutMs{300000};
    std::vector<std::unique_ptr<Worker>> m_workers;
    size_t m_nextWorker = 0;
};

} // namespace sandbox
