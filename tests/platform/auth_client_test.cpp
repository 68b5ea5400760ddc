// The authentication client against the sandbox's Identity Toolkit over real HTTP.

#include "platform/auth/firebase_auth.h"
#include "platform/errors.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::auth;
using testing_support::runTask;

namespace {

// Runs the task to the end and returns the message of the AuthError it throws, so a test can
// compare the service's error text as a plain string. A task that finishes without throwing gives
// the marker "<no AuthError>", which no service message equals. Exceptions of any other type are
// not caught and reach the test.
template <class Task>
QString authFailure(Task task) {
    try {
        runTask(std::move(task));
    } catch (const AuthError &e) {
        return e.message();
    }
    return QStringLiteral("<no AuthError>");
}

// Each test gets a fresh in-memory token store and a client built on the sandbox's API key, so no
// signed-in state carries over from one test to the next.
class AuthClientTest : public testing_support::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        // The store is shared with the client so the test can read what the client saved, for
        // example that signing out leaves nothing stored.
        store = std::make_shared<MemoryTokenStore>();
        auth = std::make_unique<FirebaseAuth>(apiKey(), store);
    }
    void TearDown() override {
        // The client is destroyed before the sandbox is torn down, so it never outlives the
        // service it talks to.
        auth.reset();
        SandboxFixture::TearDown();
    }
    std::shared_ptr<MemoryTokenStore> store;
    std::unique_ptr<FirebaseAuth> auth;
};

} // namespace

// Both sign-up and sign-in take addresses in mixed case. The test expects the email back in lower
// case and the same user id in both sessions.
TEST_F(AuthClientTest, SignUpSignOutSignInAndLookUp) {
    EXPECT_FALSE(auth->isSignedIn());
    const User created = runTask(auth->signUp("Empresa@Example.com", "senha-forte-1"));
    EXPECT_FALSE(created.id.isEmpty());
    EXPECT_EQ(created.email, "empresa@example.com");
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_EQ(auth->userId(), created.id);

    auth->signOut();
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_TRUE(auth->userId().isEmpty());
    EXPECT_FALSE(store->load().has_value());
    // After signing out no token is stored, so asking for an id token fails with a PlatformError.
    EXPECT_THROW(runTask(auth->idToken()), PlatformError);

    const User again = runTask(auth->signIn("EMPRESA@example.com", "senha-forte-1"));
    EXPECT_EQ(again.id, created.id);
    const User looked = runTask(auth->getUser());
    EXPECT_EQ(looked.id, created.id);
    EXPECT_EQ(looked.email, "empresa@example.com");
    EXPECT_FALSE(looked.disabled);
}

TEST_F(AuthClientTest, FailuresCarryTheServicesMessageAsSent) {
    runTask(auth->signUp("empresa@example.com", "senha-forte-1"));
    auth->signOut();
    EXPECT_EQ(authFailure(auth->signIn("ninguem@example.com", "x1234567")), "EMAIL_NOT_FOUND");
    EXPECT_EQ(authFailure(auth->signIn("empresa@example.com", "errada-123")), "INVALID_PASSWORD");
    EXPECT_EQ(authFailure(auth->signUp("empresa@example.com", "outra-senha")), "EMAIL_EXISTS");
    EXPECT_EQ(authFailure(auth->signUp("nova@example.com", "123")), "WEAK_PASSWORD : Password should be at least 6 characters");
    EXPECT_FALSE(auth->isSignedIn()); // no failed call signs anyone in

    ASSERT_TRUE(sandbox().disableAccount("empresa@example.com"));
    EXPECT_EQ(authFailure(auth->signIn("empresa@example.com", "senha-forte-1")), "USER_DISABLED");

    // The sign-in route is made to answer with status 503. Only a non-empty AuthError message is
    // required, not any particular text.
    sandbox().injectFault({QStringLiteral("identitytoolkit.signInWithPassword"), 503, 0, false, 1});
    const QString down = authFailure(auth->signIn("empresa@example.com", "senha-forte-1"));
    EXPECT_FALSE(down.isEmpty());
    EXPECT_NE(down, "<no AuthError>");
}

TEST_F(AuthClientTest, PasswordResetSendsTheEmail) {
    runTask(auth->signUp("empresa@example.com", "senha-forte-1"));
    runTask(auth->resetPassword("Empresa@example.com"));
    const auto mails = sandbox().sentEmails();
    ASSERT_EQ(mails.size(), 1u);
    // Each recorded email is read by key: its request type and the address, given here in mixed
    // case and expected in lower case.
    EXPECT_EQ(mails[0]["requestType"], "PASSWORD_RESET");
    EXPECT_EQ(mails[0]["email"], "empresa@example.com");
    EXPECT_EQ(authFailure(auth->resetPassword("ninguem@example.com")), "EMAIL_NOT_FOUND");
}

TEST_F(AuthClientTest, DeleteAccountSignsOutAndRemovesIt) {
    runTask(auth->signUp("empresa@example.com", "senha-forte-1"));
    runTask(auth->deleteAccount());
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_EQ(authFailure(auth->signIn("empresa@example.com", "senha-forte-1")), "EMAIL_NOT_FOUND");
}

TEST_F(AuthClientTest, TokenIsRefreshedOnlyNearExpiryAndARevokedSessionEnds) {
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The client reads time through this lambda, so moving now moves its clock. The sandbox clock
    // is advanced by the same amount so both sides agree on token age.
    auth->setClock([&] { return now; });
    runTask(auth->signUp("empresa@example.com", "senha-forte-1"));
    const QString first = runTask(auth->idToken());
    EXPECT_EQ(runTask(auth->idToken()), first); // fresh: no refresh

    // 3600 - 60 = 3540 seconds after sign-up puts the token inside the margin before expiry, so
    // the next call fetches a new token.
    now = now.addSecs(3600 - 60); // within the margin before expiry
    sandbox().advanceClock(std::chrono::seconds(3600 - 60));
    const QString second = runTask(auth->idToken());
    EXPECT_NE(second, first);
    EXPECT_EQ(runTask(auth->getUser()).email, "empresa@example.com");

    // A disabled account cannot renew: the session ends with the service's message.
    now = now.addSecs(3600);
    sandbox().advanceClock(std::chrono::seconds(3600));
    // One more hour leaves the token expired. With the account disabled, the refresh is refused
    // and the client signs out.
    ASSERT_TRUE(sandbox().disableAccount("empresa@example.com"));
    EXPECT_EQ(authFailure(auth->idToken()), "USER_DISABLED");
    EXPECT_FALSE(auth->isSignedIn());
}

TEST_F(AuthClientTest, SecretsNeverReachTheRecordedRequests) {
    runTask(auth->signUp("empresa@example.com", "senha-forte-1"));
    const auto tokens = store->load();
    ASSERT_TRUE(tokens.has_value());
    // The whole record of requests is searched as one string. None of the id token, the refresh
    // token or the API key may appear in it verbatim.
    const std::string recorded = sandbox().recordedRequests().dump();
    EXPECT_EQ(recorded.find(tokens->idToken.toStdString()), std::string::npos);
    EXPECT_EQ(recorded.find(tokens->refreshToken.toStdString()), std::string::npos);
    EXPECT_EQ(recorded.find(apiKey().toStdString()), std::string::npos);
}

TEST_F(AuthClientTest, AFailedEarlyRefreshKeepsCallsGoingWithTheStillValidToken) {
    QDateTime now = QDateTime::currentDateTimeUtc();
    auth->setClock([&] { return now; });
    auth->setRefreshRetryDelay(std::chrono::seconds(30));
    runTask(auth->signUp("empresa@example.com", "senha-forte-1"));
    const QString first = runTask(auth->idToken());
    const auto refreshes = [&] {
        int n = 0;
        // Counts requests on the token-refresh route, so the test can tell refreshes that were
        // actually tried from calls answered with the cached token.
        for (const auto &r : sandbox().recordedRequests()) n += r["route"] == "securetoken.token";
        return n;
    };

    // Within the margin, the service down: the call goes on with the token it has.
    now = now.addSecs(3600 - 60);
    sandbox().advanceClock(std::chrono::seconds(3600 - 60));
    sandbox().injectFault({"securetoken.token", 503, 0, false, -1});
    EXPECT_EQ(runTask(auth->idToken()), first);
    EXPECT_EQ(refreshes(), 1);
    // Not tried again on every call, but again after the delay.
    EXPECT_EQ(runTask(auth->idToken()), first);
    EXPECT_EQ(refreshes(), 1);
    // 31 seconds is one past the 30-second retry delay, so this call tries the refresh again, and
    // with the faults cleared it succeeds.
    now = now.addSecs(31);
    sandbox().clearFaults();
    const QString renewed = runTask(auth->idToken());
    EXPECT_NE(renewed, first);
    EXPECT_EQ(refreshes(), 2);
    EXPECT_TRUE(auth->isSignedIn());

    // Expired, and the refresh fails: only now does the call fail.
    now = now.addSecs(3600 + 1);
    // The client has moved 31 + 3601 seconds since the sandbox last moved, so 3600 + 31 + 1 = 3632
    // keeps the two clocks equal.
    sandbox().advanceClock(std::chrono::seconds(3600 + 31 + 1));
    sandbox().injectFault({"securetoken.token", 503, 0, false, -1});
    EXPECT_ANY_THROW(runTask(auth->idToken()));
    EXPECT_TRUE(auth->isSignedIn()); // a service outage does not end the session
}

// A refusal of the old session's refresh that lands after the user signed in
// again ends nothing: the new session stays.
TEST_F(AuthClientTest, ARefusedRefreshAnsweredAfterANewSignInKeepsTheNewSession) {
    QDateTime now = QDateTime::currentDateTimeUtc();
    auth->setClock([&] { return now; });
    runTask(auth->signUp("empresa@example.com", "senha-forte-1"));
    now = now.addSecs(3600 + 1);
    sandbox().advanceClock(std::chrono::seconds(3600 + 1));
    sandbox().injectFault({"securetoken.token", 400, 300, false, 1});
    // The refresh task is created before the new sign-in and run only after it, so its refusal
    // lands once the new session exists.
    auto refreshing = auth->idToken();
    runTask(auth->signIn("empresa@example.com", "senha-forte-1"));
    // Keeps the new session's tokens to check that the late refusal neither clears nor replaces
    // them.
    const auto signedIn = store->load();
    EXPECT_ANY_THROW(runTask(std::move(refreshing)));
    EXPECT_TRUE(auth->isSignedIn());
    ASSERT_TRUE(store->load().has_value());
    EXPECT_EQ(store->load()->refreshToken, signedIn->refreshToken);
}
