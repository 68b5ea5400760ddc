// Account creation against the sandbox: the account, the company and its
// responsible user's documents, and what each failure leaves behind.

#include "app/modules/sign_up/controller/sign_up_controller.h"
#include "sample_account.h"
#include "app/modules/sign_up/repository/sign_up_repository.h"
#include "core/models/apps/company_model.h"
#include "home_sandbox_fixture.h"

#include "platform/errors.h"

using namespace home_testing;

using sample_account::kNewEmail;
using sample_account::kNewPassword;

namespace {

// The CNPJ with its mask taken off; the company document is keyed by these digits and also stores
// them in its cnpj field.
const QString kCnpjDigits = QStringLiteral("11222333000181");

// Builds a complete sign-up form for the new account's e-mail and password, with any CNPJ mask the
// caller gives. The same CNPJ goes into the responsible user's cnpjEmpresa, and only the "em
// análise" status is set. The id is cleared so that the document path comes from the CNPJ and not
// from whatever id create() supplies.
CompanyModel filledCompany(const QString &cnpj = QStringLiteral("11.222.333/0001-81")) {
    CompanyModel c = CompanyModel::create();
    c.id.clear();
    c.cnpj = cnpj;
    c.razaoSocial = QStringLiteral("Transportes Souza Ltda");
    c.inscricaoEstadual = QStringLiteral("123456789");
    c.dataAbertura = QDateTime(QDate(2010, 3, 5), QTime(0, 0));
    c.telefoneEmpresa = QStringLiteral("(11) 98765-4321");
    c.estado = QStringLiteral("SP");
    c.ramoEmpresa = QStringLiteral("Alimentos");
    c.endereco.cep = QStringLiteral("01.001-000");
    c.endereco.logradouro = QStringLiteral("Praça da Sé");
    c.endereco.numero = 100;
    c.endereco.bairro = QStringLiteral("Sé");
    c.endereco.cidade = QStringLiteral("São Paulo");
    c.endereco.uf = QStringLiteral("SP");
    c.endereco.ibge = std::nullopt;
    c.logoEmpresa = QByteArray("logo-bytes");
    c.responsavel.email = kNewEmail;
    c.responsavel.nome = QStringLiteral("Ana Souza");
    c.responsavel.telefone = QStringLiteral("(11) 91234-5678");
    c.responsavel.cpf = QStringLiteral("529.982.247-25");
    c.responsavel.cnpjEmpresa = cnpj;
    c.responsavel.administrador = true;
    c.responsavel.password = kNewPassword;
    c.responsavel.documentoFrente = QByteArray("frente");
    c.responsavel.documentoVerso = QByteArray("verso");
    c.politicasDePrivacidade = true;
    c.termosDeUso = true;
    c.situacaoCadastral.emAnalise.situacao = true;
    return c;
}

// Every text anywhere inside a document's fields.
void collectTexts(const Value &value, QStringList &out) {
    // Walks maps and arrays recursively, so texts nested at any depth in the document are
    // collected.
    if (value.isString()) out.append(value.toString());
    else if (value.isMap())
        for (const auto &[key, v] : value.toMap().asKeyValueRange()) {
            // Map keys are collected along with values, so a field named after a password fails
            // the checks below just as a stored password would.
            out.append(key);
            collectTexts(v, out);
        }
    else if (value.isArray())
        for (const Value &v : value.toList()) collectTexts(v, out);
}

// Runs each sign-up test against the sandbox the base fixture provides, through the real
// controller and repository. A separate reader account is signed in, so checks still work after
// the account under test is signed out or deleted.
class SignUpRepositoryTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        // The repository works on the fixture's refs and its auth client; the tests then inspect
        // that same auth for the signed-in state. The controller takes shared ownership of the
        // repository.
        repository = std::make_shared<SignUpRepository>(*refs, *auth);
        controller = std::make_unique<SignUpController>(repository);
        // The test reads through an account of its own: the one under test
        // may be signed out or deleted by then.
        seedAccount(QStringLiteral("leitor@teste.com"), QStringLiteral("senha-leitor-1"));
        // The reader has its own in-memory token store, so signing it in leaves the session of the
        // auth under test untouched.
        readerAuth = std::make_unique<platform::auth::FirebaseAuth>(apiKey(),
                                                                    std::make_shared<platform::auth::MemoryTokenStore>());
        runTask(readerAuth->signIn(QStringLiteral("leitor@teste.com"), QStringLiteral("senha-leitor-1")));
        reader = std::make_unique<platform::firestore::Firestore>(projectId(),
                                                                  platform::firestore::Firestore::tokensFrom(*readerAuth));
    }
    // Releases the clients in the reverse order of SetUp, before the base fixture tears down.
    void TearDown() override {
        reader.reset();
        readerAuth.reset();
        controller.reset();
        repository.reset();
        HomeSandboxTest::TearDown();
    }
    // Runs the controller's task to completion; network failures arrive as exceptions, not as a
    // failed Result.
    platform::Result<bool> createAccount(const CompanyModel &company = filledCompany()) {
        return runTask(controller->createAccount(company));
    }
    // Whether the sandbox still holds an account that takes these credentials.
    bool accountExists(const QString &email = kNewEmail, const QString &password = kNewPassword) {
        // The probe uses a fresh token store, so this check never changes who is signed in on
        // auth. Only an AuthError counts as "no such account"; any other exception propagates out
        // of the test.
        platform::auth::FirebaseAuth probe(apiKey(), std::make_shared<platform::auth::MemoryTokenStore>());
        try {
            runTask(probe.signIn(email, password));
            return true;
        } catch (const platform::AuthError &) {
            return false;
        }
    }
    Document read(const QString &path) { return runTask(reader->document(path).get()); }
    bool exists(const QString &path) { return runTask(reader->document(path).exists()); }
    QList<Document> list(const QString &path) { return runTask(reader->collection(path).get()); }

    // Injects a fault on the route's name with the given HTTP status. Callers pass remaining = 1
    // when only the next matching request should fail.
    void failRoute(const QString &route, int status = 403, int remaining = -1) {
        sandbox().injectFault(sandbox::Fault{route, status, 0, false, remaining});
    }
    // Every write is one commit: the company's is the first, the user's the
    // second; only that one fails.
    void failCommit(int which) {
        // Example for which = 2: the path fault has status 0 and count 1, so it takes the
        // company's commit and lets it pass. The user's commit then falls to the 403
        // firestore.commit fault. For which = 1 only the 403 fault exists, so the company's commit
        // fails.
        if (which == 2) {
            // The longer, path-shaped route wins and lets the first commit through.
            const QString commitPath =
                QStringLiteral("/v1/projects/%1/databases/(default)/documents:commit").arg(projectId());
            sandbox().injectFault(sandbox::Fault{commitPath, 0, 0, false, 1});
        }
        failRoute(QStringLiteral("firestore.commit"), 403, 1);
    }

    std::shared_ptr<SignUpRepository> repository;
    std::unique_ptr<SignUpController> controller;
    std::unique_ptr<platform::auth::FirebaseAuth> readerAuth;
    std::unique_ptr<platform::firestore::Firestore> reader;
};

} // namespace

// The happy path: the account is created and signed in, one company is stored and under review,
// and one user is keyed by the new uid.
TEST_F(SignUpRepositoryTest, CreatesTheAccountTheCompanyUnderReviewAndTheUserAndStaysSignedIn) {
    // A CNPJ typed with a mask of its own still keys the company by its digits.
    const platform::Result<bool> result = createAccount(filledCompany(QStringLiteral("11.222.333/0001-81")));
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_TRUE(result.value());

    // ASSERT, because uid is used below to match the user document.
    ASSERT_TRUE(auth->isSignedIn());
    EXPECT_EQ(auth->email(), kNewEmail);
    const QString uid = auth->userId();
    ASSERT_FALSE(uid.isEmpty());

    const QList<Document> companies = list("empresas");
    ASSERT_EQ(companies.size(), 1);
    EXPECT_EQ(companies.first().id, kCnpjDigits);
    EXPECT_EQ(companies.first().fields.value("cnpj").toString(), kCnpjDigits);
    const CompanyModel stored = CompanyModel::fromDocument(companies.first());
    EXPECT_EQ(stored.cnpj, "11.222.333/0001-81");
    EXPECT_EQ(stored.razaoSocial, "Transportes Souza Ltda");
    EXPECT_EQ(stored.responsavel.email, kNewEmail);
    const CadastralStatusModel &s = stored.situacaoCadastral;
    EXPECT_TRUE(s.emAnalise.situacao);
    // Every status other than "em análise" must be off on a new company.
    for (const CadastralStatusItemModel *item : {&s.aprovado, &s.rejeitado, &s.ativo, &s.inativo, &s.bloqueado,
                                                 &s.dadosIncompletos})
        EXPECT_FALSE(item->situacao);

    const QList<Document> users = list("usuarios");
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.first().id, uid);
    const UserModel user = UserModel::fromDocument(users.first());
    EXPECT_EQ(user.email, kNewEmail);
    EXPECT_EQ(user.cpf, "529.982.247-25");
    // Like the CNPJ, the CPF is stored as digits and shown masked by the model.
    EXPECT_EQ(users.first().fields.value("cpf").toString(), "52998224725");
    EXPECT_TRUE(user.administrador);
    // The two maps are compared field by field, so any field added to only one of the writes
    // breaks this.
    EXPECT_EQ(users.first().fields, companies.first().fields.value("responsavel").toMap())
        << "the user document is the map the company carries under responsavel";

    // The password lives in memory only.
    for (const Document &doc : {companies.first(), users.first()}) {
        QStringList texts;
        collectTexts(Value(doc.fields), texts);
        EXPECT_FALSE(texts.contains(kNewPassword)) << doc.id.toStdString();
        for (const QString &t : texts) EXPECT_FALSE(t.contains("senha") || t.contains("password")) << t.toStdString();
    }
}

// Seeds an account with the new e-mail and a different password, so the first case hits the
// e-mail-in-use refusal. A malformed e-mail gets the generic message.
TEST_F(SignUpRepositoryTest, RefusedAccountsGiveTheServiceTextAndWriteNothing) {
    seedAccount(kNewEmail, QStringLiteral("outra-senha-1"));
    struct Case {
        QString email;
        QString password;
        QString text;
    };
    const Case cases[] = {
        {kNewEmail, kNewPassword, "O e-mail fornecido já está em uso por outro usuário"},
        {"sem-arroba", kNewPassword, "Ocorreu um erro desconhecido."},
    };
    // Each case must fail without signing in; the error text is compared exactly, as the user sees
    // it.
    for (const Case &c : cases) {
        CompanyModel company = filledCompany();
        company.responsavel.email = c.email;
        const platform::Result<bool> result = createAccount(company);
        ASSERT_FALSE(result.ok()) << c.email.toStdString();
        EXPECT_EQ(result.error(), c.text) << c.email.toStdString();
        EXPECT_FALSE(auth->isSignedIn());
    }
    EXPECT_TRUE(list("empresas").isEmpty());
    EXPECT_TRUE(list("usuarios").isEmpty());
    // The seeded account still refuses kNewPassword, so the refused sign-up did not replace its
    // password.
    EXPECT_FALSE(accountExists()) << "the account with that e-mail keeps its own password";
}

// failCommit(1) fails the company's commit. The repository must then delete the account it just
// created and sign out.
TEST_F(SignUpRepositoryTest, AFailedCompanyWriteDeletesTheNewAccountSoTheEmailCanBeUsedAgain) {
    failCommit(1);
    const platform::Result<bool> result = createAccount();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), SignUpRepository::companyNotSavedText()) << "the user reads Portuguese";
    // waitUntil, because the clean-up may finish after the failed result is already returned.
    EXPECT_TRUE(waitUntil([&] { return !accountExists(); })) << "the new account is deleted";
    EXPECT_TRUE(waitUntil([&] { return !auth->isSignedIn(); }));
    EXPECT_TRUE(list("usuarios").isEmpty());

    // After the faults are cleared, the same e-mail registers again, which proves the earlier
    // account is really gone.
    sandbox().clearFaults();
    const platform::Result<bool> again = createAccount();
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    EXPECT_EQ(list("empresas").size(), 1);
}

// A company already stored under the same digits must be refused without overwriting it, and the
// new account is deleted.
TEST_F(SignUpRepositoryTest, AnExistingCompanyIsNeverReplacedAndTheNewAccountIsDeleted) {
    CompanyModel other = filledCompany();
    other.razaoSocial = QStringLiteral("Empresa Que Já Estava");
    other.responsavel.email = QStringLiteral("dono@outra.com");
    seedDocument("empresas/" + kCnpjDigits, other.toMap());

    const platform::Result<bool> result = createAccount();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), SignUpRepository::companyExistsText());
    // razao_social is the stored field name of the company's legal name; the seeded value
    // survives.
    EXPECT_EQ(read("empresas/" + kCnpjDigits).fields.value("razao_social").toString(), "Empresa Que Já Estava");
    EXPECT_TRUE(list("usuarios").isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !accountExists(); }));
}

// Here the company's commit passes and the user's fails. Both the company and the account must
// then be deleted.
TEST_F(SignUpRepositoryTest, AFailedUserWriteDeletesTheNewCompanyAndAccountSoBothCanBeUsedAgain) {
    failCommit(2);
    const platform::Result<bool> result = createAccount();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), SignUpRepository::userNotSavedText());
    EXPECT_TRUE(waitUntil([&] { return !exists("empresas/" + kCnpjDigits); })) << "the company was this sign-up's";
    EXPECT_TRUE(waitUntil([&] { return !accountExists(); }));

    // No clearFaults: both faults from failCommit(2) had a count of 1 and were used up by the
    // first attempt.
    const platform::Result<bool> again = createAccount();
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    EXPECT_EQ(list("usuarios").size(), 1);
}

// Only the final sign-in fails (500). The account, the company and the user all stay, and a
// distinct error text says so.
TEST_F(SignUpRepositoryTest, AFailedSignInKeepsEverythingWrittenAndSignsOut) {
    failRoute(QStringLiteral("identitytoolkit.signInWithPassword"), 500);
    const platform::Result<bool> result = createAccount();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), SignUpRepository::createdButNotSignedInText());
    EXPECT_FALSE(auth->isSignedIn());
    // Cleared before accountExists, whose probe signs in through the same failing route.
    sandbox().clearFaults();
    EXPECT_TRUE(accountExists());
    EXPECT_TRUE(exists("empresas/" + kCnpjDigits));
    EXPECT_EQ(list("usuarios").size(), 1);
}

// Nothing listens on loopback port 1, so the sign-up call gets no answer. That must surface as a
// NetworkError rather than a failed Result.
TEST_F(SignUpRepositoryTest, NoAnswerFromTheAuthenticationServicePropagatesAsANetworkError) {
    auth->setBaseUrls(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1"));
    EXPECT_THROW(createAccount(), platform::NetworkError);
    // The base URLs are reset before the check, so the reader reaches the sandbox again.
    auth->setBaseUrls({}, {});
    EXPECT_TRUE(list("empresas").isEmpty());
}

// For each failure point, a second attempt in the same session must succeed and leave exactly one
// company, with the second form's data, and one user for the final uid.
TEST_F(SignUpRepositoryTest, ASecondAttemptAfterAFailureAtAnyStepCompletes) {
    // The path-shaped commit route lets the first commit through (see failCommit), so the later
    // firestore.commit fault hits the user's write.
    const QString commitPath = QStringLiteral("/v1/projects/%1/databases/(default)/documents:commit").arg(projectId());
    const struct {
        const char *name;
        std::function<void()> fail;
    } cases[] = {
        {"the account's answer is lost", [&] { loseNextAnswer(QStringLiteral("identitytoolkit.signUp")); }},
        {"the company's answer is lost", [&] { loseNextAnswer(QStringLiteral("firestore.commit")); }},
        {"the company's answer is lost, the check fails and the account is deleted",
         [&] {
             // The company write lands but its answer is lost, and the next read that checks for
             // it fails with 503.
             loseNextAnswer(QStringLiteral("firestore.commit"));
             failRoute(QStringLiteral("firestore.get"), 503, 1);
         }},
        {"the company write fails and so does the account's deletion",
         [&] {
             failCommit(1);
             failRoute(QStringLiteral("identitytoolkit.delete"), 503);
         }},
        {"the user write fails and so does the clean-up",
         [&] {
             // Trace: the path fault passes the company's commit; the 503 fault with count 2 then
             // fails the user's commit and the commit that follows it; and the account's deletion
             // keeps failing.
             sandbox().injectFault(sandbox::Fault{commitPath, 0, 0, false, 1});
             failRoute(QStringLiteral("firestore.commit"), 503, 2);
             failRoute(QStringLiteral("identitytoolkit.delete"), 503);
         }},
        {"the sign-in fails", [&] { failRoute(QStringLiteral("identitytoolkit.signInWithPassword"), 500, 1); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // reset wipes the sandbox, including the reader's account, so the reader is seeded and
        // signed in again for each case.
        sandbox().reset();
        seedAccount(QStringLiteral("leitor@teste.com"), QStringLiteral("senha-leitor-1"));
        runTask(readerAuth->signIn(QStringLiteral("leitor@teste.com"), QStringLiteral("senha-leitor-1")));
        auth->signOut();

        c.fail();
        try {
            // Failed Results are ignored here; only the second attempt is checked.
            createAccount();
        } catch (const platform::NetworkError &) {
            // no answer from the authentication service: the page tells it
        }
        // Lost answers are delivered again, and the wait lets any pending clean-up requests get
        // their answers before the faults are cleared.
        answersArriveAgain();
        ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; })) << "the clean-up has run";
        sandbox().clearFaults();
        // Signs out in case the failed attempt left a session behind, so the second attempt starts
        // signed out.
        auth->signOut();

        CompanyModel second = filledCompany();
        // A different legal name shows whether the second attempt's data, and not a leftover
        // company, is what remains.
        second.razaoSocial = QStringLiteral("Transportes Souza e Filhos Ltda"); // corrected meanwhile
        const platform::Result<bool> again = createAccount(second);
        ASSERT_TRUE(again.ok()) << again.error().toStdString();
        EXPECT_TRUE(auth->isSignedIn());
        ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
        EXPECT_EQ(list("empresas").size(), 1);
        EXPECT_EQ(read("empresas/" + kCnpjDigits).fields.value("razao_social").toString(), second.razaoSocial);
        const QList<Document> users = list("usuarios");
        ASSERT_EQ(users.size(), 1) << "no user record of a deleted attempt stays";
        EXPECT_EQ(users.first().id, auth->userId());
        EXPECT_TRUE(accountExists());
    }
}

// The e-mail and password already belong to an account whose user document ties it to another
// CNPJ. Sign-up must refuse, write no company, keep that account and not sign in.
TEST_F(SignUpRepositoryTest, AnAccountThatIsAnotherCompanysUserIsNeverTakenOver) {
    seedAccount(kNewEmail, kNewPassword, QStringLiteral("uid-dono"));
    UserModel owner = filledCompany().responsavel;
    owner.cnpjEmpresa = QStringLiteral("99.888.777/0001-66");
    seedDocument(QStringLiteral("usuarios/uid-dono"), owner.toMap());

    const platform::Result<bool> result = createAccount();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), SignUpRepository::emailInUseText());
    EXPECT_FALSE(exists("empresas/" + kCnpjDigits));
    EXPECT_TRUE(accountExists()) << "never deleted";
    EXPECT_FALSE(auth->isSignedIn());
}
