// Sign-in with the access check, and password recovery, against the sandbox.

#include "app/modules/login/repository/login_repository.h"
#include "sample_account.h"
#include "home_sandbox_fixture.h"

#include "platform/errors.h"

using namespace home_testing;

namespace {

using sample_account::kPassword;

class LoginRepositoryTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        repository = std::make_unique<LoginRepository>(*refs, *auth);
        seedAccount("ana@empresa.com", kPassword, "uid-ana");
    }
    // The repository is destroyed before the base teardown, while the objects it was built from
    // still exist.
    void TearDown() override {
        repository.reset();
        HomeSandboxTest::TearDown();
    }
    // Runs the repository's sign-in task to completion through runTask and returns its Result. The
    // password defaults to the sample account's, so most calls pass only the e-mail.
    platform::Result<bool> signIn(const QString &email, const QString &password = kPassword) {
        return runTask(repository->signIn(email, password));
    }

    std::unique_ptr<LoginRepository> repository;
};

// One refusal row. name becomes the instance suffix and the printed name, disabled makes the test
// disable ana's account before signing in, and text is the exact error expected, written as UTF-8.
struct RefusedCase {
    const char *name;
    const char *email;
    const char *password;
    bool disabled;
    const char *text;
};
// Makes gtest print only the case name in failure output instead of the raw bytes of the struct.
void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class LoginRefusedTest : public LoginRepositoryTest, public ::testing::WithParamInterface<RefusedCase> {};

} // namespace

TEST_P(LoginRefusedTest, RefusalGivesItsTextAndLeavesTheClientSignedOut) {
    const RefusedCase &c = GetParam();
    // ana's record is seeded so that the refusal can only come from the credentials or the
    // disabled account, not from a missing record.
    seedDocument("usuarios/uid-ana", userWithEmail("ana@empresa.com").toMap());
    if (c.disabled) { ASSERT_TRUE(sandbox().disableAccount("ana@empresa.com")); }
    const platform::Result<bool> result = signIn(c.email, c.password);
    ASSERT_FALSE(result.ok());
    // fromUtf8 is needed because the expected texts carry accented characters.
    EXPECT_EQ(result.error(), QString::fromUtf8(c.text));
    EXPECT_FALSE(auth->isSignedIn());
}

// The lambda names each instance after case.name, so every name must stay a valid gtest identifier
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Login, LoginRefusedTest,
    ::testing::Values(RefusedCase{"WrongPassword", "ana@empresa.com", "senha-errada-1", false, "Senha incorreta"},
                      RefusedCase{"UnknownEmail", "ninguem@empresa.com", "senha-forte-1", false, "Usuário não encontrado"},
                      RefusedCase{"DisabledAccount", "ana@empresa.com", "senha-forte-1", true,
                                  "Usuário bloqueado ou inativo"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LoginRepositoryTest, AnAccountWithoutAUserRecordIsRefusedAndSignedOut) {
    // Only another person's record exists, so both the lookup by account id and the lookup by
    // e-mail miss. The credentials are right, yet the module-access text is returned and the
    // sign-in is undone.
    seedDocument("usuarios/outra-pessoa", userWithEmail("outra@empresa.com").toMap());
    const platform::Result<bool> result = signIn("ana@empresa.com");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Usuário não possui acesso a este módulo!");
    EXPECT_FALSE(auth->isSignedIn());
}

// Three lookup paths are checked in turn. signOut between the steps makes each signIn start from a
// signed-out client.
TEST_F(LoginRepositoryTest, TheRecordIsFoundByAccountIdByTheTypedEmailOrByTheEmailTheServiceKeeps) {
    // Named by the account's id, whatever e-mail it holds.
    seedDocument("usuarios/uid-ana", userWithEmail("Ana.Antiga@Empresa.com").toMap());
    EXPECT_TRUE(signIn("ana@empresa.com").ok());
    EXPECT_TRUE(auth->isSignedIn());
    auth->signOut();

    // Under another id, with the e-mail as typed.
    seedAccount("bia@empresa.com", kPassword, "uid-bia");
    seedDocument("usuarios/legado-bia", userWithEmail("bia@empresa.com").toMap());
    EXPECT_TRUE(signIn("bia@empresa.com").ok());
    auth->signOut();

    // Typed in other capitals: the service accepts it, the equality query
    // finds the record through the e-mail the service reports.
    seedAccount("caio@empresa.com", kPassword, "uid-caio");
    seedDocument("usuarios/legado-caio", userWithEmail("caio@empresa.com").toMap());
    const platform::Result<bool> result = signIn("Caio@Empresa.COM");
    // The error text is streamed so that a failure shows which refusal the repository gave.
    EXPECT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_TRUE(auth->isSignedIn());
}

TEST_F(LoginRepositoryTest, ADatabaseFailureDuringTheCheckLeavesNoSignedInClient) {
    // Both the direct get and the query fail with 503, so the check fails whichever lookup the
    // repository uses. The failure comes out as a thrown PlatformError rather than an error
    // Result, and the client must still end up signed out.
    sandbox().injectFault(sandbox::Fault{"firestore.get", 503});
    sandbox().injectFault(sandbox::Fault{"firestore.runQuery", 503});
    EXPECT_THROW(signIn("ana@empresa.com"), platform::PlatformError);
    EXPECT_FALSE(auth->isSignedIn());
}

TEST_F(LoginRepositoryTest, AnAlreadySignedInAccountPassesTheSameCheck) {
    // signedInUserHasAccess applies the same record check to the current session. It returns false
    // with nobody signed in, and it also signs out an account that has no record.
    EXPECT_FALSE(runTask(repository->signedInUserHasAccess())) << "nobody signed in";

    runTask(auth->signIn("ana@empresa.com", kPassword));
    EXPECT_FALSE(runTask(repository->signedInUserHasAccess()));
    EXPECT_FALSE(auth->isSignedIn()) << "an account without a record is signed out";

    seedDocument("usuarios/uid-ana", userWithEmail("ana@empresa.com").toMap());
    runTask(auth->signIn("ana@empresa.com", kPassword));
    EXPECT_TRUE(runTask(repository->signedInUserHasAccess()));
    EXPECT_TRUE(auth->isSignedIn());

    // Only get is faulted here, and that is enough to make the check throw. The existing session
    // is dropped as well.
    sandbox().injectFault(sandbox::Fault{"firestore.get", 503});
    EXPECT_THROW(runTask(repository->signedInUserHasAccess()), platform::PlatformError);
    EXPECT_FALSE(auth->isSignedIn());
}

TEST_F(LoginRepositoryTest, RecoverySendsTheResetEmailOrGivesTheServicesText) {
    // On success the sandbox records one outgoing message carrying the e-mail and the
    // PASSWORD_RESET request type. An unknown address gives the same not-found text that sign-in
    // uses.
    const platform::Result<bool> sent = runTask(repository->passwordRecovery("ana@empresa.com"));
    EXPECT_TRUE(sent.ok());
    const auto emails = sandbox().sentEmails();
    ASSERT_EQ(emails.size(), 1u);
    EXPECT_EQ(emails.front()["email"], "ana@empresa.com");
    EXPECT_EQ(emails.front()["requestType"], "PASSWORD_RESET");

    const platform::Result<bool> unknown = runTask(repository->passwordRecovery("ninguem@empresa.com"));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error(), "Usuário não encontrado");
}
