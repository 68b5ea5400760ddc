#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QThread;
class QUrl;

namespace sandbox::embedded {
class Embedded;
}

// The program's start-up steps, apart from main() so tests can run them.
namespace startup {

// The program's options, as `drovana --help` prints them.
QString commandLineHelp();
// Whether the arguments ask for the help text (--help, -h, -?); checked
// before anything starts, so asking for help creates no window or folder.
bool asksForHelp(const QStringList &arguments);

// Reads the settings (defaults, config file, environment) into Settings::current().
void loadSettings(const QStringList &arguments);

// The local stand-in of every outside service, in this process, with its
// data in the application data folder. It runs from the first moment a
// client needs a service: on a folder it has served before, the login
// window shows without it and the first request (or anything that reads a
// service's setting) starts it; a folder's first start starts it at once
// and seeds the demo world while the window is built. Reading a setting
// is how it starts, so every client's settings point at it either way.
// Lives on the thread that made it and starts only there.
class EmbeddedSandbox {
public:
    ~EmbeddedSandbox();
    EmbeddedSandbox(const EmbeddedSandbox &) = delete;
    EmbeddedSandbox &operator=(const EmbeddedSandbox &) = delete;

    // With no cloud project configured, readies the embedded sandbox and
    // points the settings at it; null when a cloud project is configured.
    // Throws std::runtime_error when it cannot serve from this folder.
    static std::unique_ptr<EmbeddedSandbox> create();

    bool isRunning() const { return m_box != nullptr; }
    // Start it when it is not running yet; false (with a warning) when it cannot.
    bool ensureRunning();
    // These start it.
    QUrl baseUrl();
    quint16 startListen();
    // 0 while it is not running or Listen has not started.
    quint16 listenPort() const;
    QString dataDir() const { return m_dataDir; }

private:
    EmbeddedSandbox(QString dataDir, quint16 port);
    void start(); // throws std::runtime_error

    QString m_dataDir;
    quint16 m_port = 0;
    std::unique_ptr<sandbox::embedded::Embedded> m_box;
    QString m_failure; // why it did not start: a broken folder is not tried again on every read
    bool m_ownWebsite = false;
    bool m_ownPhone = false;
    QThread *m_thread = nullptr;
};

std::unique_ptr<EmbeddedSandbox> startEmbeddedSandbox();
// When the embedded sandbox will start at once (its folder's first start),
// begins loading its module on a worker thread, so the load overlaps what
// the caller does before startEmbeddedSandbox().
void preloadEmbeddedSandbox();

// Creates the authentication client, then the document-database client, from
// the Firebase options. Each exists once per run: a second call throws.
void createFirebaseClients();

// The one place that says in which order the running program is taken down.
// Each part that starts something registers how to stop it under its stage;
// run() goes through the stages in this order, and within a stage stops the
// last registered first:
//   streams  - live listens, which would otherwise send requests again;
//   requests - the HTTP client: what is in flight is aborted, nothing new goes;
//   sandbox  - the embedded stand-in of the outside services;
//   window   - the window with its modules, controllers and pages.
// QApplication goes after run(), when main() returns.
class ShutdownSequence {
public:
    enum class Stage { streams, requests, sandbox, window };

    ShutdownSequence() = default;
    ShutdownSequence(const ShutdownSequence &) = delete;
    ShutdownSequence &operator=(const ShutdownSequence &) = delete;
    ~ShutdownSequence() { run(); }

    void add(Stage stage, QString name, std::function<void()> stop);
    // Runs once; later calls do nothing. Late deletions (deleteLater) are
    // handled after each stage, so no object outlives the stage that ends it.
    void run();
    // The names of the steps in the order run() takes them.
    QStringList order() const;

private:
    struct Step {
        Stage stage;
        QString name;
        std::function<void()> stop;
    };
    std::vector<Step> ordered() const;

    std::vector<Step> _steps;
    bool _done = false;
};

// Registers the clients' shutdown: the live streams under the streams
// stage, the HTTP client under the requests stage.
void addClientShutdown(ShutdownSequence &sequence);

} // namespace startup
