#pragma once

#include "sandbox/server/route.h"

#include <QAbstractHttpServer>

namespace sandbox {

// Does its own routing: the REST paths of the stand-ins (":runQuery",
// "accounts:signUp", percent-encoded ids) do not fit QHttpServer's router.
// Single-threaded, on the event loop of the thread that made it.
class HttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    HttpServer(const RouteTable &routes, Services &services, QObject *parent = nullptr);

    // Loopback only; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 listenLoopback(quint16 port);

    // Builds the request a handler sees (exposed for tests of the parsing).
    static Request toRequest(const QHttpServerRequest &request);
    // Routes one request: faults, handler, log. Sets delayMs when the answer must wait.
    Response dispatch(const Request &request, int *delayMs);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Response runHandler(const Route &route, const Request &request);

    const RouteTable &m_routes;
    Services &m_services;
};

} // namespace sandbox
