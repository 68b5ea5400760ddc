#include "sandbox/server/http_server.h"

#include "sandbox/server/faults.h"
#include "sandbox/server/request_log.h"
#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"

#include <QDebug>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace sandbox {

HttpServer::HttpServer(const RouteTable &routes, Services &services, QObject *parent)
    : QAbstractHttpServer(parent), m_routes(routes), m_services(services) {}

quint16 HttpServer::listenLoopback(quint16 port) { return listen(QHostAddress::LocalHost, port); }

static QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    default: return "UNKNOWN";
    }
}

Request HttpServer::toRequest(const QHttpServerRequest &in) {
    Request r;
    r.method = methodName(in.method());
    // url().path() would turn %2F into '/' and merge segments.
    r.segments = decodedSegments(in.url().path(QUrl::FullyEncoded), &r.rawSegments);
    r.path = QLatin1Char('/') + r.segments.join(QLatin1Char('/'));
    r.query = QUrlQuery(in.url().query(QUrl::FullyEncoded));
    for (const auto &[k, v] : in.headers()) r.headers.append({k.toLower(), v});
    r.body = in.body();
    return r;
}

static QString canonicalFor(int status) {
    switch (status) {
    case 400: return QStringLiteral("INVALID_ARGUMENT");
    case 401: return QStringLiteral("UNAUTHENTICATED");
    case 403: return QStringLiteral("PERMISSION_DENIED");
    case 404: return QStringLiteral("NOT_FOUND");
    case 409: return QStringLiteral("ABORTED");
    case 429: return QStringLiteral("RESOURCE_EXHAUSTED");
    case 501: return QStringLiteral("UNIMPLEMENTED");
    case 503: return QStringLiteral("UNAVAILABLE");
    case 504: return QStringLiteral("DEADLINE_EXCEEDED");
    default: return status >= 500 ? QStringLiteral("INTERNAL") : QStringLiteral("UNKNOWN");
    }
}

Response HttpServer::runHandler(const Route &route, const Request &request) {
    try {
        return route.handler(request, m_services);
    } catch (const HttpError &e) {
        return e.response;
    } catch (const Json::exception &e) {
        // A value of the wrong JSON type deep in a body.
        return Response::googleError(400, QStringLiteral("INVALID_ARGUMENT"),
                                     QStringLiteral("Invalid JSON payload received. ") + QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        qWarning().noquote() << "sandbox: handler" << route.name << "failed:" << e.what();
        return Response::googleError(500, QStringLiteral("INTERNAL"), QStringLiteral("Internal error encountered."));
    }
}

Response HttpServer::dispatch(const Request &request, int *delayMs) {
    *delayMs = 0;
    const Route *route = m_routes.match(request);
    if (!route) {
        return Response::googleError(404, QStringLiteral("NOT_FOUND"),
                                     QStringLiteral("The requested URL %1 was not found on this server.").arg(request.path));
    }
    if (route->admin) {
        const QByteArray key = request.header("x-sandbox-admin");
        if (!crypto::constantTimeEquals(key, m_services.credentials().adminKey().toUtf8()))
            return Response::googleError(403, QStringLiteral("PERMISSION_DENIED"),
                                         QStringLiteral("The sandbox admin key is missing or wrong."));
        return runHandler(*route, request);
    }
    const QString name = route->classify ? route->classify(request) : route->name;
    Response response;
    std::optional<Fault> fault;
    try {
        fault = faults::take(m_services.db(), name, request.path);
    } catch (const std::exception &e) {
        qWarning().noquote() << "sandbox: fault table:" << e.what();
    }
    if (fault && fault->malformed) {
        response = Response::text("{\"error\": {\"code\": ", fault->status ? fault->status : 200, "application/json; charset=UTF-8");
    } else if (fault && fault->status) {
        response = Response::googleError(fault->status, canonicalFor(fault->status),
                                         QStringLiteral("Fault injected by the sandbox."));
    } else {
        response = runHandler(*route, request);
    }
    if (fault) *delayMs = fault->delayMs;
    try {
        request_log::record(m_services.db(), m_services.nowMicros(), name, request, response.status);
    } catch (const std::exception &e) {
        qWarning().noquote() << "sandbox: request log:" << e.what();
    }
    return response;
}

static void writeResponse(QHttpServerResponder &responder, const Response &r) {
    // write(data, mime, status) sets Content-Type and Content-Length itself.
    responder.write(r.body, r.contentType, static_cast<QHttpServerResponder::StatusCode>(r.status));
}

bool HttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    const Request req = toRequest(request);
    int delayMs = 0;
    const Response response = dispatch(req, &delayMs);
    if (delayMs <= 0) {
        QHttpServerResponder responder = makeResponder(request, socket);
        writeResponse(responder, response);
        return true;
    }
    // The responder keeps a raw socket pointer: check the socket is still
    // there before the late write.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(delayMs, this, [responder, guard, response] {
        if (guard) writeResponse(*responder, response);
    });
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    writeResponse(responder, Response::googleError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Not found.")));
}

} // namespace sandbox
