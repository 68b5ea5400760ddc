#include "app/startup.h"

#include "app/firebase_options.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "platform/settings/settings.h"
#include "sandbox/sandbox.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

namespace startup {

void loadSettings(const QStringList &arguments) {
    platform::Settings::setCurrent(platform::Settings::load(platform::Settings::defaultConfigFile(arguments)));
}

std::unique_ptr<sandbox::Sandbox> startEmbeddedSandbox() {
    auto &settings = platform::Settings::current();
    if (!settings.usesEmbeddedSandbox()) return nullptr;

    QString dataDir = settings.value(platform::keys::sandboxDataDir);
    if (dataDir.isEmpty())
        dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/sandbox");
    QDir().mkpath(dataDir);

    auto embedded = std::make_unique<sandbox::Sandbox>();
    QString error;
    const auto port = quint16(settings.intValue(platform::keys::sandboxPort, 0));
    if (!embedded->start(dataDir, port, &error))
        throw std::runtime_error("the embedded sandbox did not start: " + error.toStdString());
    for (const auto &[key, value] : embedded->clientSettings()) settings.set(key, value);
    qDebug().noquote() << "embedded sandbox on" << embedded->baseUrl().toString() << "data in" << dataDir;
    return embedded;
}

void createFirebaseClients() {
    const FirebaseOptions auth = DefaultFirebaseOptions::currentPlatform();
    auto &authClient =
        platform::auth::FirebaseAuth::initialize(auth.apiKey, std::make_shared<platform::auth::MemoryTokenStore>());
    const FirebaseOptions db = DefaultFirebaseOptions::currentPlatform();
    platform::firestore::Firestore::initialize(db.projectId, authClient);
}

} // namespace startup
