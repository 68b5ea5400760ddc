/*
 * Tests the sandbox's account endpoints: sign-up, sign-in, lookup, token refresh, reset e-mail,
 * delete and update. They check both the success shapes and the error envelope. Accounts come from
 * the fixture's helpers. Whether an ID token is accepted is checked by a Firestore read of c/d,
 * where 404 means the token passed and the document is absent, and 401 means it was refused.
 * Expiry is driven by setTokenLifetime and advanceClock instead of real waiting.
 */
#include "sandbox_test_helpers.h"

#include <QUrlQuery>

using namespace sandbox_tests;
using testing_support::SandboxFixture;

namespace {

class IdentityToolkitTest : public SandboxFixture {
protected:
    // Asks for returnSecureToken, so a successful reply carries the idToken that readWith and
    // lookup use.
    platform::HttpResponse signIn(const QString &email, const QString &password) {
        return post(accountsUrl("signInWithPassword"),
                    {{"email", email.toStdString()}, {"password", password.toStdString()}, {"returnSecureToken", true}});
    }
    // Refresh goes to the token URL as a form post with grant_type=refresh_token, not as JSON.
    // runTask waits for the reply.
    platform::HttpResponse refresh(const QString &refreshToken) {
        return runTask(platform::HttpClient::shared().postForm(
            tokenUrl(), {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}}));
    }
    // A Firestore read that needs a valid ID token.
    int readWith(const QString &idToken) { return get(documentsUrl("c/d"), bearer(idToken)).status; }
};

// The e-mail is stored lower-cased, so sign-in with another casing finds the same account and
// every reply shows the lower-cased form.
TEST_F(IdentityToolkitTest, SignUpAndSignInAnswerTheServiceShapesWithLowerCaseEmail) {
    const auto up = post(accountsUrl("signUp"), {{"email", "Maria@Example.COM"}, {"password", "secret1"}, {"returnSecureToken", true}});
    ASSERT_EQ(up.status, 200) << up.body.toStdString();
    const Json u = up.json();
    EXPECT_EQ(u["kind"], "identitytoolkit#SignupNewUserResponse");
    EXPECT_EQ(u["email"], "maria@example.com");
    EXPECT_TRUE(u["expiresIn"].is_string());
    // expiresIn is a JSON string, not a number, matching the service's shape.
    EXPECT_EQ(u["expiresIn"], "3600");

    const auto in = signIn("MARIA@example.com", "secret1");
    ASSERT_EQ(in.status, 200) << in.body.toStdString();
    const Json i = in.json();
    EXPECT_EQ(i["kind"], "identitytoolkit#VerifyPasswordResponse");
    EXPECT_EQ(i["registered"], true);
    EXPECT_EQ(i["localId"], u["localId"]);
    EXPECT_EQ(i["email"], "maria@example.com");
    EXPECT_EQ(readWith(QString::fromStdString(i["idToken"].get<std::string>())), 404); // accepted, document absent

    // lookup takes the token in the body, not in a header; users[0] is the one account it names.
    const auto lookup = post(accountsUrl("lookup"), {{"idToken", i["idToken"]}});
    ASSERT_EQ(lookup.status, 200);
    EXPECT_EQ(lookup.json()["users"][0]["email"], "maria@example.com");
    EXPECT_EQ(lookup.json()["users"][0]["localId"], u["localId"]);
}

// One refused call: the accounts method, its JSON body and the exact message expected back.
struct AuthErrorCase {
    const char *name;
    const char *method;
    Json body;
    const char *message;
};

// Each case expects 400, with the same message both at the top of the error and in errors[0] under
// domain "global". The short-password message carries its explanation after " : " inside the one
// string.
TEST_F(IdentityToolkitTest, ErrorsCarryTheServiceCodesInItsEnvelope) {
    createAccount("taken@example.com", "secret1");
    const AuthErrorCase cases[] = {
        {"unknown e-mail", "signInWithPassword", {{"email", "nobody@example.com"}, {"password", "secret1"}}, "EMAIL_NOT_FOUND"},
        {"wrong password", "signInWithPassword", {{"email", "taken@example.com"}, {"password", "wrong!!"}}, "INVALID_PASSWORD"},
        {"no password", "signInWithPassword", {{"email", "taken@example.com"}}, "MISSING_PASSWORD"},
        {"bad e-mail", "signInWithPassword", {{"email", "not-an-email"}, {"password", "secret1"}}, "INVALID_EMAIL"},
        {"taken, other case", "signUp", {{"email", "TAKEN@example.com"}, {"password", "secret1"}}, "EMAIL_EXISTS"},
        {"short password", "signUp", {{"email", "new@example.com"}, {"password", "12345"}},
         "WEAK_PASSWORD : Password should be at least 6 characters"},
        {"sign-up without password", "signUp", {{"email", "new@example.com"}}, "MISSING_PASSWORD"},
        {"sign-up bad e-mail", "signUp", {{"email", "x@"}, {"password", "secret1"}}, "INVALID_EMAIL"},
        {"reset unknown e-mail", "sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", "nobody@example.com"}}, "EMAIL_NOT_FOUND"},
        {"lookup bad token", "lookup", {{"idToken", "a.b.c"}}, "INVALID_ID_TOKEN"},
        {"delete without token", "delete", Json::object(), "MISSING_ID_TOKEN"},
    };
    // SCOPED_TRACE puts the case name on every failing expectation in this iteration.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = post(accountsUrl(c.method), c.body);
        EXPECT_EQ(r.status, 400);
        const Json e = r.json()["error"];
        EXPECT_EQ(e["code"], 400);
        EXPECT_EQ(e["message"], c.message);
        EXPECT_EQ(e["errors"][0]["message"], c.message);
        EXPECT_EQ(e["errors"][0]["domain"], "global");
    }
}

// A wrong key and a missing key get different statuses, 400 and 403. The final sign-in finding no
// account shows that neither refused sign-up created one.
TEST_F(IdentityToolkitTest, RefusesAWrongOrMissingApiKey) {
    QUrl wrong = accountsUrl("signUp");
    wrong.setQuery("key=AIzaWrong");
    EXPECT_EQ(post(wrong, {{"email", "a@example.com"}, {"password", "secret1"}}).status, 400);
    QUrl none = accountsUrl("signUp");
    // An empty query string drops the key parameter altogether.
    none.setQuery(QString());
    EXPECT_EQ(post(none, {{"email", "a@example.com"}, {"password", "secret1"}}).status, 403);
    // 3600 s is the default lifetime, which also matches the expiresIn seen in sign-up.
    EXPECT_EQ(sandbox().tokenLifetime(), 3600);
    EXPECT_EQ(signIn("a@example.com", "secret1").json()["error"]["message"], "EMAIL_NOT_FOUND"); // nothing was created
}

// With a 60 s lifetime, advancing 61 s puts the token one second past expiry: the read gives 401
// and lookup names TOKEN_EXPIRED.
TEST_F(IdentityToolkitTest, ExpiredIdTokenIsRefusedAndARefreshGivesANewOne) {
    sandbox().setTokenLifetime(60);
    const auto account = createAccount();
    EXPECT_EQ(readWith(account.idToken), 404);

    sandbox().advanceClock(std::chrono::seconds(61));
    EXPECT_EQ(readWith(account.idToken), 401);
    EXPECT_EQ(post(accountsUrl("lookup"), {{"idToken", account.idToken.toStdString()}}).json()["error"]["message"],
              "TOKEN_EXPIRED");

    // The refresh reply reuses the same refresh token and reports expires_in as the string "60".
    // That is the lifetime set above, not the default.
    const auto r = refresh(account.refreshToken);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const Json j = r.json();
    EXPECT_EQ(j["token_type"], "Bearer");
    EXPECT_EQ(j["expires_in"], "60");
    EXPECT_EQ(j["user_id"], account.localId.toStdString());
    EXPECT_EQ(j["refresh_token"], account.refreshToken.toStdString());
    EXPECT_EQ(readWith(QString::fromStdString(j["id_token"].get<std::string>())), 404);

    EXPECT_EQ(refresh("not-a-token").json()["error"]["message"], "INVALID_REFRESH_TOKEN");
    // The same form without grant_type is refused with MISSING_GRANT_TYPE before the refresh token
    // is checked.
    const auto noGrant = runTask(platform::HttpClient::shared().postForm(tokenUrl(), {{"refresh_token", account.refreshToken}}));
    EXPECT_EQ(noGrant.json()["error"]["message"], "MISSING_GRANT_TYPE");
}

TEST_F(IdentityToolkitTest, ATamperedOrForeignTokenIsRefused) {
    const auto account = createAccount();
    QString tampered = account.idToken;
    // Changes the second character after the last '.', which sits inside the signature segment, to
    // 'A' or, if it already is 'A', to 'B'. The token then always differs from the original.
    tampered[tampered.lastIndexOf('.') + 2] = tampered[tampered.lastIndexOf('.') + 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(readWith(tampered), 401);
    // An unsigned token with the same claims.
    const QString unsigned_ = "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0" + account.idToken.mid(account.idToken.indexOf('.'),
        account.idToken.lastIndexOf('.') - account.idToken.indexOf('.')) + ".";
    // The header segment is swapped for a fixed one. The payload between the first and last '.' is
    // kept, and the signature is left empty.
    EXPECT_EQ(readWith(unsigned_), 401);

    // A token of another data folder (another secret) is refused too.
    QTemporaryDir otherDir;
    sandbox::Sandbox other;
    ASSERT_TRUE(other.start(otherDir.path()));
    QUrl url = other.baseUrl();
    url.setPath("/identitytoolkit.googleapis.com/v1/accounts:signUp");
    url.setQuery("key=" + other.credentials().firebaseApiKey());
    const auto foreign = post(url, {{"email", "usuario@example.com"}, {"password", "senha-forte-1"}});
    ASSERT_EQ(foreign.status, 200);
    EXPECT_EQ(readWith(QString::fromStdString(foreign.json()["idToken"].get<std::string>())), 401);
}

TEST_F(IdentityToolkitTest, ADisabledAccountCannotSignInRefreshOrUseItsToken) {
    const auto account = createAccount("Ana@example.com", "secret1");
    // Disabling works with an e-mail in another casing. It blocks sign-in, refresh and the
    // existing ID token alike.
    ASSERT_TRUE(sandbox().disableAccount("ANA@example.com"));
    EXPECT_EQ(signIn("ana@example.com", "secret1").json()["error"]["message"], "USER_DISABLED");
    EXPECT_EQ(refresh(account.refreshToken).json()["error"]["message"], "USER_DISABLED");
    EXPECT_EQ(readWith(account.idToken), 401);

    ASSERT_TRUE(sandbox().enableAccount("ana@example.com"));
    EXPECT_EQ(signIn("ana@example.com", "secret1").status, 200);
    // disableAccount returns false for an address with no account.
    EXPECT_FALSE(sandbox().disableAccount("nobody@example.com"));
}

TEST_F(IdentityToolkitTest, PasswordResetIsRecordedAsASentEmail) {
    createAccount("Reset@Example.com", "secret1");
    // The reset is not delivered anywhere. The sandbox records it, and sentEmails() returns
    // exactly one entry, with the e-mail lower-cased.
    const auto r = post(accountsUrl("sendOobCode"), {{"requestType", "PASSWORD_RESET"}, {"email", "RESET@example.com"}});
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json()["kind"], "identitytoolkit#GetOobConfirmationCodeResponse");
    EXPECT_EQ(r.json()["email"], "reset@example.com");
    const Json emails = sandbox().sentEmails();
    ASSERT_EQ(emails.size(), 1u);
    EXPECT_EQ(emails[0]["requestType"], "PASSWORD_RESET");
    EXPECT_EQ(emails[0]["email"], "reset@example.com");
}

TEST_F(IdentityToolkitTest, DeletedAccountLosesItsTokensAndItsEmailIsFreeAgain) {
    const auto account = createAccount("gone@example.com", "secret1");
    // Deletion is authorized by the ID token alone.
    const auto r = post(accountsUrl("delete"), {{"idToken", account.idToken.toStdString()}});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.json()["kind"], "identitytoolkit#DeleteAccountResponse");
    EXPECT_EQ(readWith(account.idToken), 401);
    EXPECT_EQ(refresh(account.refreshToken).json()["error"]["message"], "INVALID_REFRESH_TOKEN");
    EXPECT_EQ(signIn("gone@example.com", "secret1").json()["error"]["message"], "EMAIL_NOT_FOUND");
    // After deletion the address can be registered again.
    EXPECT_EQ(post(accountsUrl("signUp"), {{"email", "gone@example.com"}, {"password", "secret1"}}).status, 200);
}

TEST_F(IdentityToolkitTest, PasswordChangeEndsEarlierSessions) {
    const auto account = createAccount("p@example.com", "secret1");
    // The 2 s gap puts the password change strictly after the old token's issue time, so the test
    // does not depend on both falling in the same second.
    sandbox().advanceClock(std::chrono::seconds(2));
    // With returnSecureToken the update answers with a new ID token that stays valid, while the
    // old one gets 401.
    const auto r = post(accountsUrl("update"), {{"idToken", account.idToken.toStdString()}, {"password", "secret2"}, {"returnSecureToken", true}});
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(readWith(account.idToken), 401);
    EXPECT_EQ(readWith(QString::fromStdString(r.json()["idToken"].get<std::string>())), 404);
    EXPECT_EQ(signIn("p@example.com", "secret1").json()["error"]["message"], "INVALID_PASSWORD");
    EXPECT_EQ(signIn("p@example.com", "secret2").status, 200);
}

} // namespace
