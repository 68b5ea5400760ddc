/*
 * Drives the embedded sandbox server end to end through HTTP helpers and a raw gRPC listen client.
 * It covers what survives a restart on the same data folder, which ports are reused, work queued
 * before serving, per-folder credentials, the settings handed to clients, injected faults, the
 * request log, admin endpoints and unknown routes. Each test calls the fixture's sandbox()
 * directly, through stop, start and restartSandbox. It then checks what a client sees over the
 * wire, so the order of the calls inside a test matters.
 */
#include "sandbox_test_helpers.h"

#include "platform/errors.h"
#include "sandbox/embedded.h"
#include "sandbox/identity/accounts.h"
#include "support/raw_listen.h"

#include <QFileInfo>

using namespace sandbox_tests;
using testing_support::SandboxFixture;

namespace {

// Adds nothing to SandboxFixture. Every test relies on its sandbox(), dataDir(), baseUrl() and URL
// helpers.
class SandboxServerTest : public SandboxFixture {};

TEST_F(SandboxServerTest, DataAndCredentialsSurviveARestartOnTheSameFolder) {
    // The address is created with capitals and signed in with lowercase further down. That sign-in
    // succeeding after the restart shows that email lookup ignores case.
    const auto account = createAccount("Keep@example.com", "secret1");
    // An integer field is written before the restart so it can be read back from disk afterwards.
    ASSERT_EQ(patch(documentsUrl("empresas/123"), {{"fields", {{"n", {{"integerValue", "1"}}}}}}, bearer(account.idToken)).status, 200);
    const QString key = apiKey();
    // The token lifetime is kept with the folder too; 120 is compared again after the restart.
    sandbox().setTokenLifetime(120);

    // Everything checked after this point must have been reloaded from the data folder, not kept
    // in memory.
    restartSandbox();
    EXPECT_EQ(apiKey(), key);
    EXPECT_EQ(sandbox().tokenLifetime(), 120);
    // The old ID token still verifies: the signing secret is the folder's.
    const auto doc = get(documentsUrl("empresas/123"), bearer(account.idToken));
    ASSERT_EQ(doc.status, 200) << doc.body.toStdString();
    EXPECT_EQ(doc.json()["fields"]["n"]["integerValue"], "1");
    EXPECT_EQ(post(accountsUrl("signInWithPassword"), {{"email", "keep@example.com"}, {"password", "secret1"}}).status, 200);
    // The restarted server publishes its base URL into the program's current settings, so that
    // setting must match the new base URL.
    EXPECT_EQ(platform::Settings::current().value(platform::keys::firestoreBaseUrl), baseUrl().toString());
}

// A client pointed at a folder's server finds every service where it was
// after the server comes back on the same port, in this process or another.
TEST_F(SandboxServerTest, ServedAgainOnItsPortAFolderTakesTheSamePorts) {
    // The REST, listen and fiscal ports are recorded before stopping, so they can be compared
    // after a start on the same REST port.
    const quint16 port = sandbox().port();
    const quint16 listen = sandbox().listenPort();
    const quint16 account = sandbox().fiscalAccountPort();
    const quint16 manager = sandbox().fiscalManagerPort();
    // A non-zero value means the listen server was bound together with the REST one rather than on
    // demand.
    ASSERT_NE(listen, 0);
    const auto token = createAccount().idToken.toStdString();
    // A live stream is opened so the test can check that stopping the server ends it.
    auto before = std::make_unique<testing_support::RawListen>("127.0.0.1:" + std::to_string(listen),
                                                               projectId().toStdString(), token);
    before->addDocuments(1, {QStringLiteral("c/a")});
    // The test waits until the server has answered the target at least three times, so the stream
    // is known to be live before the stop.
    ASSERT_TRUE(before->waitForCount(3));

    // stop must close open streams; waitForEnd returns once the reader thread has collected the
    // stream's final status.
    sandbox().stop();
    EXPECT_TRUE(before->waitForEnd()) << "a stopped server ends its streams";
    // Listen on demand (as the program embeds it) takes its kept port too.
    sandbox().setListenOnDemand(true);
    QString error;
    // The start asks for the same REST port as before, so the ports kept for that port are taken
    // again.
    ASSERT_TRUE(sandbox().start(dataDir(), port, &error)) << error.toStdString();
    EXPECT_EQ(sandbox().fiscalAccountPort(), account);
    EXPECT_EQ(sandbox().fiscalManagerPort(), manager);
    EXPECT_EQ(sandbox().listenPort(), 0);
    // startListen returns the port it bound, and that must be the one kept from the first run.
    EXPECT_EQ(sandbox().startListen(), listen);
    // A new stream on the old port shows that a client configured before the stop still reaches
    // the listen service.
    testing_support::RawListen after("127.0.0.1:" + std::to_string(listen), projectId().toStdString(), token);
    after.addDocuments(1, {QStringLiteral("c/a")});
    EXPECT_TRUE(after.waitForCount(3));

    // Another REST port keeps ports of its own; a free port asked for gets free ones.
    sandbox().stop();
    // Port 0 asks for any free REST port.
    ASSERT_TRUE(sandbox().start(dataDir(), 0, &error)) << error.toStdString();
    // A different REST port gets its own set of kept ports, keyed by that port.
    EXPECT_NE(sandbox().port(), port);
    // The record for this REST port is checked before it is dereferenced on the next line.
    ASSERT_TRUE(sandbox().keptPorts(sandbox().port()));
    EXPECT_EQ(sandbox().keptPorts(sandbox().port())->listenPort, sandbox().listenPort());
}

TEST_F(SandboxServerTest, TheFirstRequestSeesWhatBeforeServingWrote) {
    // The restart lets the queued work land in the window right after a start.
    restartSandbox();
    // Queued right after the start, as the program seeds its demo world.
    sandbox().beforeServing([](sandbox::Services &s) { sandbox::identity::create(s, "primeira@example.com", "secret1"); });
    // This sign-in is the first request after the queueing. A 200 means the account created by the
    // queued work existed before the server answered it.
    const auto in = post(accountsUrl("signInWithPassword"), {{"email", "primeira@example.com"}, {"password", "secret1"}});
    EXPECT_EQ(in.status, 200) << in.body.toStdString();

    // Work that throws is logged; the sandbox goes on serving.
    sandbox().beforeServing([](sandbox::Services &) { throw std::runtime_error("falhou"); });
    EXPECT_EQ(post(accountsUrl("signInWithPassword"), {{"email", "primeira@example.com"}, {"password", "secret1"}}).status, 200);

    // Stopped at once (the window closed during the first start): the work finishes first.
    sandbox().beforeServing([](sandbox::Services &s) { sandbox::identity::create(s, "segunda@example.com", "secret1"); });
    // stop is called right after queueing. The account being found afterwards shows the queued job
    // ran before stop returned.
    sandbox().stop();
    EXPECT_TRUE(sandbox::identity::findByEmail(sandbox().services(), "segunda@example.com"));
}

TEST_F(SandboxServerTest, CredentialsAreMadePerFolderAndKeptPrivate) {
    const QFileInfo file(dataDir() + "/credentials.json");
    ASSERT_TRUE(file.exists());
    // Group and other read/write bits are masked out, so a file only its owner can read or write
    // leaves 0.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    QTemporaryDir otherDir;
    // A second sandbox is opened, but not started, on another temporary folder; it makes
    // credentials of its own.
    sandbox::Sandbox other;
    other.open(otherDir.path());
    EXPECT_NE(other.credentials().firebaseApiKey(), apiKey());
    EXPECT_NE(other.credentials().paymentSecretKey(), sandbox().credentials().paymentSecretKey());
    // The payment key must carry the test-mode prefix.
    EXPECT_TRUE(sandbox().credentials().paymentSecretKey().startsWith("sk_test_"));
}

TEST_F(SandboxServerTest, EveryClientSettingIsOneTheProgramKnowsAndTheEmbeddedProgramDefers) {
    QStringList known;
    // Settings::known() lists every key the program accepts.
    for (const auto &e : platform::Settings::known()) known.append(e.key);
    QStringList given;
    for (const auto &[key, value] : sandbox().clientSettings()) {
        EXPECT_TRUE(known.contains(key)) << key.toStdString();
        // Every setting handed to clients must carry a value.
        EXPECT_FALSE(value.isEmpty()) << key.toStdString();
        given.append(key);
    }
    // The program sets the folder's identity before the sandbox runs and
    // starts it when any other of these is read: together they are all.
    const auto identity = sandbox::embedded::folderIdentity(sandbox().dataDir());
    ASSERT_TRUE(identity.has_value());
    // The keys whose reading makes the program start its sandbox, plus the identity keys, must be
    // exactly the set clientSettings hands out.
    QStringList expected = sandbox::embedded::serviceKeys();
    for (const auto &[key, value] : *identity) {
        expected.append(key);
        EXPECT_TRUE(sandbox().clientSettings().contains(qMakePair(key, value))) << key.toStdString();
    }
    // Both lists are sorted so the comparison ignores order, while a duplicate or missing key
    // still fails it.
    given.sort();
    expected.sort();
    EXPECT_EQ(given, expected);
}

TEST_F(SandboxServerTest, FaultsHitTheirRouteWithStatusMalformedBodyOrDelay) {
    const auto account = createAccount();
    // Read by how this test uses it, a fault holds: a route, the status to answer with (0 to keep
    // the real one), a delay in milliseconds, whether to garble the body, and how many requests it
    // hits (-1 for every request until cleared).
    sandbox().injectFault({"firestore.commit", 503, 0, false, 1});
    const auto commitFault = post(documentsUrl({}, ":commit"), {{"writes", Json::array()}}, bearer(account.idToken));
    EXPECT_EQ(commitFault.status, 503);
    // The injected status comes inside the usual error envelope, with 503 named UNAVAILABLE.
    EXPECT_EQ(errorStatus(commitFault), "UNAVAILABLE");
    // Other Firestore methods are not hit, and the single-shot fault is spent.
    EXPECT_EQ(get(documentsUrl("a/b"), bearer(account.idToken)).status, 404);
    EXPECT_EQ(post(documentsUrl({}, ":commit"), {{"writes", Json::array()}}, bearer(account.idToken)).status, 200);

    sandbox().injectFault({"identitytoolkit.signInWithPassword", 0, 0, true, -1});
    const auto malformed = post(accountsUrl("signInWithPassword"), {{"email", "usuario@example.com"}, {"password", "senha-forte-1"}});
    // The status stays 200, but the body no longer parses, so json() throws.
    EXPECT_EQ(malformed.status, 200);
    EXPECT_THROW(malformed.json(), platform::NetworkError);
    // The -1 fault never runs out; without clearFaults every later sign-in would stay garbled.
    sandbox().clearFaults();
    EXPECT_EQ(post(accountsUrl("signInWithPassword"), {{"email", "usuario@example.com"}, {"password", "senha-forte-1"}}).status, 200);

    // A short delay with a client timeout shorter than it: the client gives up.
    sandbox().injectFault({"/securetoken.googleapis.com", 0, 400, false, 1});
    platform::HttpRequest slow;
    slow.method = "POST";
    slow.url = tokenUrl();
    slow.body = "grant_type=refresh_token&refresh_token=" + account.refreshToken.toUtf8();
    slow.contentType = "application/x-www-form-urlencoded";
    // The 50 ms client timeout is shorter than the 400 ms delay, so the client gives up first.
    slow.timeout = std::chrono::milliseconds(50);
    EXPECT_THROW(runTask(platform::HttpClient::shared().send(slow)), platform::NetworkError);
}

TEST_F(SandboxServerTest, RecordedRequestsHaveTheirSecretsMasked) {
    const auto account = createAccount("rec@example.com", "very-secret-pw");
    get(documentsUrl("x/y"), bearer(account.idToken));
    runTask(platform::HttpClient::shared().postForm(tokenUrl(), {{"grant_type", "refresh_token"}, {"refresh_token", account.refreshToken}}));
    const Json log = sandbox().recordedRequests();
    // There are three entries: the sign-up inside createAccount, the document get, and the token
    // refresh.
    ASSERT_EQ(log.size(), 3u);
    const std::string all = log.dump();
    // None of the API key, the tokens or the password may appear anywhere in the dumped log.
    for (const QString &secret : {apiKey(), account.idToken, account.refreshToken, QString("very-secret-pw")})
        EXPECT_EQ(all.find(secret.toStdString()), std::string::npos);
    EXPECT_EQ(log[0]["route"], "identitytoolkit.signUp");
    EXPECT_EQ(log[1]["route"], "firestore.get");
    // Header names are logged in lowercase, and the bearer value is replaced by the marker.
    EXPECT_EQ(log[1]["headers"]["authorization"], "<redacted>");
    EXPECT_EQ(log[1]["status"], 404);
    EXPECT_EQ(log[2]["route"], "securetoken.token");
}

TEST_F(SandboxServerTest, AdminEndpointsNeedTheFolderAdminKey) {
    QUrl reset = baseUrl();
    reset.setPath("/__sandbox/reset");
    createAccount("admin@example.com", "secret1");
    // Without the admin header the reset is refused, and the account still signs in on the next
    // line.
    EXPECT_EQ(post(reset, Json::object()).status, 403);
    EXPECT_EQ(post(accountsUrl("signInWithPassword"), {{"email", "admin@example.com"}, {"password", "secret1"}}).status, 200);
    // The admin key comes from the folder's credentials and is sent in the X-Sandbox-Admin header.
    const platform::HttpHeaders admin = {{"X-Sandbox-Admin", sandbox().credentials().adminKey().toUtf8()}};
    EXPECT_EQ(post(reset, Json::object(), admin).status, 200);
    // After the reset the account is gone, so the sign-in fails with the not-found message.
    EXPECT_EQ(errorMessage(post(accountsUrl("signInWithPassword"), {{"email", "admin@example.com"}, {"password", "secret1"}})),
              "EMAIL_NOT_FOUND");

    QUrl seed = baseUrl();
    seed.setPath("/__sandbox/seed");
    // Seeding takes plain JSON data. The checks below show it typed as Firestore fields: 1 becomes
    // integerValue "1" and 1.5 becomes doubleValue 1.5.
    const auto seeded = post(seed, {{"accounts", Json::array({{{"email", "seed@example.com"}, {"password", "secret1"}}})},
                                    {"documents", Json::array({{{"path", "usuarios/u1"}, {"data", {{"n", 1}, {"x", 1.5}, {"s", "t"}}}}})}},
                             admin);
    ASSERT_EQ(seeded.status, 200) << seeded.body.toStdString();
    const auto in = post(accountsUrl("signInWithPassword"), {{"email", "seed@example.com"}, {"password", "secret1"}});
    ASSERT_EQ(in.status, 200);
    const auto doc = get(documentsUrl("usuarios/u1"), bearer(QString::fromStdString(in.json()["idToken"].get<std::string>())));
    ASSERT_EQ(doc.status, 200);
    EXPECT_EQ(doc.json()["fields"]["n"]["integerValue"], "1");
    EXPECT_EQ(doc.json()["fields"]["x"]["doubleValue"], 1.5);

    // The single-segment path "odd" is refused with 400.
    const auto badSeed = post(seed, {{"documents", Json::array({{{"path", "odd"}, {"data", Json::object()}}})}}, admin);
    EXPECT_EQ(badSeed.status, 400);
}

TEST_F(SandboxServerTest, UnknownPathsAndMethodsGetA404Envelope) {
    QUrl url = baseUrl();
    url.setPath("/nothing/here");
    const auto r = get(url);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(errorStatus(r), "NOT_FOUND");
    // A known path asked for with the wrong method also gets 404.
    EXPECT_EQ(get(accountsUrl("signUp")).status, 404); // sign-up is POST only
}

} // namespace
