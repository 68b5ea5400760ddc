#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace sandbox {
class Sandbox;
class Services;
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

// With no cloud project configured, starts the local stand-in of every
// outside service on loopback, with its data in the application data folder,
// and points every client's settings at it. Returns null when a cloud
// project is configured. Throws std::runtime_error when it cannot start.
// On its first start with an empty data folder (outside tests) it also
// seeds the demo world (seedDemoWorld below), on the sandbox's serving
// thread while the caller goes on: no request is answered before it is there.
std::unique_ptr<sandbox::Sandbox> startEmbeddedSandbox();

// Creates the demo company, its login and its world in a running embedded
// sandbox and keeps the generated login in an owner-only file of the data
// folder; returns that file's path, or "" when the world could not be made
// (the program starts without it).
QString seedDemoWorld(sandbox::Sandbox &embedded);
QString seedDemoWorld(sandbox::Services &services, const QString &dataDir);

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

// Registers the HTTP client's shutdown under the requests stage.
void addHttpShutdown(ShutdownSequence &sequence);

} // namespace startup
