#include "app/startup.h"

#include "app/firebase_options.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "platform/http/http_client.h"
#include "platform/settings/settings.h"
#include "sandbox/demo/demo_world.h"
#include "sandbox/sandbox.h"
#include "sandbox/website/website_routes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <algorithm>
#include <stdexcept>

namespace startup {

QString commandLineHelp() {
    return QStringLiteral(
        "Uso: drovana [opções]\n"
        "\n"
        "Drovana: fretes, motoristas, pagamentos e documentos fiscais da sua empresa.\n"
        "\n"
        "Opções:\n"
        "  --config ARQUIVO   lê as configurações deste arquivo JSON (também: DROVANA_CONFIG;\n"
        "                     padrão: ~/.config/drovana/config.json)\n"
        "  -h, --help         mostra esta ajuda e sai\n"
        "\n"
        "Cada configuração também pode vir de uma variável DROVANA_<CHAVE> (veja o README).\n"
        "Sem firebase.projectId o programa usa o sandbox local embutido.\n"
        "O mostruário de componentes é o programa design-gallery.\n");
}

bool asksForHelp(const QStringList &arguments) {
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h") || a == QLatin1String("-?")) return true;
        if (a == QLatin1String("--config")) ++i; // its value is a file name, never an option
    }
    return false;
}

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
    // Nothing listens before sign-in: Listen starts when the first stream asks for its port.
    embedded->setListenOnDemand(true);
    QString error;
    const auto port = quint16(settings.intValue(platform::keys::sandboxPort, 0));
    if (!embedded->start(dataDir, port, &error))
        throw std::runtime_error("the embedded sandbox did not start: " + error.toStdString());
    for (const auto &[key, value] : embedded->clientSettings()) settings.set(key, value);
    settings.setDeferred(platform::keys::firestoreListenPort, [box = QPointer<sandbox::Sandbox>(embedded.get())] {
        const quint16 port = box ? box->startListen() : 0;
        return port ? QString::number(port) : QString();
    });
    // The links of the screens work out of the box: the terms page is served
    // by the sandbox, the support button gets a number. Set values win.
    if (settings.value(platform::keys::websiteUrl).trimmed().isEmpty())
        settings.set(platform::keys::websiteUrl, embedded->baseUrl().toString());
    if (settings.value(platform::keys::supportPhone).trimmed().isEmpty())
        settings.set(platform::keys::supportPhone, sandbox::website::supportPhone());
    qDebug().noquote() << "embedded sandbox on" << embedded->baseUrl().toString() << "data in" << dataDir;
    // Tests get empty folders of their own; they seed the demo when they want it.
    // Seeding takes longer than building the window: the two go side by side.
    if (firstStart && !QStandardPaths::isTestModeEnabled())
        embedded->beforeServing([dataDir = embedded->dataDir()](sandbox::Services &s) { seedDemoWorld(s, dataDir); });
    return embedded;
}

// --- Demo world on the embedded default's first start -----------------------

QString seedDemoWorld(sandbox::Sandbox &embedded) { return seedDemoWorld(embedded.services(), embedded.dataDir()); }

QString seedDemoWorld(sandbox::Services &services, const QString &dataDir) {
    try {
        const auto world = sandbox::demo::seedDemoWorld(services);
        const QString file = sandbox::demo::writeLoginFile(dataDir, world);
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
