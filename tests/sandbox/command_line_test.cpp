/*
 * These tests run the sandbox program as a separate process against the folder a SandboxFixture
 * serves, reading its stdout as JSON and its stderr as text. They check that the settings command
 * reports the running server's ports, takes a given port as is, and after a stop either refuses or
 * answers from the ports the folder keeps. They also check that the default data folder follows
 * the environment and that Listen faults accept only a status. A last test checks that a seed
 * written through the program reaches an open Listen stream at once.
 */
#include "sandbox_test_helpers.h"

#include "support/raw_listen.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using testing_support::SandboxFixture;

namespace {

// When the program does not finish, exitCode stays -1, json stays empty and error holds a fixed
// message instead of stderr.
struct ProgramRun {
    int exitCode = -1;
    QJsonObject json;
    QString error;
};

ProgramRun runSandboxProgram(const QStringList &args) {
    QProcess program;
    program.start(QStringLiteral(DROVANA_SANDBOX_PROGRAM), args);
    ProgramRun run;
    // After 30 seconds the process is killed and waited for, so no child outlives the test.
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        run.error = QStringLiteral("did not finish");
        return run;
    }
    run.exitCode = program.exitCode();
    // Output that is not a JSON object gives an empty object, which the tests read as a refusal.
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
    // The expected values are the fixture's own client settings, so the program must report the
    // live server's choices.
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
    // With --port given, the base URL uses that port as it stands.
    EXPECT_EQ(QUrl(given.json.value("firestore.baseUrl").toString()).port(), 4321);
    EXPECT_TRUE(given.json.value("tecnospeed.accountPort").toString().isEmpty())
        << "the fiscal ports are known only for the server the folder names";

    // Once the server is stopped and no port is given, the program must exit non-zero and print
    // nothing to stdout.
    sandbox().stop();
    const ProgramRun stopped = runSandboxProgram({QStringLiteral("settings"), QStringLiteral("--data"), dataDir()});
    EXPECT_NE(stopped.exitCode, 0);
    EXPECT_TRUE(stopped.json.isEmpty());
    EXPECT_TRUE(stopped.error.contains("no sandbox is serving")) << stopped.error.toStdString();
}

// Stopped, the folder still knows the ports it keeps for its server's port.
TEST_F(CommandLineTest, AStoppedFolderTellsThePortsItKeepsForAPort) {
    // The ports are read before stop, since afterwards only the folder can supply them.
    const quint16 port = sandbox().port();
    const QString listen = QString::number(sandbox().listenPort());
    sandbox().stop();
    const ProgramRun run = runSandboxProgram({QStringLiteral("settings"), QStringLiteral("--data"), dataDir(),
                                              QStringLiteral("--port"), QString::number(port)});
    ASSERT_EQ(run.exitCode, 0) << run.error.toStdString();
    EXPECT_EQ(run.json.value("firestore.listenPort").toString(), listen);
    EXPECT_FALSE(run.json.value("tecnospeed.accountPort").toString().isEmpty());
}

// Without --data the program's own sandbox folder, named in the help.
TEST_F(CommandLineTest, TheDefaultFolderIsTheProgramsAndTheHelpNamesIt) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the folder variable removed and the data home pointed at a temporary directory, the
    // default folder falls under that directory at a fixed relative path.
    env.remove(QStringLiteral("DROVANA_SANDBOX_DATA_DIR"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    const QString folder = home.path() + QStringLiteral("/Drovana/Drovana/sandbox");
    const auto run = [&](const QStringList &args) {
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(DROVANA_SANDBOX_PROGRAM), args);
        program.waitForFinished(30000);
        return QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
    };
    EXPECT_TRUE(run({QStringLiteral("--help")}).contains(folder)) << run({QStringLiteral("--help")}).toStdString();
    // A command that writes to the folder creates its database there, showing the default is
    // really used and not only printed.
    run({QStringLiteral("email-privacy"), QStringLiteral("on")});
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/sandbox.sqlite3")));
    // The program's setting for the folder wins, as it does for the program.
    env.insert(QStringLiteral("DROVANA_SANDBOX_DATA_DIR"), home.path() + QStringLiteral("/elsewhere"));
    EXPECT_TRUE(run({QStringLiteral("--help")}).contains(home.path() + QStringLiteral("/elsewhere")));
}

TEST_F(CommandLineTest, ListenFaultsTakeOnlyAStatus) {
    // Each option list pairs a status with another fault, or has no status at all, and must be
    // refused; status 503 on its own is accepted.
    for (const QStringList &options : {QStringList{"--delay", "100"}, QStringList{"--status", "503", "--malformed"},
                                       QStringList{"--status", "503", "--lost"}}) {
        const ProgramRun run =
            runSandboxProgram(QStringList{QStringLiteral("fault"), QStringLiteral("firestore.listen")} + options +
                              QStringList{QStringLiteral("--data"), dataDir()});
        EXPECT_NE(run.exitCode, 0) << options.join(' ').toStdString();
        EXPECT_TRUE(run.error.contains("--status only")) << run.error.toStdString();
    }
    EXPECT_EQ(runSandboxProgram({QStringLiteral("fault"), QStringLiteral("firestore.listen"), QStringLiteral("--status"),
                                 QStringLiteral("503"), QStringLiteral("--data"), dataDir()})
                  .exitCode,
              0);
}

// The folder's server makes the write, so whoever listens to it sees it
// now, not on a later read.
TEST_F(CommandLineTest, AWriteFromTheCommandLineReachesTheServersListenersAtOnce) {
    // Opens a Listen stream straight to the sandbox's listen port, outside the client library,
    // using a fresh account's token.
    testing_support::RawListen stream("127.0.0.1:" + std::to_string(sandbox().listenPort()), projectId().toStdString(),
                                      createAccount().idToken.toStdString());
    stream.addDocuments(1, {QStringLiteral("c/a")});
    ASSERT_TRUE(stream.waitForCount(3)) << "the target's first state";
    const std::string root = "projects/" + projectId().toStdString() + "/databases/(default)/documents";
    // Responses are counted now, so only those caused by the seed are checked.
    const size_t before = stream.responses().size();

    QFile file(dataDir() + QStringLiteral("/seed.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"documents":[{"path":"c/a","data":{"n":1}}]})");
    file.close();
    const ProgramRun seeded = runSandboxProgram({QStringLiteral("seed"), file.fileName(), QStringLiteral("--data"), dataDir()});
    ASSERT_EQ(seeded.exitCode, 0) << seeded.error.toStdString();

    // Exactly two new responses are expected: the change to c/a for target 1, then the global
    // NO_CHANGE that makes it consistent.
    ASSERT_TRUE(stream.waitForCount(before + 2)) << testing_support::describeAll(stream.responses(), root).join('\n').toStdString();
    const auto all = stream.responses();
    const std::vector<testing_support::v1::ListenResponse> fresh(all.begin() + qsizetype(before), all.end());
    EXPECT_EQ(testing_support::describeAll(fresh, root), (QStringList{"change c/a [1]", "NO_CHANGE"}));
}

} // namespace
