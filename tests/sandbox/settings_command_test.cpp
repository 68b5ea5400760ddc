/*
 * Runs the standalone sandbox program's settings command as a child process against the fixture's
 * data folder. ProgramRun collects the exit code, the standard output parsed as a JSON object, and
 * the standard error. The tests compare that output with the settings reported by the server this
 * process runs. They also check the case of a stopped folder.
 */
#include "sandbox_test_helpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using testing_support::SandboxFixture;

namespace {

struct ProgramRun {
    // Stays -1 when the program did not finish in time.
    int exitCode = -1;
    QJsonObject json;
    QString error;
};

ProgramRun runSandboxProgram(const QStringList &args) {
    QProcess program;
    // The program's path is supplied at build time through the macro.
    program.start(QStringLiteral(DROVANA_SANDBOX_PROGRAM), args);
    ProgramRun run;
    // The limit is 30 seconds. On timeout the child is killed and awaited so the QProcess is not
    // destroyed while it still runs.
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        run.error = QStringLiteral("did not finish");
        return run;
    }
    run.exitCode = program.exitCode();
    // Output that is not a JSON object gives an empty object, which the stopped-folder check
    // relies on.
    run.json = QJsonDocument::fromJson(program.readAllStandardOutput()).object();
    run.error = QString::fromUtf8(program.readAllStandardError());
    return run;
}

class SettingsCommandTest : public SandboxFixture {};

// Another process asking for the settings of a folder this test serves gets
// the ports this server chose, not port 0.
TEST_F(SettingsCommandTest, PrintsThePortsOfTheServerRunningOnTheFolder) {
    const ProgramRun run = runSandboxProgram({QStringLiteral("settings"), QStringLiteral("--data"), dataDir()});
    ASSERT_EQ(run.exitCode, 0) << run.error.toStdString();
    QHash<QString, QString> expected;
    for (const auto &[k, v] : sandbox().clientSettings()) expected.insert(k, v);
    // Each of these must be non-empty in the server's own settings and equal in the program's
    // output.
    for (const char *key : {"firestore.baseUrl", "firestore.listenPort", "auth.baseUrl", "tecnospeed.accountPort",
                            "tecnospeed.managerPort", "firebase.apiKey"}) {
        EXPECT_FALSE(expected.value(key).isEmpty()) << key;
        EXPECT_EQ(run.json.value(key).toString(), expected.value(key)) << key;
    }
    EXPECT_EQ(QUrl(run.json.value("firestore.baseUrl").toString()).port(), baseUrl().port());
}

TEST_F(SettingsCommandTest, AnotherPortIsTakenAsGivenAndAStoppedFolderIsRefused) {
    // The explicit port is used as given, even though no server listens there.
    const ProgramRun given = runSandboxProgram({QStringLiteral("settings"), QStringLiteral("--data"), dataDir(),
                                         QStringLiteral("--port"), QStringLiteral("4321")});
    ASSERT_EQ(given.exitCode, 0) << given.error.toStdString();
    EXPECT_EQ(QUrl(given.json.value("firestore.baseUrl").toString()).port(), 4321);
    // The fiscal ports come only from a server running on the folder, so for a port given by hand
    // they are empty.
    EXPECT_TRUE(given.json.value("tecnospeed.accountPort").toString().isEmpty())
        << "the fiscal ports are known only for the server the folder names";

    // Once the folder's server is stopped, the command must fail with an empty stdout and an
    // explanation on stderr.
    sandbox().stop();
    const ProgramRun stopped = runSandboxProgram({QStringLiteral("settings"), QStringLiteral("--data"), dataDir()});
    EXPECT_NE(stopped.exitCode, 0);
    EXPECT_TRUE(stopped.json.isEmpty());
    EXPECT_TRUE(stopped.error.contains("no sandbox is serving")) << stopped.error.toStdString();
}

} // namespace
