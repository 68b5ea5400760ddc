#include "firestore_emulator.h"

#include "platform/http/http_client.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <gtest/gtest.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <csignal>
#endif

namespace testing_support {

QString FirestoreEmulator::jarPath() {
    QString jar = qEnvironmentVariable("DROVANA_FIRESTORE_EMULATOR_JAR");
    if (jar.isEmpty())
        jar = QStringLiteral("/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar");
    if (!QFileInfo::exists(jar) || QStandardPaths::findExecutable(QStringLiteral("java")).isEmpty()) return {};
    return jar;
}

static FirestoreEmulator *emulator = nullptr;

namespace {
// Stops the JVM when the test program ends (while Qt is still up).
class StopEmulator : public ::testing::Environment {
public:
    void TearDown() override {
        delete emulator;
        emulator = nullptr;
    }
};
[[maybe_unused]] auto *const stopEmulator = ::testing::AddGlobalTestEnvironment(new StopEmulator);
} // namespace

FirestoreEmulator *FirestoreEmulator::shared(QString *why) {
    static QString failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto *e = new FirestoreEmulator();
        if (e->start(&failure)) {
            emulator = e;
        } else {
            delete e;
        }
    }
    if (!emulator && why) *why = failure;
    return emulator;
}

static quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The emulator's own answer on "/": anything else on the port (another test
// program's sandbox that took it first) is not the emulator.
static QCoro::Task<bool> answersAsTheEmulator(QUrl url) {
    try {
        const auto r = co_await platform::HttpClient::shared().get(url);
        co_return r.status == 200 && r.body.trimmed() == "Ok";
    } catch (...) {
        co_return false;
    }
}

bool FirestoreEmulator::start(QString *why) {
    const QString jar = jarPath();
    if (jar.isEmpty()) {
        *why = QStringLiteral("Firestore emulator not installed (package google-cloud-cli-firestore-emulator, or set DROVANA_FIRESTORE_EMULATOR_JAR)");
        return false;
    }
    // The port is free when probed, but another program may bind it before
    // java does: java then exits, and the next attempt takes another port.
    QString output;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
        // The JVM dies with the test program, even when it crashes; elsewhere
        // only the test environment's tear-down stops it.
        m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
        m_process->start(QStringLiteral("java"),
                         {QStringLiteral("-cp"), jar, QStringLiteral("com.google.cloud.datastore.emulator.firestore.CloudFirestore"),
                          QStringLiteral("start"), QStringLiteral("--host=127.0.0.1"),
                          QStringLiteral("--port=%1").arg(m_port), QStringLiteral("--project_id=%1").arg(projectId())});
        if (!m_process->waitForStarted(10000)) {
            *why = QStringLiteral("could not start java: ") + m_process->errorString();
            return false;
        }
        const bool ready = waitUntil([&] {
            if (m_process->state() != QProcess::Running) return true;
            // A JVM slow to answer on a busy machine is not up yet, not a failure.
            try {
                return runTask(answersAsTheEmulator(QUrl(baseUrl() + QStringLiteral("/"))), std::chrono::seconds(2));
            } catch (const std::exception &) {
                return false;
            }
        }, std::chrono::seconds(60));
        if (ready && m_process->state() == QProcess::Running) return true;
        output = QString::fromLocal8Bit(m_process->readAll().right(500));
        if (!ready) break; // running but never answering: another port will not help
        m_process->waitForFinished(2000);
    }
    *why = QStringLiteral("emulator did not come up: ") + output;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    return false;
}

FirestoreEmulator::~FirestoreEmulator() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
}

QString FirestoreEmulator::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

bool FirestoreEmulator::reset() {
    const QUrl url(baseUrl() + QStringLiteral("/emulator/v1/projects/%1/databases/(default)/documents").arg(projectId()));
    try {
        const auto r = runTask(platform::HttpClient::shared().deleteResource(url), std::chrono::seconds(10));
        return r.isSuccess();
    } catch (...) {
        return false;
    }
}

} // namespace testing_support
