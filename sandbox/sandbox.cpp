#include "sandbox/sandbox.h"

#include "sandbox/admin/admin_operations.h"
#include "sandbox/embedded.h"
#include "sandbox/firestore/document_store.h"
#include "sandbox/firestore/listen_server.h"
#include "sandbox/fiscal/fiscal_routes.h"
#include "sandbox/routes.h"
#include "sandbox/identity/identity_helpers.h"
#include "sandbox/server/http_server.h"
#include "sandbox/server/request_log.h"
#include "sandbox/server/serving_thread.h"
#include "sandbox/server/services.h"
#include "sandbox/store/database.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace sandbox {

// What serves, on the serving thread: its connection, services and servers.
struct Sandbox::Serving {
    // The serving thread's own connection to the folder's database, separate from m_db on the
    // caller's thread.
    std::unique_ptr<Database> db;
    std::unique_ptr<Services> services;
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<HttpServer> fiscalAccount;
    std::unique_ptr<HttpServer> fiscalManager;
    // Null until serveListen binds a port. A failed bind resets it to null again.
    std::unique_ptr<firestore::ListenServer> listen;
    // What the REST threads tell of their writes; null while Listen is not served.
    std::atomic<firestore::ListenServer *> listening{nullptr};
};

Sandbox::Sandbox(QObject *parent) : QObject(parent) {}

// stop() here releases the ports and joins the serving thread, even when the owner never called
// stop().
Sandbox::~Sandbox() { stop(); }

// The application and organization names are swapped for a moment so that AppDataLocation resolves
// to the program's folder whatever this executable is called. The names are put back before
// returning.
QString Sandbox::defaultDataDir() {
    // The program's own folder, so the command line acts on the sandbox the
    // program embeds; the variable of its sandbox.dataDir setting wins.
    const QString set = qEnvironmentVariable("DROVANA_SANDBOX_DATA_DIR");
    if (!set.isEmpty()) return set;
    const QString app = QCoreApplication::applicationName();
    const QString organization = QCoreApplication::organizationName();
    QCoreApplication::setApplicationName(QStringLiteral("Drovana"));
    QCoreApplication::setOrganizationName(QStringLiteral("Drovana"));
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/sandbox");
    QCoreApplication::setApplicationName(app);
    QCoreApplication::setOrganizationName(organization);
    return dir;
}

// stop() comes first so no serving thread keeps a connection to the old folder. Services is reset
// before the Database it was built on.
void Sandbox::open(const QString &dataDir) {
    stop();
    m_services.reset();
    m_db.reset();
    if (dataDir.isEmpty()) throw std::runtime_error("no data folder given");
    if (!QDir().mkpath(dataDir)) throw std::runtime_error("cannot create " + dataDir.toStdString());
    // Owner-only permissions, because the folder holds the generated credentials.
    QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_dataDir = QDir(dataDir).absolutePath();
    m_credentials = Credentials::loadOrCreate(m_dataDir);
    m_db = std::make_unique<Database>();
    m_db->open(databaseFile());
    m_services = std::make_unique<Services>(*m_db, m_credentials, projectId());
    // The route table is built once and kept across later open() calls.
    if (!m_routes) {
        m_routes = std::make_unique<RouteTable>();
        registerAllRoutes(*m_routes);
    }
}

QString Sandbox::defaultProjectId() { return embedded::projectId(); }

QString Sandbox::databaseFile() const { return QDir(m_dataDir).filePath(QStringLiteral("sandbox.sqlite3")); }

bool Sandbox::start(const QString &dataDir, quint16 port, QString *error) {
    try {
        open(dataDir);
    } catch (const std::exception &e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    m_thread = std::make_unique<ServingThread>();
    m_thread->start();
    QString failure;
    // run waits for the lambda, so failure and m_port can be read right after it. Port 0 asks for
    // a free port, and m_port then holds the one actually bound.
    m_thread->run([&] {
        try {
            m_serving = std::make_unique<Serving>();
            m_serving->db = std::make_unique<Database>();
            m_serving->db->open(databaseFile());
            m_serving->services = std::make_unique<Services>(*m_serving->db, m_credentials, projectId(),
                                                             m_services->clockOffset(), m_services->writer());
            m_serving->server = std::make_unique<HttpServer>(*m_routes, *m_serving->services);
            m_port = m_serving->server->listenLoopback(port);
            if (m_port == 0) failure = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    });
    // stop() tears the half-built Serving down on its own thread before start reports the failure.
    if (!failure.isEmpty()) {
        if (error) *error = failure;
        stop();
        return false;
    }
    // baseUrl() needs m_port, so it can only be set after the bind. It is set on both the caller's
    // services and the serving services.
    m_services->setBaseUrl(baseUrl());
    m_thread->run([this] {
        m_serving->services->setBaseUrl(baseUrl());
        serveRestOnWorkers();
    });
    // keptPorts answers only when the folder kept ports for this same REST port. Otherwise only
    // the REST port is known, and the other servers bind free ports.
    m_kept = keptPorts(m_port).value_or(Ports{m_port, 0, 0, 0});
    if (!m_listenOnDemand) serveListen();
    // The fiscal service's two ports come up with the rest, on the kept
    // ones or free ones; stopFiscal() + startFiscal(ports) moves them.
    QString fiscalError;
    // A fiscal failure only warns; start() still succeeds with REST and Listen up.
    if (!startFiscal(0, 0, &fiscalError)) qWarning().noquote() << "sandbox: fiscal service not started:" << fiscalError;
    writeServingPorts();
    return true;
}

// Returns the current port when Listen is already up, and 0 on a sandbox that has not started. The
// thread check exists because serveListen installs an observer on m_services, which belongs to the
// thread that made the sandbox.
quint16 Sandbox::startListen() {
    if (!m_serving || m_listenPort) return m_listenPort;
    // The observer below goes on this thread's services.
    if (QThread::currentThread() != thread()) {
        qWarning().noquote() << "sandbox: Listen can only be started from the thread that made the sandbox";
        return 0;
    }
    if (serveListen()) writeServingPorts();
    return m_listenPort;
}

// Listen is built on the serving thread and answers its requests by calling the REST server's
// dispatch. Its pointer is then published in the atomic so the workers' observers can find it.
quint16 Sandbox::serveListen() {
    firestore::ListenServer *listen = nullptr;
    m_thread->run([&] {
        // Listen lives on the serving thread beside the writes it follows.
        m_listenPort = bindKept(m_kept.listenPort, "Firestore gRPC", [&](quint16 p) {
            HttpServer *rest = m_serving->server.get();
            m_serving->listen = std::make_unique<firestore::ListenServer>(
                *m_serving->services, [rest](const Request &r, int *delayMs) { return rest->dispatch(r, delayMs); });
            return m_serving->listen->start(p);
        });
        if (m_listenPort == 0) m_serving->listen.reset();
        listen = m_serving->listen.get();
        m_serving->listening = listen;
    });
    if (!listen) {
        qWarning().noquote() << "sandbox: Firestore listen not started: no free loopback port";
        return 0;
    }
    // Writes made through this thread's connection (seeding, in-process peers)
    // reach the listeners too, on their thread — once committed, or the
    // listeners could read the documents before they change.
    m_services->setDocumentObserver(
        [listen, db = m_db.get()](const QString &path, const std::shared_ptr<const firestore::StoredDocument> &now) {
            listen->changedThrough(*db, path, now);
        });
    return m_listenPort;
}

// With 12 ideal threads, 12/2 = 6 is clamped to 4. With 2 ideal threads, 2/2 = 1 is raised to 2.
void Sandbox::serveRestOnWorkers() {
    // Reads run side by side on these; writers queue at the file's write
    // gate, which also keeps their notices to Listen in commit order.
    // More threads than this only queue longer at the gate: writes from
    // many clients were no faster on 8 than on 4.
    const int count = std::clamp(QThread::idealThreadCount() / 2, 2, 4);
    Serving *serving = m_serving.get();
    // The factory gives each worker connection its own Services. The observer reads
    // serving->listening on every write, so workers made before Listen starts notify it once it is
    // up, and stop notifying once the pointer is set back to null.
    m_serving->server->serveOnWorkers(count, databaseFile(), [this, serving](Database &db) {
        auto services = std::make_unique<Services>(db, m_credentials, projectId(), m_services->clockOffset(),
                                                   m_services->writer());
        services->setBaseUrl(baseUrl());
        services->setDocumentObserver(
            [serving, &db](const QString &path, const std::shared_ptr<const firestore::StoredDocument> &now) {
                if (firestore::ListenServer *listen = serving->listening) listen->changedThrough(db, path, now);
            });
        return services;
    });
}

// Fails when the sandbox is not serving, and returns true at once when the fiscal servers are
// already up. Their route tables are built only on the first call.
bool Sandbox::startFiscal(quint16 accountPort, quint16 managerPort, QString *error) {
    if (!m_serving) {
        if (error) *error = QStringLiteral("the sandbox is not started");
        return false;
    }
    if (m_fiscalAccountPort) return true;
    if (!m_fiscalAccountRoutes) {
        m_fiscalAccountRoutes = std::make_unique<RouteTable>();
        registerFiscalAccountRoutes(*m_fiscalAccountRoutes);
        m_fiscalManagerRoutes = std::make_unique<RouteTable>();
        registerFiscalManagerRoutes(*m_fiscalManagerRoutes);
    }
    m_thread->run([&] {
        Serving &sv = *m_serving;
        sv.fiscalAccount = std::make_unique<HttpServer>(*m_fiscalAccountRoutes, *sv.services);
        sv.fiscalManager = std::make_unique<HttpServer>(*m_fiscalManagerRoutes, *sv.services);
        // The fiscal servers copy the REST server's limits, timeout and request observer, so
        // settings made before they start also apply to them.
        if (sv.server) {
            for (HttpServer *f : {sv.fiscalAccount.get(), sv.fiscalManager.get()}) {
                f->setLimits(sv.server->limits());
                f->setRequestTimeout(sv.server->requestTimeout());
                f->setOnRequest(sv.server->onRequest());
            }
        }
        const auto bindOn = [](HttpServer *server) { return [server](quint16 p) { return server->listenLoopback(p); }; };
        // A port given explicitly is bound as asked, with no fallback. Port 0 tries the kept port
        // first, then a free one.
        m_fiscalAccountPort = accountPort ? sv.fiscalAccount->listenLoopback(accountPort)
                                          : bindKept(m_kept.fiscalAccountPort, "fiscal account", bindOn(sv.fiscalAccount.get()));
        m_fiscalManagerPort = managerPort ? sv.fiscalManager->listenLoopback(managerPort)
                                          : bindKept(m_kept.fiscalManagerPort, "fiscal documents", bindOn(sv.fiscalManager.get()));
    });
    // If either bind fails, stopFiscal drops both servers, so the two fiscal ports are up together
    // or not at all.
    if (m_fiscalAccountPort == 0 || m_fiscalManagerPort == 0) {
        if (error) *error = QStringLiteral("cannot listen on 127.0.0.1:%1 and :%2").arg(accountPort).arg(managerPort);
        stopFiscal();
        return false;
    }
    writeServingPorts();
    return true;
}

// Writing zero fiscal ports leaves the kept ones alone, because writeServingPorts only updates
// kept ports that are non-zero. A later startFiscal(0, 0) therefore tries the same ports again.
void Sandbox::stopFiscal() {
    if (m_serving) {
        m_thread->run([this] {
            m_serving->fiscalAccount.reset();
            m_serving->fiscalManager.reset();
        });
    }
    m_fiscalAccountPort = 0;
    m_fiscalManagerPort = 0;
    if (m_serving) writeServingPorts();
}

// The caller-side observer is cleared first, so a write on the caller's thread cannot reach a
// Listen that is being destroyed.
void Sandbox::destroyServing() {
    if (!m_thread) return;
    if (m_services) m_services->setDocumentObserver({});
    // Servers, their connections and the thread's database go on the thread they belong to.
    m_thread->run([this] {
        if (m_serving) {
            // The REST threads first: they tell Listen of their writes.
            m_serving->server.reset();
            m_serving->listening = nullptr;
            m_serving->listen.reset(); // ends its streams before the store goes
        }
        m_serving.reset();
    });
    m_listenPort = 0;
    m_thread->stop();
    m_thread.reset();
}

// wasServing is read before destroyServing resets m_serving. Only a sandbox that was serving
// removes its serving entry.
void Sandbox::stop() {
    const bool wasServing = m_serving != nullptr;
    destroyServing();
    if (wasServing && m_db) {
        // Only our own entry: another process may serve the folder now.
        try {
            // The entry is cleared only when servingPort still names this sandbox's port, so
            // another server's entry is left alone.
            if (m_db->meta(QStringLiteral("servingPort")) == QString::number(m_port)) {
                m_db->setMeta(QStringLiteral("servingPort"), QString());
                m_db->setMeta(QStringLiteral("servingListenPort"), QString());
                m_db->setMeta(QStringLiteral("servingFiscalPorts"), QString());
            }
        } catch (const std::exception &e) {
            qWarning().noquote() << "sandbox: serving ports:" << e.what();
        }
    }
    m_port = 0;
    m_fiscalAccountPort = 0;
    m_fiscalManagerPort = 0;
    m_kept = {};
}

bool Sandbox::isListening() const { return m_serving != nullptr; }

// Example: kept is 50051 but another program holds it. bind(50051) returns 0, a warning is logged,
// and bind(0) takes a free port.
quint16 Sandbox::bindKept(quint16 kept, const char *what, const std::function<quint16(quint16)> &bind) {
    if (kept) {
        if (const quint16 bound = bind(kept)) return bound;
        // Something else holds it now: serving on another port beats not serving.
        qWarning().noquote() << "sandbox:" << what << "port" << kept << "kept for port" << m_port
                             << "is taken; clients set up for it must take the new one from `drovana-sandbox settings`";
    }
    return bind(0);
}

// The meta value is four space-separated ports: REST, Listen, fiscal account and fiscal manager. A
// missing entry splits into one element and fails the size check. The first port must equal the
// asked port.
std::optional<Sandbox::Ports> Sandbox::keptPorts(quint16 port) {
    requireOpen();
    const QStringList kept = m_db->meta(QStringLiteral("keptPorts")).split(QLatin1Char(' '));
    if (port == 0 || kept.size() != 4 || kept[0].toUInt() != port) return std::nullopt;
    return Ports{port, quint16(kept[1].toUInt()), quint16(kept[2].toUInt()), quint16(kept[3].toUInt())};
}

// Updates the kept ports from the bound ones, then publishes the same ports as the serving entry.
// Database errors only warn, so serving goes on.
void Sandbox::writeServingPorts() {
    // What is bound now is what the folder keeps for this REST port; a part
    // not started (Listen on demand) keeps what it had.
    if (m_listenPort) m_kept.listenPort = m_listenPort;
    if (m_fiscalAccountPort) m_kept.fiscalAccountPort = m_fiscalAccountPort;
    if (m_fiscalManagerPort) m_kept.fiscalManagerPort = m_fiscalManagerPort;
    m_kept.port = m_port;
    try {
        m_db->setMeta(QStringLiteral("keptPorts"), QStringLiteral("%1 %2 %3 %4")
                                                      .arg(m_kept.port)
                                                      .arg(m_kept.listenPort)
                                                      .arg(m_kept.fiscalAccountPort)
                                                      .arg(m_kept.fiscalManagerPort));
        m_db->setMeta(QStringLiteral("servingPort"), QString::number(m_port));
        m_db->setMeta(QStringLiteral("servingListenPort"), QString::number(m_listenPort));
        m_db->setMeta(QStringLiteral("servingFiscalPorts"),
                      QStringLiteral("%1 %2").arg(m_fiscalAccountPort).arg(m_fiscalManagerPort));
    } catch (const std::exception &e) {
        qWarning().noquote() << "sandbox: serving ports:" << e.what();
    }
}

// Reads the serving entry and then tries to connect for up to one second. A dead entry yields
// nullopt instead of stale ports.
std::optional<Sandbox::Ports> Sandbox::runningServer() {
    requireOpen();
    const quint16 port = quint16(m_db->meta(QStringLiteral("servingPort")).toUInt());
    if (port == 0) return std::nullopt;
    // A server killed without its stop() leaves its entry: check someone answers there.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    if (!probe.waitForConnected(1000)) return std::nullopt;
    probe.abort();
    Ports p;
    p.port = port;
    p.listenPort = quint16(m_db->meta(QStringLiteral("servingListenPort")).toUInt());
    // A malformed fiscal entry leaves both fiscal ports at 0.
    const QStringList fiscal = m_db->meta(QStringLiteral("servingFiscalPorts")).split(QLatin1Char(' '));
    if (fiscal.size() == 2) {
        p.fiscalAccountPort = quint16(fiscal[0].toUInt());
        p.fiscalManagerPort = quint16(fiscal[1].toUInt());
    }
    return p;
}

// Only for a sandbox that does not serve: it copies another server's ports so baseUrl and
// clientSettings point at that server.
void Sandbox::describe(const Ports &ports) {
    if (m_serving) throw std::logic_error("a serving sandbox describes its own ports");
    m_port = ports.port;
    m_listenPort = ports.listenPort;
    m_fiscalAccountPort = ports.fiscalAccountPort;
    m_fiscalManagerPort = ports.fiscalManagerPort;
}

// Throws unless serving. Servers not yet started are skipped and keep their own defaults until
// startFiscal copies from the REST server.
void Sandbox::setHttpLimits(const HttpLimits &limits, std::chrono::milliseconds requestTimeout) {
    runOnServingThread([&](Services &) {
        for (HttpServer *s : {m_serving->server.get(), m_serving->fiscalAccount.get(), m_serving->fiscalManager.get()}) {
            if (!s) continue;
            s->setLimits(limits);
            s->setRequestTimeout(requestTimeout);
        }
    });
}

void Sandbox::setRequestObserver(std::function<void(const QString &)> observer) {
    runOnServingThread([&](Services &) {
        for (HttpServer *s : {m_serving->server.get(), m_serving->fiscalAccount.get(), m_serving->fiscalManager.get()})
            if (s) s->setOnRequest(observer);
    });
}

// Throws unless serving. f runs with the serving thread's services, and the call returns only
// after f has finished.
void Sandbox::runOnServingThread(const std::function<void(Services &)> &f) {
    if (!m_serving) throw std::logic_error("the sandbox is not serving");
    m_thread->run([&] { f(*m_serving->services); });
}

// post returns at once, so the task holds a copy of the services pointer and takes ownership of f,
// rather than referring to this call's arguments.
void Sandbox::beforeServing(std::function<void(Services &)> f) {
    if (!m_serving) throw std::logic_error("the sandbox is not serving");
    Services *services = m_serving->services.get();
    m_thread->post([services, f = std::move(f)] {
        // Nothing may leave the thread's event loop: it would end the program.
        try {
            f(*services);
        } catch (const std::exception &e) {
            qWarning().noquote() << "sandbox: work queued before serving failed:" << e.what();
        }
    });
}

void Sandbox::setEmailPrivacy(bool on) { identity::setEmailPrivacy(services(), on); }
bool Sandbox::emailPrivacy() { return identity::emailPrivacy(services()); }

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

// Every origin comes from baseUrl(), so a described sandbox points clients at the other server. An
// empty listen port or fiscal port means that part is not bound.
QList<QPair<QString, QString>> Sandbox::clientSettings() const {
    const QString origin = baseUrl().toString();
    const Credentials &c = m_credentials;
    // Keys as the program's settings name them.
    auto settings = embedded::identitySettings(c.firebaseApiKey(), c.firebaseAppId(), c.projectNumber());
    settings << QList<QPair<QString, QString>>{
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
    return settings;
}

// These admin calls use the caller's thread's connection through services(), which throws when no
// folder is open.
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
// The services clock counts in microseconds: advancing by 60 s adds 60,000,000.
void Sandbox::advanceClock(std::chrono::seconds by) { services().advanceClock(qint64(by.count()) * 1000000); }

} // namespace sandbox
