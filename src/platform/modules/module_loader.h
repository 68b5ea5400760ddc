#pragma once

// Parts of the program that pull in large libraries (the gRPC stack, the
// local stand-in of the services) are modules: shared libraries beside the
// program, loaded the first time they are needed, so a start that never
// needs them never maps them. A loaded module stays loaded until exit.

#include <QFunctionPointer>
#include <QString>

namespace platform::modules {

// The address of `entry` in the module `name` (a base name: "drovana_listen"
// finds libdrovana_listen.so, drovana_listen.dll, ...), or null with the
// reason in *error. The module is looked for beside the program, then in
// the folder DROVANA_MODULE_DIR names (build trees whose tests live elsewhere).
// Thread-safe; a module is loaded once.
QFunctionPointer entry(const QString &name, const char *entry, QString *error = nullptr);

} // namespace platform::modules
