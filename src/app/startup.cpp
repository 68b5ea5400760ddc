#include "app/startup.h"

#include "app/firebase_options.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "platform/http/http_client.h"
#include "platform/settings/settings.h"
#include "sandbox/demo/demo_world.h"
#include "sandbox/sandbox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <algorithm>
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
    const bool firstStart = sandbox::demo::isFreshDataFolder(dataDir);
    QDir().mkpath(dataDir);

    auto embedded = std::make_unique<sandbox::Sandbox>();
    QString error;
    const auto port = quint16(settings.intValue(platform::keys::sandboxPort, 0));
    if (!embedded->start(dataDir, port, &error))
        throw std::runtime_error("the embedded sandbox did not start: " + error.toStdString());
    for (const auto &[key, value] : embedded->clientSettings()) settings.set(key, value);
    qDebug().noquote() << "embedded sandbox on" << embedded->baseUrl().toString() << "data in" << dataDir;
    // Tests get empty folders of their own; they seed the demo when they want it.
    if (firstStart && !QStandardPaths::isTestModeEnabled()) seedDemoWorld(*embedded);
    return embedded;
}

// --- Demo world on the embedded default's first start -----------------------

QString seedDemoWorld(sandbox::Sandbox &embedded) {
    try {
        const auto world = sandbox::demo::seedDemoWorld(embedded.services());
        const QString file = sandbox::demo::writeLoginFile(embedded.dataDir(), world);
        // The password itself stays out of the console: it is in the owner-only file.
        qInfo().noquote() << "demo account" << world.email << "created; its password is in" << file;
        return file;
    } catch (const std::exception &e) {
        qWarning().noquote() << "the demo world was not created:" << e.what();
        return {};
    }
}

void createFirebaseClients() {
    const FirebaseOptions auth = DefaultFirebaseOptions::currentPlatform();
    auto &authClient =
        platform::auth::FirebaseAuth::initialize(auth.apiKey, std::make_shared<platform::auth::MemoryTokenStore>());
    const FirebaseOptions db = DefaultFirebaseOptions::currentPlatform();
    platform::firestore::Firestore::initialize(db.projectId, authClient);
}

// --- Shutdown ----------------------------------------------------------------

void ShutdownSequence::add(Stage stage, QString name, std::function<void()> stop) {
    _steps.push_back({stage, std::move(name), std::move(stop)});
}

std::vector<ShutdownSequence::Step> ShutdownSequence::ordered() const {
    std::vector<Step> steps(_steps.rbegin(), _steps.rend());
    std::stable_sort(steps.begin(), steps.end(), [](const Step &a, const Step &b) { return a.stage < b.stage; });
    return steps;
}

QStringList ShutdownSequence::order() const {
    QStringList names;
    for (const Step &step : ordered()) names.append(step.name);
    return names;
}

void ShutdownSequence::run() {
    if (std::exchange(_done, true)) return;
    for (const Step &step : ordered()) {
        step.stop();
        if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    _steps.clear();
}

void addHttpShutdown(ShutdownSequence &sequence) {
    sequence.add(ShutdownSequence::Stage::requests, QStringLiteral("http"),
                 [] { platform::HttpClient::shared().shutdown(); });
}

} // namespace startup
