#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace sandbox {
class Sandbox;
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
// seeds the demo world (seedDemoWorld below).
std::unique_ptr<sandbox::Sandbox> startEmbeddedSandbox();

// Creates the demo company, its login and its world in a running embedded
// sandbox and keeps the generated login in an owner-only file of the data
// folder; returns that file's path, or "" when the world could not be made
// (the program starts without it).
QString seedDemoWorld(sandbox::Sandbox &embedded);

// Creates the authentication client, then the document-database client, from
// the Firebase options. Each exists once per run: a second call throws.
void createFirebaseClients();

} // namespace startup
