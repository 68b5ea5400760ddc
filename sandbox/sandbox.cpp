#include "sandbox/sandbox.h"

#include "sandbox/admin/admin_operations.h"
#include "sandbox/firestore/listen_server.h"
#include "sandbox/fiscal/fiscal_routes.h"
#include "sandbox/routes.h"
#include "sandbox/server/http_server.h"
#include "sandbox/server/request_log.h"
#include "sandbox/server/services.h"
#include "sandbox/store/database.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <stdexcept>

namespace sandbox {

Sandbox::Sandbox(QObject *parent) : QObject(parent) {}

Sandbox::~Sandbox() { stop(); }

QString Sandbox::defaultDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/drovana/sandbox");
}

void Sandbox::open(const QString &dataDir) {
    stop();
    m_services.reset();
    m_db.reset();
    if (dataDir.isEmpty()) throw std::runtime_error("no data folder given");
    if (!QDir().mkpath(dataDir)) throw std::runtime_error("cannot create " + dataDir.toStdString());
    QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_dataDir = QDir(dataDir).absolutePath();
    m_credentials = Credentials::loadOrCreate(m_dataDir);
    m_db = std::make_unique<Database>();
    m_db->open(QDir(m_dataDir).filePath(QStringLiteral("sandbox.sqlite3")));
    m_services = std::make_unique<Services>(*m_db, m_credentials, projectId());
    if (!m_routes) {
        m_routes = std::make_unique<RouteTable>();
        registerAllRoutes(*m_routes);
    }
}

bool Sandbox::start(const QString &dataDir, quint16 port, QString *error) {
    try {
        open(dataDir);
    } catch (const std::exception &e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    m_server = new HttpServer(*m_routes, *m_services, this);
    m_port = m_server->listenLoopback(port);
    if (m_port == 0) {
        if (error) *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port);
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_services->setBaseUrl(baseUrl());
    m_listen = new firestore::ListenServer(*m_services, this);
    m_listenPort = m_listen->start();
    if (m_listenPort == 0) qWarning().noquote() << "sandbox: Firestore listen not started: no free loopback port";
    // The fiscal service's two ports come up with the rest, on free ports;
    // stopFiscal() + startFiscal(ports) moves them.
    QString fiscalError;
    if (!startFiscal(0, 0, &fiscalError)) qWarning().noquote() << "sandbox: fiscal service not started:" << fiscalError;
    return true;
}

bool Sandbox::startFiscal(quint16 accountPort, quint16 managerPort, QString *error) {
    if (!m_server) {
        if (error) *error = QStringLiteral("the sandbox is not started");
        return false;
    }
    if (m_fiscalAccountServer) return true;
    if (!m_fiscalAccountRoutes) {
        m_fiscalAccountRoutes = std::make_unique<RouteTable>();
        registerFiscalAccountRoutes(*m_fiscalAccountRoutes);
        m_fiscalManagerRoutes = std::make_unique<RouteTable>();
        registerFiscalManagerRoutes(*m_fiscalManagerRoutes);
    }
    m_fiscalAccountServer = new HttpServer(*m_fiscalAccountRoutes, *m_services, this);
    m_fiscalManagerServer = new HttpServer(*m_fiscalManagerRoutes, *m_services, this);
    m_fiscalAccountPort = m_fiscalAccountServer->listenLoopback(accountPort);
    m_fiscalManagerPort = m_fiscalManagerServer->listenLoopback(managerPort);
    if (m_fiscalAccountPort == 0 || m_fiscalManagerPort == 0) {
        if (error) *error = QStringLiteral("cannot listen on 127.0.0.1:%1 and :%2").arg(accountPort).arg(managerPort);
        stopFiscal();
        return false;
    }
    return true;
}

void Sandbox::stopFiscal() {
    delete m_fiscalAccountServer;
    delete m_fiscalManagerServer;
    m_fiscalAccountServer = nullptr;
    m_fiscalManagerServer = nullptr;
    m_fiscalAccountPort = 0;
    m_fiscalManagerPort = 0;
}

void Sandbox::stop() {
    stopFiscal();
    delete m_listen; // ends its streams
    m_listen = nullptr;
    m_listenPort = 0;
    delete m_server; // closes its listening sockets and connections
    m_server = nullptr;
    m_port = 0;
}

bool Sandbox::isListening() const { return m_server != nullptr; }

QUrl Sandbox::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void Sandbox::requireOpen() const {
    if (!m_services) throw std::logic_error("the sandbox has no data folder open");
}

Services &Sandbox::services() {
    requireOpen();
    return *m_services;
}

QList<QPair<QString, QString>> Sandbox::clientSettings() const {
    const QString origin = baseUrl().toString();
    const Credentials &c = m_credentials;
    // Keys as the program's settings name them.
    return {
        {QStringLiteral("firebase.apiKey"), c.firebaseApiKey()},
        {QStringLiteral("firebase.projectId"), projectId()},
        {QStringLiteral("firebase.appId"), c.firebaseAppId()},
        {QStringLiteral("firebase.messagingSenderId"), c.projectNumber()},
        {QStringLiteral("firebase.storageBucket"), projectId() + QStringLiteral(".appspot.com")},
        {QStringLiteral("firestore.baseUrl"), origin},
        // Listen is on the same host as firestore.baseUrl, on this port.
        {QStringLiteral("firestore.listenPort"), m_listenPort ? QString::number(m_listenPort) : QString()},
        {QStringLiteral("auth.baseUrl"), origin + QStringLiteral("/identitytoolkit.googleapis.com")},
        {QStringLiteral("auth.secureTokenBaseUrl"), origin + QStringLiteral("/securetoken.googleapis.com")},
        {QStringLiteral("pagarme.baseUrl"), origin},
        {QStringLiteral("pagarme.secretKey"), c.paymentSecretKey()},
        {QStringLiteral("pagarme.platformRecipientId"), c.paymentPlatformRecipientId()},
        {QStringLiteral("fcm.baseUrl"), origin},
        {QStringLiteral("fcm.serverKey"), c.pushServerKey()},
        {QStringLiteral("maps.baseUrl"), origin},
        {QStringLiteral("maps.geocodingBaseUrl"), origin},
        {QStringLiteral("maps.apiKey"), c.mapsApiKey()},
        {QStringLiteral("viacep.baseUrl"), origin},
        {QStringLiteral("tecnospeed.baseUrl"), QStringLiteral("http://127.0.0.1")},
        {QStringLiteral("tecnospeed.email"), c.fiscalEmail()},
        {QStringLiteral("tecnospeed.password"), c.fiscalPassword()},
        {QStringLiteral("tecnospeed.groupNumber"), c.fiscalGroupNumber()},
        {QStringLiteral("tecnospeed.basicCredentials"), c.fiscalBasicCredentials()},
        // Empty until startFiscal(): the client then keeps its own ports.
        {QStringLiteral("tecnospeed.accountPort"), m_fiscalAccountPort ? QString::number(m_fiscalAccountPort) : QString()},
        {QStringLiteral("tecnospeed.managerPort"), m_fiscalManagerPort ? QString::number(m_fiscalManagerPort) : QString()},
    };
}

void Sandbox::reset() { admin::reset(services()); }
void Sandbox::seed(const Json &seed) { admin::seed(services(), seed); }
Json Sandbox::recordedRequests() { return request_log::list(services().db()); }
void Sandbox::clearRecordedRequests() { request_log::clear(services().db()); }
void Sandbox::injectFault(const Fault &fault) { faults::set(services().db(), fault); }
void Sandbox::clearFaults(const QString &route) { faults::clear(services().db(), route); }
bool Sandbox::disableAccount(const QString &email) { return admin::setAccountDisabled(services(), email, true); }
bool Sandbox::enableAccount(const QString &email) { return admin::setAccountDisabled(services(), email, false); }
void Sandbox::setTokenLifetime(int seconds) { services().setIdTokenLifetimeSeconds(seconds); }
int Sandbox::tokenLifetime() { return services().idTokenLifetimeSeconds(); }
Json Sandbox::sentEmails() { return admin::sentEmails(services()); }
void Sandbox::advanceClock(std::chrono::seconds by) { services().advanceClock(qint64(by.count()) * 1000000); }

} // namespace sandbox
