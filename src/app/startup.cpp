/*
 * Prepares the program before its windows: help text and --help detection, loading the settings
 * file, starting or arming the embedded sandbox, creating the authentication and database clients,
 * and ordering the stops at shutdown. The sandbox writes its connection values into the current
 * settings; when its folder was served before, those values become deferred lookups that start it
 * on the first read, only from the thread that created it. Website and support phone values
 * already set are kept; otherwise the sandbox supplies them, and its destructor clears what it
 * supplied. Shutdown steps run by stage, and within a stage in reverse order of adding.
 */
#include "app/startup.h"

#include "app/firebase_options.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "platform/http/http_client.h"
#include "platform/settings/settings.h"
#include "platform/modules/module_loader.h"
#include "sandbox/embedded.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>
#include <QtConcurrent>
#include <QTcpServer>
#include <QThread>
#include <QUrl>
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
    // Index 0 is the program itself.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h") || a == QLatin1String("-?")) return true;
        if (a == QLatin1String("--config")) ++i; // its value is a file name, never an option
    }
    return false;
}

void loadSettings(const QStringList &arguments) {
    // Replaces the current settings with those read from the file the arguments, or the defaults,
    // point to.
    platform::Settings::setCurrent(platform::Settings::load(platform::Settings::defaultConfigFile(arguments)));
}

// --- The embedded sandbox ------------------------------------------------------

namespace {

namespace embedded = sandbox::embedded;

// Null, with error filled in by the loader, when the module or its create entry cannot be found;
// the created object is owned by the returned pointer.
std::unique_ptr<embedded::Embedded> loadEmbedded(QString *error) {
    const auto create = reinterpret_cast<embedded::Create>(
        platform::modules::entry(QString::fromLatin1(embedded::moduleName), embedded::createEntry, error));
    if (!create) return nullptr;
    return std::unique_ptr<embedded::Embedded>(create());
}

QString embeddedDataDir() {
    const QString set = platform::Settings::current().value(platform::keys::sandboxDataDir);
    // A set sandboxDataDir wins; otherwise the sandbox subfolder of the application's writable
    // data location.
    return set.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/sandbox")
                         : set;
}

// What can be known before it runs that it could not serve; the rest shows at the first request.
QString cannotServe(const QString &dataDir, quint16 port) {
    const QFileInfo folder(dataDir);
    if (!folder.isDir() || !folder.isWritable()) return QStringLiteral("cannot write to ") + dataDir;
    // Port 0 lets the sandbox take any free port, so there is nothing to probe.
    if (port != 0) {
        QTcpServer probe;
        // The probe's listener closes when the probe goes out of scope, freeing the port for the
        // sandbox.
        if (!probe.listen(QHostAddress::LocalHost, port)) return QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port);
    }
    return {};
}

} // namespace

EmbeddedSandbox::EmbeddedSandbox(QString dataDir, quint16 port)
    : m_dataDir(std::move(dataDir)), m_port(port), m_thread(QThread::currentThread()) {}

EmbeddedSandbox::~EmbeddedSandbox() {
    // The settings outlive it: nothing they hold may call back into it.
    auto &settings = platform::Settings::current();
    // When the box never started, the service keys may still hold the deferred lookups that create
    // set, each capturing this object.
    if (!m_box)
        for (const QString &key : embedded::serviceKeys()) settings.set(key, QString());
    // Set in start with a lookup that captures this object.
    settings.set(platform::keys::firestoreListenPort, QString());
    if (m_ownWebsite) settings.set(platform::keys::websiteUrl, QString());
    if (m_ownPhone) settings.set(platform::keys::supportPhone, QString());
}

std::unique_ptr<EmbeddedSandbox> EmbeddedSandbox::create() {
    auto &settings = platform::Settings::current();
    // Null when the settings do not ask for the embedded sandbox; a folder that cannot be created
    // throws.
    if (!settings.usesEmbeddedSandbox()) return nullptr;

    QString dataDir = embeddedDataDir();
    if (!QDir().mkpath(dataDir)) throw std::runtime_error("cannot create " + dataDir.toStdString());
    // Made absolute so the identity check, the probe and the box all use the same folder.
    dataDir = QDir(dataDir).absolutePath();
    const auto port = quint16(settings.intValue(platform::keys::sandboxPort, 0));
    std::unique_ptr<EmbeddedSandbox> box(new EmbeddedSandbox(dataDir, port));
    // The deferred lookups capture this raw pointer; they stay valid because the destructor clears
    // every key that holds one.
    EmbeddedSandbox *raw = box.get();

    const auto identity = embedded::folderIdentity(dataDir);
    if (!identity) {
        // A folder never served: it starts now, and its first start seeds the demo world.
        box->start();
    } else {
        // The lazy path checks up front what start would surely fail on, so the error comes at
        // startup and not at the first request.
        if (const QString reason = cannotServe(dataDir, port); !reason.isEmpty())
            throw std::runtime_error("the embedded sandbox cannot start: " + reason.toStdString());
        // The stored identity fills the settings now, so they can be read before the box runs.
        for (const auto &[key, value] : *identity) settings.set(key, value);
        for (const QString &key : embedded::serviceKeys())
            settings.setDeferred(key, [raw, key] {
                // The first read of any service key starts the box; a failed start gives an empty
                // value.
                return raw->ensureRunning() ? platform::Settings::current().value(key) : QString();
            });
        qDebug().noquote() << "embedded sandbox for" << dataDir << "starts with the first request";
    }
    // The links of the screens work out of the box: the terms page is served
    // by the sandbox, the support button gets a number. Set values win.
    if (settings.value(platform::keys::websiteUrl).trimmed().isEmpty()) {
        // Marked so the destructor clears only the value this object supplied.
        box->m_ownWebsite = true;
        settings.setDeferred(platform::keys::websiteUrl,
                             [raw] { return raw->ensureRunning() ? raw->m_box->baseUrl().toString() : QString(); });
    }
    if (settings.value(platform::keys::supportPhone).trimmed().isEmpty()) {
        box->m_ownPhone = true;
        settings.setDeferred(platform::keys::supportPhone,
                             [raw] { return raw->ensureRunning() ? raw->m_box->supportPhone() : QString(); });
    }
    return box;
}

void EmbeddedSandbox::start() {
    QString error;
    auto box = loadEmbedded(&error);
    if (!box) throw std::runtime_error("the embedded sandbox is missing: " + error.toStdString());
    if (!box->start(m_dataDir, m_port, &error))
        throw std::runtime_error("the embedded sandbox did not start: " + error.toStdString());
    m_box = std::move(box);

    auto &settings = platform::Settings::current();
    for (const auto &[key, value] : m_box->clientSettings()) settings.set(key, value);
    // The listen port is opened only when first read; a result of 0 becomes an empty value.
    settings.setDeferred(platform::keys::firestoreListenPort, [this] {
        const quint16 port = startListen();
        return port ? QString::number(port) : QString();
    });
    qDebug().noquote() << "embedded sandbox on" << m_box->baseUrl().toString() << "data in" << m_dataDir;
}

bool EmbeddedSandbox::ensureRunning() {
    if (m_box) return true;
    // The first failure is remembered, so later calls return false at once without retrying.
    if (!m_failure.isEmpty()) return false;
    if (QThread::currentThread() != m_thread) {
        qWarning().noquote() << "embedded sandbox: it can only be started from the thread that made it";
        return false;
    }
    try {
        start();
        return true;
    } catch (const std::exception &e) {
        m_failure = QString::fromUtf8(e.what());
        qWarning().noquote() << m_failure;
        return false;
    }
}

QUrl EmbeddedSandbox::baseUrl() { return ensureRunning() ? m_box->baseUrl() : QUrl(); }
quint16 EmbeddedSandbox::startListen() { return ensureRunning() ? m_box->startListen() : 0; }
// Unlike baseUrl and startListen, this never starts the box: it is 0 until the box runs.
quint16 EmbeddedSandbox::listenPort() const { return m_box ? m_box->listenPort() : 0; }

std::unique_ptr<EmbeddedSandbox> startEmbeddedSandbox() { return EmbeddedSandbox::create(); }

void preloadEmbeddedSandbox() {
    // Nothing to preload when the sandbox is not used or its folder was served before, since then
    // it starts lazily; otherwise the module load begins in the background ahead of the immediate
    // start.
    if (!platform::Settings::current().usesEmbeddedSandbox() || embedded::folderIdentity(embeddedDataDir())) return;
    // The loader holds the module's load: a caller that needs it meanwhile waits for this one.
    (void)QtConcurrent::run([] { platform::modules::entry(QString::fromLatin1(embedded::moduleName), embedded::createEntry); });
}

void createFirebaseClients() {
    const FirebaseOptions auth = DefaultFirebaseOptions::currentPlatform();
    // The authentication client keeps its tokens in memory only.
    auto &authClient =
        platform::auth::FirebaseAuth::initialize(auth.apiKey, std::make_shared<platform::auth::MemoryTokenStore>());
    const FirebaseOptions db = DefaultFirebaseOptions::currentPlatform();
    // The database client is created from the authentication client made just above, so the order
    // of these two calls is required.
    platform::firestore::Firestore::initialize(db.projectId, authClient);
}

// --- Shutdown ----------------------------------------------------------------

void ShutdownSequence::add(Stage stage, QString name, std::function<void()> stop) {
    _steps.push_back({stage, std::move(name), std::move(stop)});
}

std::vector<ShutdownSequence::Step> ShutdownSequence::ordered() const {
    // Reversed before a stable sort by stage, so within one stage the steps added later run first:
    // with A and C added in one stage and B in a higher stage, the order is C, A, B.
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
    // A second call does nothing.
    if (std::exchange(_done, true)) return;
    for (const Step &step : ordered()) {
        step.stop();
        // Objects a step scheduled for deferred deletion are deleted before the next step runs;
        // skipped when no application object exists.
        if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The stop functions are released once they have run.
    _steps.clear();
}

void addClientShutdown(ShutdownSequence &sequence) {
    // The stages, not the order of these two calls, decide which stop runs first.
    sequence.add(ShutdownSequence::Stage::streams, QStringLiteral("streams"),
                 [] { platform::firestore::Firestore::stopStreams(); });
    sequence.add(ShutdownSequence::Stage::requests, QStringLiteral("http"),
                 [] { platform::HttpClient::shared().shutdown(); });
}

} // namespace startup
