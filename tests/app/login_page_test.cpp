// The real login page in the application window, offscreen, against the
// sandbox: what the user types, clicks and sees.

#include "app/app_module.h"
#include "sample_account.h"
#include "app/app_page.h"
#include "app/modules/login/pages/login_page.h"
#include "app/start_page_frame.h"
#include "app/modules/login/pages/password_recovery_dialog.h"
#include "core/models/apps/user_model.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text_fields/email_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/password_text_field_web.h"
#include "design_system/widgets/mobile/text_fields/email_text_field_mobile.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "platform/router/router.h"
#include "platform/settings/settings.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"
#include "support/widget_snapshot.h"
#include "support/toast_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using platform::auth::FirebaseAuth;
using platform::firestore::Firestore;
using platform::firestore::Value;
using testing_support::toastText;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

using sample_account::kPassword;

// Each test gets a fresh auth client and Firestore client against the sandbox, plus Ana's seeded
// account with its user record. The window opens only when a test calls openWindow, so a test can
// seed, sign in or inject faults before the login page starts its own work.
class LoginPageTest : public testing_support::SandboxFixture {
protected:
    // The settings are changed on a copy of the current ones and installed before the clients are
    // reset and initialized again.
    void SetUp() override {
        SandboxFixture::SetUp();
        platform::Settings s = platform::Settings::current();
        s.set(platform::keys::streamPollMs, "20");
        platform::Settings::setCurrent(s);
        Firestore::resetInstanceForTesting();
        FirebaseAuth::resetInstanceForTesting();
        // Auth is initialized first with an in-memory token store, because Firestore::initialize
        // takes that auth instance.
        auto &auth = FirebaseAuth::initialize(apiKey(), std::make_shared<platform::auth::MemoryTokenStore>());
        Firestore::initialize(projectId(), auth);
        // Every test starts with this account and its user record; tests that need an account
        // without a record seed one themselves.
        seed("ana@empresa.com", "uid-ana", true);
    }
    // The window goes first, then settleRequests, then both singletons are reset; the base
    // fixture's teardown comes last.
    void TearDown() override {
        window.reset();
        settleRequests();
        Firestore::resetInstanceForTesting();
        FirebaseAuth::resetInstanceForTesting();
        SandboxFixture::TearDown();
    }

    void seed(const QString &email, const QString &uid, bool withRecord) {
        sandbox::Json account{{"email", email.toStdString()}, {"password", kPassword.toStdString()},
                              {"localId", uid.toStdString()}};
        sandbox::Json seed{{"accounts", sandbox::Json::array({account})}};
        if (withRecord) {
            core::UserModel user = core::UserModel::create();
            user.email = email;
            user.nome = "Ana Souza";
            // The document id is the uid, so the record's path matches the account's localId.
            seed["documents"] = sandbox::Json::array(
                {sandbox::Json{{"path", ("usuarios/" + uid).toStdString()}, {"fields", Value::mapToWire(user.toMap())}}});
        }
        sandbox().seed(seed);
    }

    // Builds the application window around a fresh AppModule at 1366x768, waits until it is active
    // so focus checks mean something, and expects the current page to be the LoginPage. The
    // EXPECTs are non-fatal, so a null page can come back; callers that use it ASSERT on it first.
    LoginPage *openWindow() {
        window = std::make_unique<AppPage>(std::make_shared<AppModule>());
        window->resize(1366, 768);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        auto *page = qobject_cast<LoginPage *>(window->currentPage());
        EXPECT_NE(page, nullptr);
        // One pass of the event loop lets the page's first queued work run before the test acts.
        QCoreApplication::processEvents();
        return page;
    }
    // "/" while the login page shows, "/home/" once a sign-in is accepted.
    QString path() const { return window->router()->currentPath(); }
    // The click gives the field focus, and the keys go to the focused widget, the field's editor.
    // The text is appended to what is there, so "ana@empresa" followed by ".com" makes a valid
    // address.
    void type(QWidget *field, const QString &text) {
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClicks(QApplication::focusWidget(), text);
    }
    // Focus is read from the field's editor, not from the field widget.
    static bool focused(design::ValidatedTextField *field) { return field->editor()->hasFocus(); }
    // Counts only routes starting with "firestore" or "identitytoolkit". A zero therefore means
    // the form made no call to either service, whatever else was recorded.
    int serviceRequests() {
        int n = 0;
        for (const auto &r : sandbox().recordedRequests()) {
            const QString route = QString::fromStdString(r.value("route", ""));
            if (route.startsWith("firestore") || route.startsWith("identitytoolkit")) ++n;
        }
        return n;
    }
    // Exact route match, e.g. "identitytoolkit.signInWithPassword" or "identitytoolkit.lookup".
    int requestsTo(const QString &route) {
        int n = 0;
        for (const auto &r : sandbox().recordedRequests())
            if (QString::fromStdString(r.value("route", "")) == route) ++n;
        return n;
    }
    // Finds the recovery dialog among the overlay host's layers; null once it has closed, which
    // the tests wait for.
    PasswordRecoveryDialog *recoveryDialog() {
        for (const auto &layer : design::OverlayHost::of(window.get())->layers())
            if (auto *d = qobject_cast<PasswordRecoveryDialog *>(layer.content())) return d;
        return nullptr;
    }

    std::unique_ptr<AppPage> window;
};

} // namespace

// Checks the opening state, then keyboard and mouse behaviour: Enter moves focus on, a click
// outside clears it, and hover underlines the recovery link.
TEST_F(LoginPageTest, TheFormOpensWithTheEmailFieldFocusedAndItsTexts) {
    LoginPage *page = openWindow();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(focused(page->emailField()));
    EXPECT_EQ(page->signInButton()->inputs().label, "Acessar conta");
    EXPECT_EQ(page->signUpButton()->inputs().label, "Cadastre-se");
    QStringList texts;
    for (auto *label : page->findChildren<QLabel *>()) texts.append(label->text());
    for (const char *t : {"Bem vindo", "Acesse sua conta", "Recuperar senha", "Não possui uma conta?"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(page->errorText().isEmpty());
    testing_support::saveSnapshot(window.get(), "login_page");

    QTest::keyClick(page->emailField()->editor(), Qt::Key_Return);
    EXPECT_TRUE(focused(page->passwordField())) << "Enter in the e-mail moves to the password";
    // A point 5 px inside the page's bottom-left corner, away from every field.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, page->height() - 5));
    EXPECT_FALSE(focused(page->passwordField())) << "a tap outside the fields takes the focus away";
    EXPECT_FALSE(focused(page->emailField()));

    QTest::mouseMove(page->recoveryLink());
    EXPECT_TRUE(waitUntil([&] { return page->recoveryLink()->font().underline(); })) << "hover underlines the link";
    QTest::mouseMove(page->signInButton());
    EXPECT_TRUE(waitUntil([&] { return !page->recoveryLink()->font().underline(); })) << "and only while it is there";

}

// Recorded requests are cleared after opening, so only what the form sends afterwards is counted.
TEST_F(LoginPageTest, ValidationStopsAtTheFirstWrongFieldBeforeAnyRequest) {
    LoginPage *page = openWindow();
    sandbox().clearRecordedRequests();

    QTest::mouseClick(page->signInButton(), Qt::LeftButton);
    EXPECT_EQ(page->errorText(), "E-mail vazio ou inválido");
    EXPECT_TRUE(focused(page->emailField()));

    // "ana@empresa" has no dot after the @ and is refused like the empty address.
    type(page->emailField(), "ana@empresa");
    QTest::mouseClick(page->signInButton(), Qt::LeftButton);
    EXPECT_EQ(page->errorText(), "E-mail vazio ou inválido");

    type(page->emailField(), ".com");
    type(page->passwordField(), "1234567");
    // Clicking away first means the focus check below shows that validation moved focus to the
    // password, not leftover focus from typing.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(page->signInButton(), Qt::LeftButton);
    // Seven characters fail the eight-character minimum, still with no service request.
    EXPECT_EQ(page->errorText(), "A senha contém pelo menos 08 caracteres");
    EXPECT_TRUE(focused(page->passwordField()));
    EXPECT_FALSE(page->isLoading());
    testing_support::saveSnapshot(window.get(), "login_page_short_password");
    EXPECT_EQ(serviceRequests(), 0);

    // Eight characters are sent (and refused by the service).
    QTest::keyClicks(page->passwordField()->editor(), "8");
    QTest::keyClick(page->passwordField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->errorText() == "Senha incorreta"; })) << page->errorText().toStdString();
    EXPECT_EQ(requestsTo("identitytoolkit.signInWithPassword"), 1);
}

// Each case sets both texts through the controllers, replacing earlier text, and expects the
// refusal to leave the client signed out, not loading and on "/".
TEST_F(LoginPageTest, RefusedSignInsShowTheirTextsAndLeaveTheClientSignedOut) {
    seed("semacesso@empresa.com", "uid-sem", false);
    LoginPage *page = openWindow();

    struct Case {
        const char *email;
        const char *password;
        const char *text;
        // When the sandbox hides whether an e-mail exists, a wrong password and an unknown user
        // must give the same combined text.
        bool emailPrivacy = false; // the project's e-mail enumeration protection
    };
    const Case cases[] = {
        {"ana@empresa.com", "senha-errada", "Senha incorreta"},
        {"ninguem@empresa.com", "senha-forte-1", "Usuário não encontrado"},
        {"semacesso@empresa.com", "senha-forte-1", "Usuário não possui acesso a este módulo!"},
        {"ana@empresa.com", "senha-errada", "E-mail ou senha incorretos", true},
        {"ninguem@empresa.com", "senha-forte-1", "E-mail ou senha incorretos", true},
    };
    for (const Case &c : cases) {
        // Set on every pass; the last case leaves it on for the disabled-account check below.
        sandbox().setEmailPrivacy(c.emailPrivacy);
        page->emailField()->controller()->setText(c.email);
        page->passwordField()->controller()->setText(c.password);
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return page->errorText() == QString::fromUtf8(c.text); }))
            << c.email << " gave " << page->errorText().toStdString();
        EXPECT_FALSE(FirebaseAuth::instance().isSignedIn()) << c.email;
        EXPECT_FALSE(page->isLoading());
        EXPECT_EQ(path(), "/");
    }
    testing_support::saveSnapshot(window.get(), "login_page_refused");

    // The right password on a disabled account must still be refused, with its own text.
    sandbox().disableAccount("ana@empresa.com");
    page->emailField()->controller()->setText("ana@empresa.com");
    page->passwordField()->controller()->setText(kPassword);
    QTest::mouseClick(page->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->errorText() == "Usuário bloqueado ou inativo"; }));
    EXPECT_FALSE(FirebaseAuth::instance().isSignedIn());
}

// Only the database routes are faulted, so the password check itself can succeed while reading the
// user's data fails.
TEST_F(LoginPageTest, ADatabaseFailureEndsLoadingWithAPortugueseLineAndNoSignedInClient) {
    LoginPage *page = openWindow();
    sandbox().injectFault(sandbox::Fault{"firestore.get", 503});
    sandbox().injectFault(sandbox::Fault{"firestore.runQuery", 503});
    page->emailField()->controller()->setText("ana@empresa.com");
    page->passwordField()->controller()->setText(kPassword);
    QTest::mouseClick(page->signInButton(), Qt::LeftButton);
    // Read right after the click, so loading must start before any answer arrives.
    EXPECT_TRUE(page->isLoading());
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->errorText(), "Não foi possível entrar agora. Verifique sua conexão e tente novamente.");
    EXPECT_FALSE(FirebaseAuth::instance().isSignedIn());
    EXPECT_EQ(path(), "/");
}

TEST_F(LoginPageTest, AcceptedSignInGoesToTheWorkspace) {
    LoginPage *page = openWindow();
    // The mixed-case address must still reach the account seeded in lower case.
    type(page->emailField(), "Ana@Empresa.com");
    type(page->passwordField(), kPassword);
    QTest::mouseClick(page->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return path() == "/home/"; })) << page->errorText().toStdString();
    EXPECT_TRUE(FirebaseAuth::instance().isSignedIn());
    EXPECT_EQ(window->router()->activeModules(), QStringList({"app", "home"}));
}

// A session present at start-up is forwarded only if its user has a record.
TEST_F(LoginPageTest, AnAlreadySignedInUserIsForwardedOnlyAfterTheAccessCheck) {
    seed("semacesso@empresa.com", "uid-sem", false);
    runTask(FirebaseAuth::instance().signIn("semacesso@empresa.com", kPassword));
    LoginPage *page = openWindow();
    // uid-sem has no record, so the page's check signs the session out and the page stays on "/".
    ASSERT_TRUE(waitUntil([&] { return !FirebaseAuth::instance().isSignedIn(); })) << "no record: signed out";
    EXPECT_EQ(path(), "/");
    EXPECT_FALSE(page->isForwarding());

    runTask(FirebaseAuth::instance().signIn("ana@empresa.com", kPassword));
    // Reopening the window makes the new login page check Ana's session, which has a record and is
    // forwarded.
    window.reset();
    openWindow();
    EXPECT_TRUE(waitUntil([&] { return path() == "/home/"; }));
}

// The check of a session found at the start signs nobody out once its page
// is gone: the session may be a newer one by then.
TEST_F(LoginPageTest, AnAccessCheckWhosePageWentSignsNobodyOut) {
    seed("semacesso@empresa.com", "uid-sem", false);
    runTask(FirebaseAuth::instance().signIn("semacesso@empresa.com", kPassword));
    // Faults the read of uid-sem's record, so the start-up check is still waiting when the window
    // is reset just after opening.
    sandbox().injectFault({QStringLiteral("/v1/projects/%1/databases/(default)/documents/usuarios/uid-sem").arg(projectId()),
                           0, 300, false, 1});
    // Cleared so the lookup count starts at zero for this check alone.
    sandbox().clearRecordedRequests();
    openWindow();
    window.reset();
    // Waiting for the lookup shows the check carried on after its page was gone; the session must
    // survive it.
    ASSERT_TRUE(testing_support::waitUntilAnswered([&] { return requestsTo("identitytoolkit.lookup") == 1; }))
        << "the check read on";
    EXPECT_TRUE(FirebaseAuth::instance().isSignedIn()) << "signed out by a check nobody waits for";
}

// The dialog copies whatever e-mail was typed, valid or not, and validates only on send.
TEST_F(LoginPageTest, RecoveryRefusesAnInvalidEmailAndSendsAValidOne) {
    LoginPage *page = openWindow();
    type(page->emailField(), "ana@empresa");
    QTest::mouseClick(page->recoveryLink(), Qt::LeftButton);
    PasswordRecoveryDialog *dialog = recoveryDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->emailField()->text(), "ana@empresa") << "the typed e-mail is copied";
    testing_support::saveSnapshot(window.get(), "login_recovery_dialog");

    sandbox().clearRecordedRequests();
    // Both Enter in the field and the send button are tried with the invalid address; neither may
    // call a service or close the dialog.
    QTest::keyClick(dialog->emailField()->editor(), Qt::Key_Return);
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    EXPECT_EQ(toastText(window.get()), "Insira um e-mail válido!");
    EXPECT_EQ(serviceRequests(), 0);
    EXPECT_NE(recoveryDialog(), nullptr);

    // Clicking the editor focuses it, so ".com" is appended to the copied address.
    QTest::mouseClick(dialog->emailField()->editor(), Qt::LeftButton);
    QTest::keyClicks(dialog->emailField()->editor(), ".com");
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return recoveryDialog() == nullptr; }));
    EXPECT_EQ(toastText(window.get()), "Um link de recuperação foi enviado ao seu e-mail.\nVerifique a sua caixa de spam!");
    // Zero layers: the recovery dialog and the loading dialog shown while sending have both
    // closed.
    EXPECT_EQ(design::OverlayHost::of(window.get())->layerCount(), 0) << "the loading dialog is closed too";
    const auto emails = sandbox().sentEmails();
    ASSERT_EQ(emails.size(), 1u);
    EXPECT_EQ(emails.front()["email"], "ana@empresa.com");
    testing_support::saveSnapshot(window.get(), "login_recovery_sent");
}

// A refused recovery keeps its dialog open and leaves only that dialog as a layer, so the loading
// dialog has closed.
TEST_F(LoginPageTest, RecoveryFailuresKeepTheDialogOpenAndCloseTheLoadingDialog) {
    LoginPage *page = openWindow();
    type(page->emailField(), "ninguem@empresa.com");
    QTest::mouseClick(page->recoveryLink(), Qt::LeftButton);
    PasswordRecoveryDialog *dialog = recoveryDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toastText(window.get()) == "Usuário não encontrado"; })) << toastText(window.get()).toStdString();
    EXPECT_EQ(recoveryDialog(), dialog);
    EXPECT_EQ(design::OverlayHost::of(window.get())->layerCount(), 1);

    // A 500 on the send route is a different failure from the unknown user above.
    sandbox().injectFault(sandbox::Fault{"identitytoolkit.sendOobCode", 500, 0, true});
    dialog->emailField()->controller()->setText("ana@empresa.com");
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    // The toast only has to change from the previous one; its exact words are not checked.
    ASSERT_TRUE(waitUntil([&] { return design::OverlayHost::of(window.get())->layerCount() == 1 &&
                                       toastText(window.get()) != "Usuário não encontrado"; }));
    EXPECT_EQ(recoveryDialog(), dialog);
}

// The start pages' card at every scale: centred, clear of the brand in the
// top-left corner (beside it on a wide window, under it on a narrow one),
// a margin from the edges, and a canvas that scrolls to hold it.
TEST(StartPageFrame, TheCardKeepsClearOfTheBrandAndTheEdgesAndTheCanvasHoldsIt) {
    // The brand ends at x 350 and y 254, which fixes the offsets below once a 16 px margin is
    // added.
    const QRect brand(20, 10, 330, 244);
    const QSize card(500, 600);
    struct Case {
        QSize room;
        QRect place;
        QSize canvas;
    };
    // The expected values work out as follows. Centred at 1366x768: (1366-500)/2 = 433 and
    // (768-600)/2 = 84. At 1015x700, centring would give x 257, so the card moves to 350+16 = 366.
    // At 960x540 there is no height to centre in, so y is 16 and the canvas is 16+600+16 = 632
    // tall. At 683x336, 366+500+16 = 882 does not fit, so the card goes under the brand at 254+16
    // = 270, with a canvas 270+600+16 = 886 tall. At 400x300 the canvas widens to 16+500+16 = 532.
    const Case cases[] = {
        {{1366, 768}, QRect(QPoint(433, 84), card), {1366, 768}},   // 100 % on 1366x768
        {{1015, 700}, QRect(QPoint(366, 50), card), {1015, 700}},   // beside the brand
        {{960, 540}, QRect(QPoint(366, 16), card), {960, 632}},     // 200 % on 1920x1080: scrolls down
        {{683, 336}, QRect(QPoint(91, 270), card), {683, 886}},     // 200 % on 1366x768: under the brand
        {{400, 300}, QRect(QPoint(16, 270), card), {532, 886}},     // narrower than the card
    };
    for (const Case &c : cases) {
        // The canvas is computed from the placed card, so a wrong place also shows up as a wrong
        // canvas.
        const QRect at = StartPageFrame::cardPlace(c.room, card, brand);
        EXPECT_EQ(at, c.place) << c.room.width() << "x" << c.room.height();
        EXPECT_EQ(StartPageFrame::canvasSize(c.room, at), c.canvas) << c.room.width() << "x" << c.room.height();
    }
}

// The window opens inside the screen's available area, frame included, at
// every scale; on a roomy screen at its usual size, centred.
TEST(StartPageFrame, TheWindowOpensInsideTheAvailableArea) {
    struct Case {
        QRect available;
        QRect geometry;
    };
    // The expectations leave 16 px of width and 48 of height for the frame. At 1920x1040:
    // (1920-1366-16)/2 = 269 and (1040-768-48)/2 = 112. Smaller areas give the area minus that
    // frame at the area's origin, and the second screen keeps its x of 1920.
    const Case cases[] = {
        {QRect(0, 0, 1920, 1040), QRect(269, 112, 1366, 768)},  // 100 % on 1920x1080 with a task bar
        {QRect(0, 0, 1280, 680), QRect(0, 0, 1264, 632)},       // 150 % on 1920x1080
        {QRect(0, 0, 911, 472), QRect(0, 0, 895, 424)},         // 150 % on 1366x768
        {QRect(0, 0, 683, 364), QRect(0, 0, 667, 316)},         // 200 % on 1366x768
        {QRect(1920, 0, 1366, 728), QRect(1920, 0, 1350, 680)}, // a second screen
    };
    // Every case asks for the same 1366x768 window; only the available area changes.
    for (const Case &c : cases)
        EXPECT_EQ(initialWindowGeometry(QSize(1366, 768), c.available), c.geometry) << c.available.width();
}
