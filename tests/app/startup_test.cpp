/*
 * Tests how the program starts and stops. When no cloud project is configured, an in-process
 * sandbox starts on a per-folder data directory and writes its URLs and API key into the current
 * Settings; the Firebase client singletons can then be created exactly once. The fixture swaps in
 * fresh Settings for a temporary folder and resets both singletons before and after each test,
 * restoring the previous Settings at the end. Other tests cover the sandbox's lazy start on a
 * folder it has served before, its Listen server started by the first stream, link settings, the
 * help flag run as a separate process, and the order of the shutdown stages.
 */
#include "app/app_module.h"
#include "app/app_page.h"
#include "app/startup.h"
#include "app/modules/home/pages/home_page.h"
#include "app/modules/sign_up/pages/terms_page.h"
#include "platform/http/http_client.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/watch.h"
#include "platform/router/router.h"
#include "platform/settings/settings.h"
#include "support/task_runner.h"

#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using platform::Settings;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class StartupTest : public ::testing::Test {
protected:
    // The previous Settings are saved before being replaced, so TearDown can restore them. The
    // singletons are reset because createFirebaseClients throws when the clients already exist.
    void SetUp() override {
        m_previous = Settings::current();
        startAfresh();
        platform::firestore::Firestore::resetInstanceForTesting();
        platform::auth::FirebaseAuth::resetInstanceForTesting();
    }
    void TearDown() override {
        platform::firestore::Firestore::resetInstanceForTesting();
        platform::auth::FirebaseAuth::resetInstanceForTesting();
        Settings::setCurrent(m_previous);
    }

    // The settings of a program that has just started on the test's folder.
    void startAfresh() {
        Settings fresh;
        fresh.set(platform::keys::sandboxDataDir, m_dir.path());
        fresh.set(platform::keys::streamPollMs, "20");
        Settings::setCurrent(fresh);
    }

    // The temporary folder is shared by every startAfresh within a test, so a second start sees
    // what the first left there. QTemporaryDir removes it when the fixture is destroyed.
    QTemporaryDir m_dir;
    Settings m_previous;
};

} // namespace

// With no project id set, the sandbox runs embedded: its Firestore URL is on loopback, an API key
// is filled in, and one sign-up plus a write and a read go through the created clients.
TEST_F(StartupTest, EmbeddedDefaultServesEveryClientAndClientsAreCreatedOnce) {
    auto embedded = startup::startEmbeddedSandbox();
    ASSERT_NE(embedded, nullptr) << "no cloud project configured: the sandbox runs in-process";
    EXPECT_TRUE(Settings::current().value(platform::keys::firestoreBaseUrl).startsWith("http://127.0.0.1:"));
    EXPECT_FALSE(Settings::current().value(platform::keys::firebaseApiKey).isEmpty());

    startup::createFirebaseClients();
    EXPECT_THROW(startup::createFirebaseClients(), std::exception);

    auto &auth = platform::auth::FirebaseAuth::instance();
    runTask(auth.signUp("empresa@example.com", "senha-segura-1"));
    auto &db = platform::firestore::Firestore::instance();
    runTask(db.collection("usuarios").document(auth.userId()).set({{"email", "empresa@example.com"}}));
    const auto doc = runTask(db.collection("usuarios").document(auth.userId()).get());
    EXPECT_EQ(doc["email"].toString(), "empresa@example.com");
}

// The Listen port stays 0 until the first stream asks for it. The port is then published in
// Settings, and later updates reach the stream without falling back to polling.
TEST_F(StartupTest, TheEmbeddedListenStartsWithTheFirstStreamAndServesIt) {
    auto embedded = startup::startEmbeddedSandbox();
    ASSERT_NE(embedded, nullptr);
    startup::createFirebaseClients();
    auto &auth = platform::auth::FirebaseAuth::instance();
    runTask(auth.signUp("empresa@example.com", "senha-segura-1"));
    const auto ref = platform::firestore::Firestore::instance().collection("usuarios").document(auth.userId());
    runTask(ref.set({{"n", 1}}));
    EXPECT_EQ(embedded->listenPort(), 0) << "signing in and writing need no Listen server";

    QList<qint64> seen;
    auto sub = ref.stream().listen([&](const platform::firestore::Document &d) { seen << d["n"].toInteger(); });
    ASSERT_TRUE(waitUntil([&] { return seen == QList<qint64>{1}; }));
    ASSERT_NE(embedded->listenPort(), 0);
    EXPECT_EQ(Settings::current().intValue(platform::keys::firestoreListenPort), embedded->listenPort());
    runTask(ref.set({{"n", 2}}));
    ASSERT_TRUE(waitUntil([&] { return seen.last() == 2; }));
    EXPECT_FALSE(platform::firestore::detail::Watch::of(ref.connection()).polling()) << "the stream, not polling, served it";

    // A port given by hand replaces the one worked out on demand.
    Settings::current().set(platform::keys::firestoreListenPort, "4321");
    EXPECT_EQ(Settings::current().value(platform::keys::firestoreListenPort), "4321");
}

// The first scope starts a new folder, which serves at once, and records its key. After
// startAfresh, a second start on the same folder holds back until the first request. Showing the
// window up to the login route does not start it; the sign-up does.
TEST_F(StartupTest, AFolderServedBeforeShowsTheLoginWithoutTheSandboxAndTheFirstRequestStartsIt) {
    QString apiKey;
    {
        auto first = startup::startEmbeddedSandbox();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isRunning()) << "a folder's first start serves at once";
        apiKey = Settings::current().value(platform::keys::firebaseApiKey);
    }
    startAfresh();
    auto embedded = startup::startEmbeddedSandbox();
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(Settings::current().value(platform::keys::firebaseApiKey), apiKey) << "the clients know the folder's keys";
    startup::createFirebaseClients();
    {
        AppPage page(std::make_shared<AppModule>());
        page.show();
        ASSERT_EQ(page.router()->activeModules(), QStringList({"app", "login"}));
    }
    // The page is destroyed before this check, so nothing it left behind could have started the
    // sandbox.
    EXPECT_FALSE(embedded->isRunning()) << "nothing up to the login window needs a service";

    auto &auth = platform::auth::FirebaseAuth::instance();
    runTask(auth.signUp("empresa@example.com", "senha-segura-1"));
    EXPECT_TRUE(embedded->isRunning());
    EXPECT_EQ(Settings::current().value(platform::keys::firestoreBaseUrl), embedded->baseUrl().toString());
    auto &db = platform::firestore::Firestore::instance();
    runTask(db.collection("usuarios").document(auth.userId()).set({{"email", "empresa@example.com"}}));
    EXPECT_EQ(runTask(db.collection("usuarios").document(auth.userId()).get())["email"].toString(), "empresa@example.com");
}

TEST_F(StartupTest, AFolderThatCannotBeServedFailsTheStartNotTheFirstRequest) {
    // Starting and stopping once makes this folder one that was served before.
    startup::startEmbeddedSandbox().reset(); // served once
    startAfresh();
    QTcpServer taken;
    // Occupying a port and setting it as the sandbox port makes the start throw at once, even
    // though a served folder otherwise waits for the first request.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    Settings::current().set(platform::keys::sandboxPort, QString::number(taken.serverPort()));
    EXPECT_THROW(startup::startEmbeddedSandbox(), std::runtime_error);
}

TEST_F(StartupTest, OnTheEmbeddedDefaultTheTermsLinkAndTheSupportButtonWork) {
    auto embedded = startup::startEmbeddedSandbox();
    ASSERT_NE(embedded, nullptr);
    // The terms URL is the sandbox base URL plus /termos.html, and the sandbox serves that page.
    const QUrl terms = TermsPage::termsUrl();
    EXPECT_EQ(terms.toString(), embedded->baseUrl().toString() + "/termos.html");
    const platform::HttpResponse page = runTask(platform::HttpClient::shared().get(terms));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(QString::fromUtf8(page.body).contains("Termos de Uso"));
    // The support link must carry a non-empty phone number even when none was set.
    const QUrl support = HomePage::supportLink();
    EXPECT_EQ(support.host(), "api.whatsapp.com");
    EXPECT_FALSE(QUrlQuery(support).queryItemValue("phone").isEmpty());
}

TEST_F(StartupTest, SetLinksWinOverTheEmbeddedDefaultAndACloudProjectGetsNone) {
    // Set links replace the embedded defaults. With a cloud project no sandbox starts, and both
    // link settings stay empty.
    Settings::current().set(platform::keys::websiteUrl, "https://drovana.example.com");
    Settings::current().set(platform::keys::supportPhone, "5541999998888");
    auto embedded = startup::startEmbeddedSandbox();
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(TermsPage::termsUrl().toString(), "https://drovana.example.com/termos.html");
    EXPECT_EQ(QUrlQuery(HomePage::supportLink()).queryItemValue("phone"), "5541999998888");
    embedded.reset();

    Settings cloud;
    cloud.set(platform::keys::firebaseProjectId, "projeto-real");
    Settings::setCurrent(cloud);
    EXPECT_EQ(startup::startEmbeddedSandbox(), nullptr);
    EXPECT_TRUE(Settings::current().value(platform::keys::websiteUrl).isEmpty());
    EXPECT_TRUE(Settings::current().value(platform::keys::supportPhone).isEmpty());
}

TEST_F(StartupTest, ACloudProjectLeavesTheSandboxOff) {
    Settings::current().set(platform::keys::firebaseProjectId, "projeto-real");
    EXPECT_EQ(startup::startEmbeddedSandbox(), nullptr);
}

// The window must open on the root path with only the app and login modules active.
TEST_F(StartupTest, TheWindowOpensAtTheLoginRouteWithItsTitle) {
    auto embedded = startup::startEmbeddedSandbox();
    startup::createFirebaseClients();
    AppPage page(std::make_shared<AppModule>());
    page.show();
    EXPECT_EQ(page.windowTitle(), "Drovana");
    EXPECT_EQ(page.router()->currentPath(), "/");
    ASSERT_NE(page.currentPage(), nullptr);
    EXPECT_EQ(page.router()->activeModules(), QStringList({"app", "login"}));
}

namespace {

// Runs the real program once per flag, with HOME and the XDG folders in a temporary directory and
// no display. It must exit with code 0 within 30 s, list --config and --help, and create nothing
// in that home.
TEST(StartupHelpTest, HelpPrintsTheOptionsAndStartsNothing) {
    for (const char *flag : {"--help", "-h"}) {
        QTemporaryDir home;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // no window system is needed to ask for help
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(DROVANA_PROGRAM), {QString::fromLatin1(flag)});
        ASSERT_TRUE(program.waitForFinished(30000)) << flag;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << flag;
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QStringLiteral("--config"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("--help"))) << out.toStdString();
        EXPECT_TRUE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
            << "asking for help created " << QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(u',').toStdString();
    }
}

// A "--help" that follows --config is the config file's name, not a request for help.
TEST(StartupHelpTest, AConfigFileNamedLikeAnOptionIsNotHelp) {
    EXPECT_TRUE(startup::asksForHelp({QStringLiteral("drovana"), QStringLiteral("-h")}));
    EXPECT_FALSE(startup::asksForHelp({QStringLiteral("drovana")}));
    EXPECT_FALSE(startup::asksForHelp({QStringLiteral("drovana"), QStringLiteral("--config"), QStringLiteral("--help")}));
}

// The program is taken down streams first, then requests, the sandbox and
// the window; within a stage the last registered goes first, and only once.
TEST(ShutdownSequenceTest, StagesGoInTheirOrderOnce) {
    using Stage = startup::ShutdownSequence::Stage;
    // Each step records its name when it runs. The expected order is by stage (streams, requests,
    // sandbox, window), and within a stage the last one added comes first.
    QStringList ran;
    const auto step = [&ran](const char *name) { return [&ran, name] { ran << QString::fromLatin1(name); }; };
    const QStringList expected{"streams", "second request", "first request", "sandbox", "window"};
    {
        startup::ShutdownSequence sequence;
        sequence.add(Stage::window, "window", step("window"));
        sequence.add(Stage::sandbox, "sandbox", step("sandbox"));
        sequence.add(Stage::requests, "first request", step("first request"));
        sequence.add(Stage::requests, "second request", step("second request"));
        sequence.add(Stage::streams, "streams", step("streams"));
        EXPECT_EQ(sequence.order(), expected);
        sequence.run();
        // A second run adds nothing; the destructor at the end of the scope doesn't either.
        sequence.run();
        EXPECT_EQ(ran, expected);
    }
    EXPECT_EQ(ran, expected) << "the destructor runs nothing again";
}

// What the program registers for its clients: the live streams go before the
// HTTP client, so no stream sends again into a client that is going away.
TEST(ShutdownSequenceTest, TheClientsStopTheirStreamsBeforeTheirRequests) {
    // addClientShutdown registers a streams stage and an http stage. Both come before the window
    // stage, which was added first.
    startup::ShutdownSequence sequence;
    sequence.add(startup::ShutdownSequence::Stage::window, QStringLiteral("window"), [] {});
    startup::addClientShutdown(sequence);
    EXPECT_EQ(sequence.order(), QStringList({"streams", "http", "window"}));
    // Not run: the HTTP client is shared by the rest of this process's tests.
}

} // namespace
