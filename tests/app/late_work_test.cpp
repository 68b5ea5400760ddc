// Closing the window while a screen's reads run makes no further request:
// what was in flight ends, and nothing the screen would have done next goes out.

#include "app/startup.h"
#include "home_page_fixture.h"
#include "platform/http/http_client.h"
#include "sandbox/demo/demo_world.h"

#include <QProcess>

using namespace home_page_testing;

namespace {

class LateWorkTest : public HomePageTestBase {
protected:
    int received() { return int(sandbox().recordedRequests().size()); }
    static int inFlight() { return platform::HttpClient::shared().requestsInFlight(); }
    // Reads and live targets still waiting for their first answer.
    static int waiting() { return inFlight() + platform::firestore::detail::Watch::listenersWaiting(); }
};

TEST_F(LateWorkTest, EverySectionClosedMidReadSendsNothingMore) {
    const sandbox::demo::DemoWorld world = sandbox::demo::seedDemoWorld(sandbox().services());
    runTask(FirebaseAuth::instance().signIn(world.email, world.password));
    struct Case {
        const char *name;
        int section; // -1: the workspace while it opens
    };
    const Case cases[] = {{"the workspace", -1}, {"the dashboard", 0}, {"the freights", 1},
                          {"the warehouses", 2}, {"the chats", 3},     {"the complaints", 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HomePage *page = openWorkspace(QSize(1366, 768), /*waitForOpening=*/c.section >= 0);
        ASSERT_NE(page, nullptr);
        if (c.section >= 0) {
            // From another section, so that the section's reads start anew.
            controller()->changeSelectedHomePage(c.section == 0 ? 1 : 0);
            QCoreApplication::processEvents();
            ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
            controller()->changeSelectedHomePage(c.section);
            QCoreApplication::processEvents();
        }
        // A live target already sent may reach the sandbox's log only after
        // the close: it counts as in flight, like a read.
        const int running = waiting();
        EXPECT_GT(running, 0) << "the screen reads when it opens";
        const int before = received();
        window.reset();
        QCoreApplication::processEvents();
        ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
        EXPECT_LE(received(), before + running) << "a closed screen went on reading";
    }
}

// The program's own shutdown while the workspace opens. It stops the shared
// HTTP client for good, so the test runs it in a process of its own.
TEST_F(LateWorkTest, TheProgramClosedMidReadSendsNothingMore) {
    const char *const kChild = "DROVANA_TEST_PROGRAM_CLOSE";
    if (!qEnvironmentVariableIsSet(kChild)) {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                                QString::fromUtf8(test->name()))});
        const bool ended = child.waitForFinished(int(testing_support::scaled(std::chrono::seconds(60)).count()));
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QByteArray out = child.readAll();
        ASSERT_TRUE(ended) << out.right(4000).toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << out.right(4000).toStdString();
        return;
    }
    const sandbox::demo::DemoWorld world = sandbox::demo::seedDemoWorld(sandbox().services());
    runTask(FirebaseAuth::instance().signIn(world.email, world.password));
    ASSERT_NE(openWorkspace(QSize(1366, 768), /*waitForOpening=*/false), nullptr);
    const int running = waiting();
    EXPECT_GT(running, 0) << "the workspace reads when it opens";
    const int before = received();
    {
        // What the program registers, in its order.
        startup::ShutdownSequence shutdown;
        startup::addClientShutdown(shutdown);
        shutdown.add(startup::ShutdownSequence::Stage::window, QStringLiteral("window"), [this] { window.reset(); });
        shutdown.run();
    }
    // The requests stage ends what was in flight, not the window's going.
    EXPECT_EQ(inFlight(), 0) << "a read outlived the program's shutdown";
    QCoreApplication::processEvents();
    ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
    EXPECT_LE(received(), before + running) << "the closed program went on reading";
}

} // namespace
