#pragma once

// A loopback server that answers every request with one fixed reply, for the
// reply shapes the stand-ins never send (older or unusual service answers).

#include "sandbox/server/http_server.h"
#include "sandbox/server/services.h"
#include "sandbox/store/credentials.h"
#include "sandbox/store/database.h"
#include "support/console_capture.h"

#include <QTemporaryDir>
#include <memory>

namespace testing_support {

class CannedServer {
public:
    CannedServer() {
        m_db.open(m_dir.path() + QStringLiteral("/canned.sqlite"));
        m_credentials = sandbox::Credentials::loadOrCreate(m_dir.path());
        m_services = std::make_unique<sandbox::Services>(m_db, m_credentials, QStringLiteral("canned"));
        sandbox::Handler handler = [this](const sandbox::Request &request, sandbox::Services &) {
            m_requests.append(request);
            return m_reply;
        };
        m_routes.add({QStringLiteral("canned"), {QStringLiteral("**")}, {}, handler, {}});
        m_server = std::make_unique<sandbox::HttpServer>(m_routes, *m_services);
        m_port = m_server->listenLoopback(0);
    }

    void reply(int status, const QByteArray &body, const QByteArray &type = "application/json; charset=UTF-8") {
        m_reply = sandbox::Response::text(body, status, type);
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    const QList<sandbox::Request> &requests() const { return m_requests; }
    bool listening() const { return m_port != 0; }

private:
    QTemporaryDir m_dir;
    sandbox::Database m_db;
    sandbox::Credentials m_credentials;
    std::unique_ptr<sandbox::Services> m_services;
    sandbox::RouteTable m_routes;
    std::unique_ptr<sandbox::HttpServer> m_server;
    quint16 m_port = 0;
    sandbox::Response m_reply;
    QList<sandbox::Request> m_requests;
};

} // namespace testing_support
