#include "platform/modules/module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <memory>

namespace platform::modules {

namespace {

QStringList folders() {
    QStringList out;
    if (QCoreApplication::instance()) out << QCoreApplication::applicationDirPath();
    const QString configured = qEnvironmentVariable("DROVANA_MODULE_DIR");
    if (!configured.isEmpty()) out << configured;
    return out;
}

} // namespace

QFunctionPointer entry(const QString &name, const char *entryName, QString *error) {
    static QMutex mutex;
    // Never unloaded: their code may still be on a stack at exit. Never
    // destroyed either, so the libraries stay reachable (no leak at exit).
    static auto *loaded = new QHash<QString, QLibrary *>;
    QMutexLocker lock(&mutex);

    QLibrary *library = loaded->value(name);
    if (!library) {
        QStringList reasons;
        for (const QString &folder : folders()) {
            // A full path: the system's search path is never asked, so no
            // other library of that name can stand in for ours.
            auto candidate = std::make_unique<QLibrary>(QDir(folder).filePath(name));
            if (candidate->load()) {
                library = candidate.release();
                loaded->insert(name, library);
                break;
            }
            reasons << candidate->errorString();
        }
        if (!library) {
            if (error)
                *error = reasons.isEmpty() ? QStringLiteral("module %1 not found").arg(name) : reasons.join(QStringLiteral("; "));
            return nullptr;
        }
    }
    QFunctionPointer function = library->resolve(entryName);
    if (!function && error) *error = library->errorString();
    return function;
}

} // namespace platform::modules
