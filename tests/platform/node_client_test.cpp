// The platform's own Node server client (@google-cloud/firestore, unchanged,
// gRPC) run against the sandbox's gRPC port as its emulator: it must see what
// it sees on the platform's emulator. tests/node/firestore_client.js prints
// what it saw; the transcript below is the emulator's, and where the
// emulator is installed it is checked again. Skipped where node or the
// client (scripts/setup installs both) is missing.

#include "firestore_emulator.h"
#include "support/sandbox_fixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

const char *const kClientDir = DROVANA_SOURCE_DIR "/tests/node";

// What the client saw on the platform's emulator.
const char *const kTranscript = R"(get a: {"n":1,"s":"x"}
first document: {"n":1,"s":"x"}
first collection: a{"n":1,"s":"x"} b{"n":2,"tags":["t1"]}
first query: b{"n":2,"tags":["t1"]}
set c document: {"n":1,"s":"x"}
set c collection: a{"n":1,"s":"x"} b{"n":2,"tags":["t1"]} c{"m":{"k":true},"n":3}
set c query: b{"n":2,"tags":["t1"]} c{"m":{"k":true},"n":3}
update a document: {"n":5}
update a collection: a{"n":5} b{"n":2,"tags":["t1"]} c{"m":{"k":true},"n":3}
update a query: a{"n":5} b{"n":2,"tags":["t1"]} c{"m":{"k":true},"n":3}
b leaves the query document: {"n":5}
b leaves the query collection: a{"n":5} b{"n":0,"tags":["t1","t2"]} c{"m":{"k":true},"n":3}
b leaves the query query: a{"n":5} c{"m":{"k":true},"n":3}
transaction c: {"m":{"k":true},"n":13}
after the transaction document: {"n":5}
after the transaction collection: a{"n":5} b{"n":0,"tags":["t1","t2"]} c{"m":{"k":true},"n":13}
after the transaction query: a{"n":5} c{"m":{"k":true},"n":13}
delete b document: {"n":5}
delete b collection: a{"n":5} c{"m":{"k":true},"n":13}
delete b query: a{"n":5} c{"m":{"k":true},"n":13}
get b: missing
query n >= 2: c{"m":{"k":true},"n":13} a{"n":5}
update of a deleted document: 5
batch get: {"n":5} missing {"m":{"k":true},"n":13})";

// Runs the client against host; its transcript (and stderr when it failed).
QString runClient(const QString &node, const QString &host, const QString &project, const QString &bearer) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIRESTORE_EMULATOR_HOST"), host);
    env.insert(QStringLiteral("DROVANA_PROJECT"), project);
    if (!bearer.isEmpty()) env.insert(QStringLiteral("DROVANA_BEARER"), bearer);
    env.remove(QStringLiteral("GOOGLE_APPLICATION_CREDENTIALS"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromUtf8(kClientDir));
    p.start(node, {QStringLiteral("firestore_client.js")});
    // The emulator is a JVM: on a busy machine its answers take seconds each.
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("(the client did not finish)");
    }
    QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (p.exitCode() != 0) out += QStringLiteral("\n(stderr) ") + QString::fromUtf8(p.readAllStandardError()).right(2000);
    return out;
}

class NodeClientTest : public testing_support::SandboxFixture {};

} // namespace

TEST_F(NodeClientTest, PlatformClientSeesWhatItSeesOnTheEmulator) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) GTEST_SKIP() << "node is not installed (scripts/setup installs it)";
    if (!QFileInfo::exists(QString::fromUtf8(kClientDir) + QStringLiteral("/node_modules/@google-cloud/firestore")))
        GTEST_SKIP() << "@google-cloud/firestore is not installed in tests/node (scripts/setup installs it)";

    const QString token = createAccount().idToken;
    const QString onSandbox = runClient(node, QStringLiteral("127.0.0.1:%1").arg(sandbox().startListen()), projectId(), token);
    EXPECT_EQ(onSandbox.toStdString(), kTranscript);

    QString why;
    auto *emulator = testing_support::FirestoreEmulator::shared(&why);
    if (!emulator) GTEST_SKIP() << "Firestore emulator unavailable, compared with its recorded transcript: " << why.toStdString();
    ASSERT_TRUE(emulator->reset());
    const QUrl url(emulator->baseUrl());
    const QString onEmulator =
        runClient(node, QStringLiteral("%1:%2").arg(url.host()).arg(url.port()), emulator->projectId(), {});
    EXPECT_EQ(onEmulator.toStdString(), kTranscript) << "(the emulator no longer gives the recorded transcript)";
}
