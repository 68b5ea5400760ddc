#include "sandbox_test_helpers.h"

#include "support/raw_listen.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using testing_support::SandboxFixture;

namespace {

struct ProgramRun {
    int exitCode = -1;
    QJsonObject json;
    QString error;
};

ProgramRun runSandboxProgram(const QStringList &args) {
    QProcess program;
    program.start(QStringLiteral(DROVANA_SANDBOX_PROGRAM), args);
    ProgramRun run;
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        run.error = QStringLiteral("did not finish");
        return run;
    }
    run.exitCode = program.exitCode();
    run.json = QJsonDocument::fromJson(program.readAllStandardOutput()).object();
    run.error = QString::fromUtf8(program.readAllStandardError());
    return run;
}

class CommandLineTest : public SandboxFixture {};

// Another process asking for the settings of a folder this test serves gets
// the ports this server chose, not port 0.
TEST_F(CommandLineTest, PrintsThePortsOfTheServerRunningOnTheFolder) {
    const ProgramRun run = runSandboxProgram({QStringLiteral("settings"), QStringLiteral("--data"), dataDir()});
    ASSERT_EQ(run.exitCode, 0) << run.error.toStdString();
    QHash<QString, QString> expected;
    for (const auto &[k, v] : sandbox().clientSettings()) expected.insert(k, v);
    for (const char *key : {"firestore.baseUrl", "firestore.listenPort", "auth.baseUrl", "tecnospeed.accountPort",
                            "tecnospeed.managerPort", "firebase.apiKey"}) {
        EXPECT_FALSE(expected.value(key).isEmpty()) << key;
        EXPECT_EQ(run.json.value(key).toString(), expected.value(key)) << key;
    }
    EXPECT_EQ(QUrl(run.json.value("firestore.baseUrl").toString()).port(), baseUrl().port());
}

TEST_F(CommandLineTest, AnotherPortIsTakenAsGivenAndAStoppedFolderIsRefused) {
    const ProgramRun given = runSandboxProgram({QStringLiteral("settings"), QStringLiteral("--data"), dataDir(),
                                         QStringLiteral("--port"), QStringLiteral("4321")});
    ASSERT_EQ(given.exitCode, 0) << given.error.toStdString();
    EXPECT_EQ(QUrl(given.json.value("firestore.baseUrl").toString()).port(), 4321);
    EXPECT_TRUE(given.json.value("tecnospeed.accountPort").toString().isEmpty())
        << "the fiscal ports are known only for the server the folder names";

    sandbox().stop();
    const ProgramRun stopped = runSandboxProgram({QStringLiteral("settings"), QStringLiteral("--data"), dataDir()});
    EXPECT_NE(stopped.exitCode, 0);
    EXPECT_TRUE(stopped.json.isEmpty());
    EXPECT_TRUE(stopped.error.contains("no sandbox is serving")) << stopped.error.toStdString();
}

// The folder's server makes the write, so whoever listens to it sees it
// now, not on a later read.
TEST_F(CommandLineTest, AWriteFromTheCommandLineReachesTheServersListenersAtOnce) {
    testing_support::RawListen stream("127.0.0.1:" + std::to_string(sandbox().listenPort()), projectId().toStdString(),
                                      createAccount().idToken.toStdString());
    stream.addDocuments(1, {QStringLiteral("c/a")});
    ASSERT_TRUE(stream.waitForCount(3)) << "the target's first state";
    const std::string root = "projects/" + projectId().toStdString() + "/databases/(default)/documents";
    const size_t before = stream.responses().size();

    QFile file(dataDir() + QStringLiteral("/seed.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"documents":[{"path":"c/a","data":{"n":1}}]})");
    file.close();
    const ProgramRun seeded = runSandboxProgram({QStringLiteral("seed"), file.fileName(), QStringLiteral("--data"), dataDir()});
    ASSERT_EQ(seeded.exitCode, 0) << seeded.error.toStdString();

    ASSERT_TRUE(stream.waitForCount(before + 2)) << testing_support::describeAll(stream.responses(), root).join('\n').toStdString();
    const auto all = stream.responses();
    const std::vector<testing_support::v1::ListenResponse> fresh(all.begin() + qsizetype(before), all.end());
    EXPECT_EQ(testing_support::describeAll(fresh, root), (QStringList{"change c/a [1]", "NO_CHANGE"}));
}

} // namespace
