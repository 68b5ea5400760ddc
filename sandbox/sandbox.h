#pragma once

#include "sandbox/server/faults.h"
#include "sandbox/server/http_parser.h"
#include "sandbox/server/route.h"
#include "sandbox/store/credentials.h"

#include <QObject>
#include <QPair>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace sandbox {

class Database;
class HttpServer;
class ServingThread;
class Services;
namespace firestore {
class ListenServer;
}

// The local stand-in of every outside service, in-process. Everything it
// keeps (accounts, documents, sent e-mails, recorded requests, faults) lives
// in SQLite in its data folder, so a restart on the same folder finds it.
//
// It serves on a thread of its own (ServingThread) with its own connection
// to the folder's database; the calls below run on the caller's thread over
// a second connection, as the command line does from another process.
class Sandbox : public QObject {
    Q_OBJECT
public:
    explicit Sandbox(QObject *parent = nullptr);
    ~Sandbox() override;

    // The folder drovana-sandbox uses when none is given: the program's own
    // embedded sandbox folder (DROVANA_SANDBOX_DATA_DIR when set).
    static QString defaultDataDir();
    static QString defaultProjectId();

    // Opens the data folder (creating it) without serving: enough for the
    // admin operations below. Throws std::runtime_error on failure.
    void open(const QString &dataDir);
    // Opens the folder and listens on 127.0.0.1 (port 0: a free one).
    // Returns false (with a reason) when it cannot.
    bool start(const QString &dataDir, quint16 port = 0, QString *error = nullptr);
    // Closes every port and ends the serving thread before it returns.
    void stop();
    bool isListening() const;

    // The fiscal-document service listens on two more loopback ports: its
    // account interface and its document manager (0: the ones this folder
    // keeps for the REST port, else free ones). Needs a started sandbox.
    // Returns false (with a reason) when it cannot.
    bool startFiscal(quint16 accountPort = 0, quint16 managerPort = 0, QString *error = nullptr);
    quint16 fiscalAccountPort() const { return m_fiscalAccountPort; }
    quint16 fiscalManagerPort() const { return m_fiscalManagerPort; }
    void stopFiscal();

    // The ports a server on this folder listens on, kept in the folder while
    // it runs (from this process or another).
    struct Ports {
        quint16 port = 0;
        quint16 listenPort = 0;
        quint16 fiscalAccountPort = 0;
        quint16 fiscalManagerPort = 0;
    };
    // The server serving the opened folder now, if one answers on its port.
    std::optional<Ports> runningServer();
    // The other ports this folder keeps for a REST port: a server started
    // again on the folder and the port takes them again, so clients pointed
    // at it find every service where it was. Empty when none are kept.
    std::optional<Ports> keptPorts(quint16 port);
    // Makes a sandbox that does not serve describe another one's ports
    // (baseUrl, clientSettings).
    void describe(const Ports &ports);

    quint16 port() const { return m_port; }
    // Firestore's gRPC service (Listen and the document methods) is served
    // on a loopback port of its own, started with the rest (the one kept for
    // the REST port, else a free one); 0 until then and when it could not
    // listen.
    quint16 listenPort() const { return m_listenPort; }
    // Before start(): Listen waits for the first startListen() instead. Its
    // server and threads cost a program megabytes it does not need before
    // someone signs in.
    void setListenOnDemand(bool onDemand) { m_listenOnDemand = onDemand; }
    // Starts Listen when it is not serving yet (a started sandbox, on the
    // thread that made it); its port, 0 when it cannot listen.
    quint16 startListen();
    QUrl baseUrl() const; // http://127.0.0.1:<port>
    QString projectId() const { return defaultProjectId(); }
    QString dataDir() const { return m_dataDir; }
    const Credentials &credentials() const { return m_credentials; }

    // Settings keys of the program and the values that point its clients at
    // this sandbox (origins, project, and the folder's sandbox-only keys).
    QList<QPair<QString, QString>> clientSettings() const;

    // Empties accounts, documents, e-mails, requests and faults; keeps the
    // folder's credentials.
    void reset();
    // {"accounts":[{"email","password","localId"?,"displayName"?,"disabled"?}],
    //  "documents":[{"path":"c/d","fields":{wire values}} | {"path":"c/d","data":{plain JSON}}]}
    // Throws std::runtime_error naming what is wrong.
    void seed(const Json &seed);
    Json recordedRequests();
    void clearRecordedRequests();
    void injectFault(const Fault &fault);
    void clearFaults(const QString &route = {});
    // false when no account has the e-mail.
    bool disableAccount(const QString &email);
    bool enableAccount(const QString &email);
    void setTokenLifetime(int seconds);
    int tokenLifetime();
    // [{"requestType","email","oobCode","time"}], oldest first.
    Json sentEmails();
    // Moves the sandbox clock forward (token expiry without waiting).
    void advanceClock(std::chrono::seconds by);

    // The e-mail enumeration protection of the folder's project (off by default).
    void setEmailPrivacy(bool on);
    bool emailPrivacy();
    // Limits of the HTTP servers (body cap, request and idle timeouts), from now on.
    void setHttpLimits(const HttpLimits &limits, std::chrono::milliseconds requestTimeout);
    // Called on the serving thread as each request reaches its route.
    void setRequestObserver(std::function<void(const QString &routeName)> observer);
    // Runs f on the serving thread with the services there, and waits for it
    // (a started sandbox only). For what must live beside the servers.
    void runOnServingThread(const std::function<void(Services &)> &f);
    // Queues f on the serving thread with the services there and returns at
    // once. Right after start() no request is answered before f is done: the
    // thread takes its work in order, so what f writes is there for the first.
    void beforeServing(std::function<void(Services &)> f);

    // The caller's thread's services (a connection of its own to the folder).
    Services &services();

private:
    void requireOpen() const;
    QString databaseFile() const;
    struct Serving;
    void destroyServing();
    void writeServingPorts();
    void serveRestOnWorkers();
    quint16 serveListen();
    // Binds the port this folder keeps (kept != 0), else a free one.
    quint16 bindKept(quint16 kept, const char *what, const std::function<quint16(quint16)> &bind);

    QString m_dataDir;
    Credentials m_credentials;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<RouteTable> m_routes;
    quint16 m_listenPort = 0;
    bool m_listenOnDemand = false;
    std::unique_ptr<RouteTable> m_fiscalAccountRoutes;
    std::unique_ptr<RouteTable> m_fiscalManagerRoutes;
    // Made, used and destroyed on m_thread only.
    std::unique_ptr<Serving> m_serving;
    std::unique_ptr<ServingThread> m_thread;
    quint16 m_port = 0;
    quint16 m_fiscalAccountPort = 0;
    quint16 m_fiscalManagerPort = 0;
    Ports m_kept; // the folder's kept ports for m_port
};

} // namespace sandbox
