/*
 * Turns parsed HTTP/1.x requests into handler calls and writes the replies back onto their
 * sockets. The Listener hands each accepted descriptor to accept(), which either builds a
 * Connection on the server's own thread or passes the descriptor in turn to a Worker thread that
 * owns its own Database and Services. Each Connection feeds socket bytes to its HttpRequestParser,
 * answers complete requests strictly in arrival order through dispatch(), and drives idle,
 * request-arrival and linger deadlines from one single-shot timer. dispatch() checks the admin
 * key, applies any injected fault, runs the handler under the database write gate unless the route
 * is concurrent, records the request, and waits for shared commits before the answer leaves.
 */
#include "sandbox/server/http_server.h"

#include "sandbox/server/faults.h"
#include "sandbox/server/request_log.h"
#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"
#include "sandbox/store/database.h"

#include <QDebug>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace sandbox {

// The fragment is cut off before the query is split, so "/a?x=1#f" gives the path "/a" and the
// query "x=1". The fields are filled even when false is returned; the caller then answers 400
// without dispatching.
bool HttpServer::toRequest(const ParsedRequest &in, Request *out) {
    Request &r = *out;
    r.method = in.method.toUpper();
    QByteArray target = in.target;
    const qsizetype hash = target.indexOf('#');
    if (hash >= 0) target.truncate(hash);
    const qsizetype q = target.indexOf('?');
    const QByteArray path = q < 0 ? target : target.left(q);
    bool validUtf8 = true;
    // Each segment decoded on its own: "%2F" stays inside its segment.
    r.segments = decodedSegments(QString::fromLatin1(path), &r.rawSegments, &validUtf8);
    // With no segments the path is just "/"; it always starts with exactly one slash.
    r.path = QLatin1Char('/') + r.segments.join(QLatin1Char('/'));
    r.query = QUrlQuery(q < 0 ? QString() : QString::fromLatin1(target.mid(q + 1)));
    r.headers = in.headers;
    r.body = in.body;
    return validUtf8;
}

// Maps an injected fault's status to the canonical name in the error body. Statuses not listed
// fall back by class: 502 gives INTERNAL, 418 gives UNKNOWN.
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

// No exception leaves this method. HttpError carries a response of its own, JSON type errors
// become 400, and anything else becomes 500 with a warning naming the route.
Response HttpServer::runHandler(const Route &route, const Request &request, Services &services) {
    // Written to run alone: none of it meets another request's writes halfway.
    std::unique_lock<WriteGate> alone;
    // The gate is held until the method returns, so the whole handler runs alone. Concurrent
    // routes skip the gate and may overlap with other requests.
    if (!route.concurrent) alone = std::unique_lock(services.db().writeGate());
    try {
        return route.handler(request, services);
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

// Declared ahead because gatewayPage below needs it before its definition.
static const char *reasonPhrase(int status);

// What a reverse proxy answers when the service behind it is lost: markup, not the service's format.
static Response gatewayPage(int status) {
    // For status 502 the title is "502 Bad Gateway", used both in the title and in the heading.
    const QByteArray title = QByteArray::number(status) + ' ' + reasonPhrase(status);
    return Response::text("<html>\r\n<head><title>" + title + "</title></head>\r\n<body>\r\n<center><h1>" + title +
                              "</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
                          status, "text/html");
}

// Steps run in a fixed order: match, observer, admin check, fault, handler, log, then commit wait.
// An unmatched path gets its 404 before the observer, so it is neither observed nor logged. Admin
// routes return straight from runHandler, with no fault, log entry or commit sharing.
Response HttpServer::dispatch(const Request &request, int *delayMs, Services *on) {
    Services &services = on ? *on : m_services;
    *delayMs = 0;
    const Route *route = m_routes.match(request);
    if (!route) {
        return Response::googleError(404, QStringLiteral("NOT_FOUND"),
                                     QStringLiteral("The requested URL %1 was not found on this server.").arg(request.path));
    }
    if (const auto observer = onRequest()) observer(route->name);
    if (route->admin) {
        const QByteArray key = request.header("x-sandbox-admin");
        if (!crypto::constantTimeEquals(key, services.credentials().adminKey().toUtf8()))
            return Response::googleError(403, QStringLiteral("PERMISSION_DENIED"),
                                         QStringLiteral("The sandbox admin key is missing or wrong."));
        return runHandler(*route, request, services);
    }
    // classify can give one route finer names. The same name selects the fault and labels the log
    // row.
    const QString name = route->classify ? route->classify(request) : route->name;
    // The handler's commits and the log's may share one with other
    // requests': the answer leaves once that one is durable.
    Database::ShareCommits sharing;
    Response response;
    std::optional<Fault> fault;
    // A broken fault table is warned about, and the request is then served as if no fault applied.
    try {
        fault = faults::take(services.db(), name, request.path);
    } catch (const std::exception &e) {
        qWarning().noquote() << "sandbox: fault table:" << e.what();
    }
    // A lost fault with status 0 keeps the handler's own response; only the delay set below makes
    // it late.
    if (fault && fault->lost) {
        // The service did its work; what comes back is a gateway's page, or nothing in time.
        response = runHandler(*route, request, services);
        if (fault->status) response = gatewayPage(fault->status);
    } else if (fault && fault->malformed) {
        // The handler never runs: the client gets cut-off JSON under the fault's status, or 200
        // when the fault has none.
        response = Response::text("{\"error\": {\"code\": ", fault->status ? fault->status : 200, "application/json; charset=UTF-8");
    } else if (fault && fault->status) {
        // The handler is skipped, so nothing in the store changes for this request.
        response = Response::googleError(fault->status, canonicalFor(fault->status),
                                         QStringLiteral("Fault injected by the sandbox."));
    } else {
        response = runHandler(*route, request, services);
    }
    // The delay applies to every fault, including one with no status and no lost or malformed
    // flag, which only holds back the normal answer.
    if (fault) *delayMs = fault->delayMs;
    try {
        // The row carries the status actually sent, injected ones included. A failed log write is
        // warned about and leaves the answer unchanged.
        request_log::record(services.db(), services.nowMicros(), name, request, response.status);
    } catch (const std::exception &e) {
        qWarning().noquote() << "sandbox: request log:" << e.what();
    }
    // If the shared commit fails, even a successful handler's answer becomes 500, so a client
    // never sees success for work that was not made durable.
    if (QString error; !Database::awaitSharedCommits(&error)) {
        qWarning().noquote() << "sandbox: commit failed:" << error;
        response = Response::googleError(500, QStringLiteral("INTERNAL"), QStringLiteral("Internal error encountered."));
    }
    return response;
}

// Statuses not listed get a phrase from their class, e.g. 418 gives "Client Error" and 599 gives
// "Server Error".
static const char *reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return status < 400 ? "OK" : (status < 500 ? "Client Error" : "Server Error");
    }
}

// Content-Length is the full body size even when withBody is false, so a HEAD reply announces the
// length a GET would get. The status line always says HTTP/1.1.
QByteArray HttpServer::serialize(const Response &r, bool withBody, bool close) {
    QByteArray out;
    out.reserve(160 + (withBody ? r.body.size() : 0));
    out += "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    out += "Content-Type: " + r.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    if (close) out += "Connection: close\r\n";
    out += "\r\n";
    if (withBody) out += r.body;
    return out;
}

namespace {

// Past this size Qt stops reading from the socket until readAll drains its buffer.
constexpr qint64 kSocketReadBuffer = 1024 * 1024;
// After refusing a request, what the client still sends is read and dropped
// for a moment, so the refusal reaches it instead of a reset.
constexpr int kLingerMs = 2000;
// The most a lingering connection may discard before it is aborted outright.
constexpr qint64 kLingerBytes = 64 * 1024 * 1024;

// One client connection: reads requests as they arrive and answers them in order.
class Connection : public QObject {
public:
    // Owns the socket as its child. The Connection deletes itself once the socket disconnects,
    // errors into the unconnected state, or lingers out.
    Connection(HttpServer *server, QTcpSocket *socket, Services *services, QObject *parent)
        : QObject(parent), m_server(server), m_services(services), m_socket(socket), m_parser(server->limits()) {
        m_socket->setParent(this);
        m_socket->setReadBufferSize(kSocketReadBuffer); // the rest waits in the kernel
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { onTimeout(); });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket->state() == QAbstractSocket::UnconnectedState) deleteLater();
        });
        armTimer();
        // Bytes that arrived before readyRead was connected would raise no signal, so they are
        // read now.
        if (m_socket->bytesAvailable() > 0) onReadyRead();
    }

private:
    void onReadyRead() {
        if (m_lingering) {
            // While lingering, everything read is dropped; beyond 64 MiB the connection is reset
            // instead.
            m_discarded += m_socket->readAll().size();
            if (m_discarded > kLingerBytes) m_socket->abort();
            return;
        }
        // Unread bytes stay in the socket and kernel buffers; the delayed-answer callback resumes
        // reading once the pending reply is out.
        if (m_waiting) return; // a delayed answer first: keep the order of replies
        const bool wasInRequest = m_parser.inRequest();
        const auto state = m_parser.feed(m_socket->readAll());
        // Only a feed that takes the parser from idle to mid-request marks the start, which
        // switches armTimer to the request deadline.
        if (!wasInRequest && m_parser.inRequest()) m_requestStarted = true;
        process(state);
    }

    // Drains pipelined requests already buffered: after each answer, advance() parses on without
    // new bytes. The loop stops on a failure, NeedMore, a delayed answer or a closing connection.
    void process(HttpRequestParser::State state) {
        for (;;) {
            if (state == HttpRequestParser::State::Failed) {
                refuse(m_parser.errorStatus(), QString::fromLatin1(m_parser.errorReason()));
                return;
            }
            // Written after the headers are accepted and before the body is read;
            // takeContinueRequest is true once per request, so it goes out once.
            if (m_parser.takeContinueRequest()) m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            if (state == HttpRequestParser::State::NeedMore) {
                // A request finished exactly at the end of the buffer leaves nothing started, so
                // the idle deadline applies again.
                if (m_requestStarted && !m_parser.inRequest()) m_requestStarted = false;
                armTimer();
                return;
            }
            answer(m_parser.take());
            m_requestStarted = false;
            if (m_waiting || m_closing) return;
            state = m_parser.advance();
            if (m_parser.inRequest()) m_requestStarted = true;
        }
    }

    void answer(const ParsedRequest &parsed) {
        // Stopped so a slow handler cannot set off a 408; process re-arms on NeedMore, and so does
        // the delayed callback.
        m_timer.stop();
        Request request;
        const bool head = parsed.method == "HEAD";
        int delayMs = 0;
        Response response;
        // An invalid path is answered here, so it is neither faulted nor logged.
        if (!HttpServer::toRequest(parsed, &request))
            response = Response::googleError(400, QStringLiteral("INVALID_ARGUMENT"),
                                             QStringLiteral("Invalid request path: it is not valid UTF-8."));
        else
            response = m_server->dispatch(request, &delayMs, m_services);
        const bool close = !parsed.keepAlive;
        if (delayMs <= 0) {
            send(response, !head, close);
            return;
        }
        m_waiting = true;
        // The response is copied into the lambda. With this as context, Qt drops the call if the
        // Connection is destroyed first. Afterwards parsing resumes from the buffer, then from
        // bytes that arrived while waiting.
        QTimer::singleShot(delayMs, this, [this, response, head, close] {
            m_waiting = false;
            send(response, !head, close);
            if (m_closing) return;
            process(m_parser.advance());
            if (!m_closing && !m_waiting && m_socket->bytesAvailable() > 0) onReadyRead();
        });
    }

    void send(const Response &response, bool withBody, bool close) {
        // The reply goes out at once; Qt keeps the socket open until those bytes are written.
        m_socket->write(HttpServer::serialize(response, withBody, close));
        // Out now, not on the next turn of the loop: what the write queued
        // for the Listen streams runs first and would hold the answer up.
        m_socket->flush();
        if (close) {
            // Setting m_closing ends the process loop and stops armTimer from setting new
            // deadlines.
            m_closing = true;
            m_socket->disconnectFromHost(); // after what is written has gone
        }
    }

    // Always closes. The error is written, then for kLingerMs what the client still sends is read
    // and dropped, so it reads the refusal instead of a reset.
    void refuse(int status, const QString &reason) {
        const QString message = status == 408 ? QStringLiteral("The request did not arrive in time.")
                                              : QStringLiteral("The request was refused: %1.").arg(reason);
        QString canonical = QStringLiteral("INVALID_ARGUMENT");
        // Chooses the canonical name by status, e.g. 413 and 431 give RESOURCE_EXHAUSTED, 408
        // DEADLINE_EXCEEDED, and anything unlisted INVALID_ARGUMENT.
        if (status == 408) canonical = QStringLiteral("DEADLINE_EXCEEDED");
        else if (status == 413 || status == 431) canonical = QStringLiteral("RESOURCE_EXHAUSTED");
        else if (status == 501) canonical = QStringLiteral("UNIMPLEMENTED");
        else if (status == 505) canonical = QStringLiteral("FAILED_PRECONDITION");
        m_socket->write(HttpServer::serialize(Response::googleError(status, canonical, message), true, true));
        m_closing = m_lingering = true;
        m_timer.start(kLingerMs);
        // Drops what is already buffered, the rest of the refused request included.
        m_socket->readAll();
    }

    // Two modes. In idle mode every call restarts the idle deadline. In request mode the deadline
    // is set once: with a 30 s timeout, a request sending one byte a second still gets 408 thirty
    // seconds after its first byte.
    void armTimer() {
        if (m_closing) return;
        if (m_requestStarted) {
            // Set once when a request begins, not on every byte: a trickle does not keep it alive.
            if (!m_timer.isActive() || !m_timingRequest) {
                m_timingRequest = true;
                m_timer.start(int(m_server->requestTimeout().count()));
            }
        } else {
            m_timingRequest = false;
            m_timer.start(int(m_server->idleTimeout().count()));
        }
    }

    // The action depends on state. Lingering resets and deletes. Waiting on a delayed answer
    // re-arms, so the client is not blamed. A request in progress gets 408. An idle connection is
    // closed gracefully.
    void onTimeout() {
        if (m_lingering) {
            m_socket->abort();
            deleteLater();
        } else if (m_waiting) {
            armTimer();
        } else if (m_timingRequest) {
            refuse(408, QStringLiteral("timeout"));
        } else {
            m_socket->disconnectFromHost();
        }
    }

    HttpServer *m_server;
    // When null, dispatch uses the server's own Services.
    Services *m_services; // null: the server's own
    QTcpSocket *m_socket;
    HttpRequestParser m_parser;
    QTimer m_timer;
    bool m_requestStarted = false;
    bool m_timingRequest = false;
    bool m_waiting = false;
    bool m_closing = false;
    bool m_lingering = false;
    qint64 m_discarded = 0;
};

} // namespace

// Hands each accepted socket to the server as a descriptor, so a worker
// thread can make the socket its own.
class HttpServer::Listener : public QTcpServer {
public:
    explicit Listener(HttpServer *server) : QTcpServer(server), m_server(server) {}

protected:
    // Only the descriptor is passed on: the QTcpSocket must be made on the thread that will use
    // it.
    void incomingConnection(qintptr socketDescriptor) override { m_server->accept(socketDescriptor); }

private:
    HttpServer *m_server;
};

// A thread serving connections with a database connection of its own.
struct HttpServer::Worker {
    QThread thread;
    // Moved back to the server's thread on shutdown, so the destructor can delete it after the
    // thread stops.
    QObject *host = nullptr; // lives on thread; the connections are its children
    std::unique_ptr<Database> db;
    std::unique_ptr<Services> services;
};

HttpServer::HttpServer(const RouteTable &routes, Services &services, QObject *parent)
    : QObject(parent), m_routes(routes), m_services(services), m_listener(new Listener(this)) {}

// The listener closes first so no more connections are queued to the workers.
HttpServer::~HttpServer() {
    m_listener->close();
    for (auto &w : m_workers) {
        // Connections, services and the database go on the thread they belong to.
        QMetaObject::invokeMethod(
            w->host,
            [&w, here = thread()] {
                // Connections go first, then Services before the Database it was made from, all on
                // the thread they live on. The blocking call lets w be captured by reference.
                qDeleteAll(w->host->children());
                w->services.reset();
                w->db.reset();
                w->host->moveToThread(here);
            },
            Qt::BlockingQueuedConnection);
        w->thread.quit();
        w->thread.wait();
        delete w->host;
    }
}

quint16 HttpServer::listenLoopback(quint16 port) {
    // Listens on the local host only. The port actually bound is returned, so port 0 reports the
    // one chosen.
    if (!m_listener->listen(QHostAddress::LocalHost, port)) return 0;
    return m_listener->serverPort();
}

// Each thread starts before its database is opened on it, and the call blocks until that is done.
// A thread whose database or Services fail is stopped and dropped, so fewer than count workers may
// serve. With none, accept keeps serving on this thread.
void HttpServer::serveOnWorkers(int count, const QString &databaseFile, ServicesFactory makeServices) {
    for (int i = 0; i < count; ++i) {
        auto w = std::make_unique<Worker>();
        w->thread.setObjectName(QStringLiteral("sandbox-http-%1").arg(i));
        w->host = new QObject;
        w->host->moveToThread(&w->thread);
        w->thread.start();
        QMetaObject::invokeMethod(
            w->host,
            [w = w.get(), databaseFile, makeServices] {
                try {
                    w->db = std::make_unique<Database>();
                    w->db->open(databaseFile);
                    w->services = makeServices(*w->db);
                } catch (const std::exception &e) {
                    qWarning().noquote() << "sandbox: serving thread without a database:" << e.what();
                    w->services.reset();
                    w->db.reset();
                }
            },
            Qt::BlockingQueuedConnection);
        if (w->services) m_workers.push_back(std::move(w));
        else {
            w->thread.quit();
            w->thread.wait();
            delete w->host;
        }
    }
}

void HttpServer::accept(qintptr socketDescriptor) {
    // With no workers the connection lives on this thread and uses m_services. A descriptor that
    // cannot be taken is dropped silently.
    if (m_workers.empty()) {
        auto *socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(socketDescriptor)) {
            delete socket;
            return;
        }
        new Connection(this, socket, nullptr, this);
        return;
    }
    // In turn: a client with many connections spreads over all of them.
    Worker *w = m_workers[m_nextWorker++ % m_workers.size()].get();
    QMetaObject::invokeMethod(w->host, [this, w, socketDescriptor] {
        auto *socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(socketDescriptor)) {
            delete socket;
            return;
        }
        // Parented to the host, so the destructor's qDeleteAll finds it.
        new Connection(this, socket, w->services.get(), w->host);
    });
}

void HttpServer::setLimits(HttpLimits limits) {
    // Only the limits and the observer share this mutex; the timeouts are atomics of their own.
    std::lock_guard lock(m_settingsMutex);
    m_limits = limits;
}

HttpLimits HttpServer::limits() const {
    std::lock_guard lock(m_settingsMutex);
    return m_limits;
}

void HttpServer::setOnRequest(std::function<void(const QString &)> observer) {
    std::lock_guard lock(m_settingsMutex);
    m_onRequest = std::move(observer);
}

std::function<void(const QString &)> HttpServer::onRequest() const {
    std::lock_guard lock(m_settingsMutex);
    // Returns a copy, so dispatch calls the observer without holding the lock.
    return m_onRequest;
}

} // namespace sandbox
