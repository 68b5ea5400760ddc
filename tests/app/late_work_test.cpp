// Closing the window while a screen's reads run makes no further request:
// what was in flight ends, and nothing the screen would have done next goes out.

#include "home_page_fixture.h"
#include "platform/http/http_client.h"
#include "sandbox/demo/demo_world.h"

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

} // namespace
