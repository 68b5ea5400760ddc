// Live data against the in-process sandbox, as the program uses it:
//   1. a peer's write to the snapshot delivered in the program's thread (median);
//   2. the chats section idle for a while with 7 chats, one of 1100 messages:
//      the database reads the sandbox records and the program's CPU;
//   3. opening the 1100-message chat: the time to the first paint of its
//      newest messages.
// Run: build/bench/live_data_bench [--poll] [--idle-seconds N]
// (--poll: the polling fallback instead of the Listen stream, for comparison).

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "app/modules/home/submodules/chats/pages/chats_page.h"
#include "app/modules/home/submodules/chats/pages/messages_page.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/chats/widgets/chat_pages_view.h"
#include "home_sandbox_fixture.h"
#include "platform/firestore/watch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <cstdio>

using namespace home_testing;

namespace {

// Brings the fixture's protected members into public view so the free functions below can seed,
// sign in and reach the database.
class LiveDataBench : public HomeSandboxTest {
public:
    void TestBody() override {}
    void start(bool poll) {
        SetUp();
        platform::Settings s = platform::Settings::current();
        // Set after SetUp and before any stream is opened, so every live query of the run uses the
        // chosen mode and a 1500 ms poll period.
        s.set(platform::keys::streamPollMs, "1500");
        s.set(platform::keys::firestoreLiveMode, poll ? "poll" : "listen");
        platform::Settings::setCurrent(s);
    }
    void finish() { TearDown(); }

    // Only the difference across the idle period is reported, so any requests made during setup do
    // not count.
    int databaseReads() { return databaseRequests(); }
    using HomeSandboxTest::auth;
    using HomeSandboxTest::db;
    using HomeSandboxTest::refs;
    using HomeSandboxTest::seedDocument;
    using HomeSandboxTest::signInAs;
    using SandboxFixture::projectId;
    using SandboxFixture::sandbox;
};

// Processor time used by the process so far, in seconds; only differences are used.
double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// The event loop alone for a while: no polling of our own, which would be
// counted as the program's CPU.
void idleFor(std::chrono::milliseconds time) {
    // A nested event loop keeps delivering the program's timers and network events; it ends when
    // the single-shot timer quits it.
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A peer (another client of its own) writes; the program's stream delivers.
void peerWriteToSnapshot(LiveDataBench &b) {
    // A second client using the same user's token, so its writes reach the sandbox separately and
    // arrive on b.db's stream as a peer's would.
    platform::firestore::Firestore peer(b.projectId(), platform::firestore::Firestore::fixedToken(runTask(b.auth->idToken())));
    const auto ref = b.db->collection("chats").document("c-latency");
    runTask(ref.set({{"n", 0}}));
    qint64 lastSeen = -1;
    QElapsedTimer t;
    t.start();
    // Timed as it is delivered: waitUntil looks only every 5 ms.
    double deliveredMs = 0;
    // The listener records both the value and the elapsed time at the moment of delivery; t is
    // restarted before each write, so deliveredMs is that write's latency.
    auto sub = ref.stream().listen([&](const Document &d) {
        lastSeen = d["n"].toInteger();
        deliveredMs = double(t.nsecsElapsed()) / 1e6;
    });
    // The first snapshot (n = 0) has to arrive before timing starts, otherwise its delivery could
    // be counted as the first write's.
    waitUntil([&] { return lastSeen == 0; });
    std::vector<double> samples;
    for (int i = 1; i <= 30; ++i) {
        t.start();
        runTask(peer.collection("chats").document("c-latency").update({{"n", i}}));
        // A write not seen within 10 s is reported and left out of the samples, so the median
        // covers only delivered writes.
        if (!waitUntil([&] { return lastSeen == i; }, std::chrono::seconds(10))) {
            std::printf("  write %d never arrived\n", i);
            continue;
        }
        samples.push_back(deliveredMs);
    }
    std::printf("peer write -> snapshot delivered: median %.1f ms, worst %.1f ms (%zu writes)\n", median(samples),
                samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()), samples.size());
}

void seedChats(LiveDataBench &b) {
    for (int c = 0; c < 7; ++c) {
        const QString driver = QStringLiteral("m%1").arg(c);
        b.seedDocument("motoristas/" + driver, driverNamed(QStringLiteral("Motorista %1").arg(c)));
        ChatModel chat = chatBetween(kCompanyId, driver);
        // Each chat's last message falls on a different day (1 to 7 May), so the seven chats have
        // distinct times.
        chat.ultimaMensagemEnviadaEm = models_fixtures::at(2024, 5, 1 + c, 10);
        b.seedDocument(QStringLiteral("chats/chat-%1").arg(c), chat.toMap());
        // Only chat-0 is long (1100 messages); the other six have 12 each.
        const int count = c == 0 ? 1100 : 12;
        sandbox::Json docs = sandbox::Json::array();
        for (int m = 0; m < count; ++m) {
            // Messages are 10 minutes apart from 1 January, 08:00, and alternate sides with m % 2.
            const QDateTime at = models_fixtures::at(2024, 1, 1, 8).addSecs(qint64(m) * 600);
            const MessageModel msg = messageOf(m % 2 == 0, QStringLiteral("Mensagem %1 da conversa").arg(m), at, true);
            docs.push_back(sandbox::Json{
                {"path", QStringLiteral("chats/chat-%1/mensagens/msg-%2").arg(c).arg(m, 5, 10, QLatin1Char('0')).toStdString()},
                {"fields", platform::firestore::Value::mapToWire(msg.toMap())}});
        }
        // One seed call per chat puts all its messages straight into the sandbox.
        b.sandbox().seed(sandbox::Json{{"documents", docs}});
    }
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The compiled-in module directory is used only when the environment does not set one.
    if (qEnvironmentVariableIsEmpty("DROVANA_MODULE_DIR")) qputenv("DROVANA_MODULE_DIR", DROVANA_MODULE_DIR);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool poll = args.contains(QStringLiteral("--poll"));
    int idleSeconds = 60;
    if (const int i = args.indexOf(QStringLiteral("--idle-seconds")); i >= 0 && i + 1 < args.size())
        idleSeconds = args.at(i + 1).toInt();
    // Scale 0 turns page animations off, so their duration does not add to the opening time.
    ChatPagesView::setAnimationScale(0);

    LiveDataBench b;
    b.start(poll);
    std::printf("live data: %s\n", poll ? "polling every 1500 ms" : "Listen stream");
    b.signInAs("ana@empresa.com", "senha-forte-1", "uid-ana");
    b.seedDocument("usuarios/uid-ana", userWithEmail("ana@empresa.com").toMap());
    b.seedDocument("empresas/" + kCompanyId, models_fixtures::sampleCompany().toMap());

    // Measured before the chats are seeded, while the chats collection still holds only the
    // latency document.
    peerWriteToSnapshot(b);

    seedChats(b);
    auto home = std::make_shared<HomeController>(std::make_shared<HomeRepository>(*b.refs, *b.auth),
                                                 std::make_unique<ChatRepository>(*b.refs));
    runTask(home->getCurrentUserData());
    runTask(home->getCompanyData(kCompanyId));
    auto chats = std::make_shared<ChatController>(std::make_shared<ChatRepository>(*b.refs));
    {
        QWidget window;
        window.resize(1200, 760);
        auto *column = new QVBoxLayout(&window);
        auto *section = new ChatsPage(home, chats);
        column->addWidget(section);
        window.show();
        // The section must list all seven chats before the opening is timed.
        waitUntil([&] { return section->chatCards().size() == 7; });

        // Opening the long chat: from the selection to its newest messages painted.
        ChatModel big = ChatModel::fromDocument(runTask(b.db->document("chats/chat-0").get()));
        QElapsedTimer opening;
        opening.start();
        // The timer starts before the selection, so building the page and loading the messages are
        // both counted.
        chats->switchSelectedChat(big, home->currentCompany(), DriverModel::create());
        auto *thread = new MessagesPage({}, home, chats);
        column->addWidget(thread);
        // Done only when the page is in the Messages state with all 1100 messages; after 60 s the
        // time is still printed, marked NOT all listed.
        const bool shown = waitUntil([&] {
            return thread->threadState() == MessagesPage::ThreadState::Messages && thread->shownMessages().size() == 1100;
        }, std::chrono::seconds(60));
        // A synchronous repaint makes the measured time include the first paint.
        thread->repaint();
        const double firstPaint = double(opening.nsecsElapsed()) / 1e6;
        std::printf("opening the 1100-message chat: first paint of its newest messages %.0f ms (%s, %d rows built)\n",
                    firstPaint, shown ? "all 1100 listed" : "NOT all listed", int(thread->threadRows().size()));

        // Settle, then stay idle.
        idleFor(std::chrono::seconds(3));
        // Counters are sampled after a 3 s settle, so the first load of the page falls outside the
        // idle figures.
        const int readsBefore = b.databaseReads();
        platform::firestore::detail::Watch &watch =
            platform::firestore::detail::Watch::of(b.db->collection("chats").connection());
        const qint64 streamedBefore = watch.documentsReceived();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer idle;
        idle.start();
        idleFor(std::chrono::seconds(idleSeconds));
        const double wall = double(idle.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuBefore;
        std::printf("chats section idle %.0f s (7 chats, one open with 1100 messages): %d database requests recorded, "
                    "%lld documents streamed, CPU %.2f %%\n",
                    wall, b.databaseReads() - readsBefore, (long long)(watch.documentsReceived() - streamedBefore),
                    100.0 * cpu / wall);
        // Listen mode can fall back to polling; the figures are then flagged as polling's.
        if (!poll && watch.polling()) std::printf("the Listen stream could not be opened: these figures are polling's\n");
    }
    // Controllers are released before finish, while the sandbox they use still exists.
    chats.reset();
    home.reset();
    b.finish();
    return 0;
}
