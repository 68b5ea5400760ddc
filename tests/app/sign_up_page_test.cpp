// The real sign-up page in the application window, offscreen, against the
// sandbox: each step's checks and focus, the postal-code lookup, pictures,
// the terms link, and the account creation that ends in the workspace.

#include "app/app_module.h"
#include "sample_account.h"
#include "app/app_page.h"
#include "app/modules/sign_up/controller/sign_up_controller.h"
#include "app/modules/sign_up/pages/account_data_page.h"
#include "app/modules/sign_up/pages/company_address_data_page.h"
#include "app/modules/sign_up/pages/company_data_page.h"
#include "app/modules/sign_up/pages/personal_data_page.h"
#include "app/modules/sign_up/pages/sign_up_desktop.h"
#include "app/modules/sign_up/pages/sign_up_page.h"
#include "app/modules/sign_up/pages/terms_page.h"
#include "core/models/apps/company_model.h"
#include "core/utils/image_parser.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/bars/body_app_bar_web.h"
#include "design_system/widgets/desktop/buttons/add_image_button_web.h"
#include "design_system/widgets/desktop/buttons/generic_switch_button_web.h"
#include "design_system/widgets/desktop/buttons/icon_dropdown_button_web.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text_fields/cnpj_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/cpf_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/date_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/email_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/number_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/password_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/phone_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/post_code_text_field_desktop.h"
#include "design_system/widgets/desktop/text_fields/state_registration_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "design_system/widgets/shared/choice_box.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "platform/router/router.h"
#include "platform/settings/settings.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"
#include "support/widget_snapshot.h"
#include "support/toast_text.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using design::ValidatedTextField;
using platform::auth::FirebaseAuth;
using platform::firestore::Firestore;
using testing_support::toastText;
using testing_support::runTask;
using testing_support::saveSnapshot;
using testing_support::waitUntil;

using sample_account::kNewEmail;
using sample_account::kNewPassword;

namespace {

// Each test builds a fresh application window against the sandbox. Before that it rebuilds the
// auth and database singletons and swaps the picture picker and link opener for lambdas that
// record their calls. Pictures are written into a temporary directory owned by the fixture.
class SignUpPageTest : public testing_support::SandboxFixture {
protected:
    // The order matters: the settings are installed before the singletons are rebuilt, and auth is
    // initialized before Firestore, which takes the auth instance.
    void SetUp() override {
        SandboxFixture::SetUp();
        // Settings are copied, changed and installed back with setCurrent. A change to the copy
        // alone would reach nothing.
        platform::Settings s = platform::Settings::current();
        s.set(platform::keys::streamPollMs, "20");
        // The terms-link test expects "termos.html" appended to this site address.
        s.set(platform::keys::websiteUrl, "https://drovana.example.com/");
        platform::Settings::setCurrent(s);
        // Resetting both singletons before initializing them gives each test an auth instance with
        // its own in-memory token store, so no sign-in carries over from an earlier test.
        Firestore::resetInstanceForTesting();
        FirebaseAuth::resetInstanceForTesting();
        auto &auth = FirebaseAuth::initialize(apiKey(), std::make_shared<platform::auth::MemoryTokenStore>());
        Firestore::initialize(projectId(), auth);
        // A zero duration makes the pager jump straight to each step, so visibility and focus
        // checks need no waiting. The back-arrow test raises it to watch the slide.
        SignUpPage::setPagerDurationMs(0);
        // The picker hands back whatever nextPicture holds at the moment of the click. Clearing
        // nextPicture is how a test plays a cancelled choice.
        sign_up_desktop::imagePicker() = [this](QWidget *) {
            ++pickerCalls;
            return nextPicture;
        };
        // Opened links are recorded and reported as opened, so the terms test can compare the
        // address without starting a browser.
        sign_up_desktop::urlOpener() = [this](const QUrl &url) {
            openedUrls.append(url);
            return true;
        };
        // The directory must exist before the default picture is written into it.
        ASSERT_TRUE(pictures.isValid());
        // The default picture is small: 40 by 30 pixels of mostly flat colour.
        nextPicture = writePicture("small.png", QSize(40, 30));
    }
    // The window goes first, and pending requests are settled, before the singletons are reset.
    // restoreDefaults removes the lambdas that capture this fixture, and the pager gets its 300 ms
    // back.
    void TearDown() override {
        window.reset();
        settleRequests();
        sign_up_desktop::restoreDefaults();
        SignUpPage::setPagerDurationMs(300);
        Firestore::resetInstanceForTesting();
        FirebaseAuth::resetInstanceForTesting();
        SandboxFixture::TearDown();
    }

    // The window must be active, because the focus checks of every test depend on it. After
    // navigate, processEvents lets the router put the page in place. The result is null, with a
    // recorded failure, when the current page is not the sign-up page, so callers assert on it.
    SignUpPage *openSignUp() {
        window = std::make_unique<AppPage>(std::make_shared<AppModule>());
        window->resize(1366, 768);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->router()->navigate("/signUp/");
        QCoreApplication::processEvents();
        auto *page = qobject_cast<SignUpPage *>(window->currentPage());
        EXPECT_NE(page, nullptr);
        return page;
    }
    QString path() const { return window->router()->currentPath(); }

    // A picture file; noisy pictures are large.
    QString writePicture(const QString &name, QSize size, bool noisy = false) {
        // The picture is filled blue first; both branches below draw over it.
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x26, 0x3A, 0x96));
        // Noise is seeded with 7, so the file is the same on every run. Random pixels compress
        // badly in PNG, which is what makes a 900 by 700 noisy picture exceed the parser's byte
        // limit.
        if (noisy) {
            // OR-ing with 0xFF000000 sets the top byte of every random QRgb, so each pixel is
            // opaque.
            QRandomGenerator rng(7);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, rng.generate() | 0xFF000000);
        } else {
            // size / 2 halves both sides, so the orange rectangle covers the top-left quarter. For
            // 40 by 30 that is a 20 by 15 rectangle at the origin.
            QPainter p(&image);
            p.fillRect(QRect(QPoint(0, 0), size / 2), QColor(0xFF, 0xB2, 0x3F));
        }
        // The file is saved as PNG under the given name in the temporary directory, and its full
        // path is returned for the picker to hand out.
        const QString file = pictures.filePath(name);
        EXPECT_TRUE(image.save(file, "PNG"));
        return file;
    }

    // The main button reads "Avançar" on steps 1 to 4 and "Criar conta" on step 5.
    void press(SignUpPage *page) { QTest::mouseClick(page->mainButton(), Qt::LeftButton); }
    // Focus lands on the field's inner editor, not on the field widget itself, so that editor is
    // what gets asked.
    static bool focused(ValidatedTextField *field) { return field->editor()->hasFocus(); }
    // What the switch draws: its knob at the right end over the blue track.
    static bool knobDrawnOn(design::GenericSwitchButtonWeb *button) {
        const QImage image = button->grab().toImage();
        // The grab is sampled at 27/40 of its width and half its height. For a 40 by 20 grab that
        // is pixel (27, 10). A red channel under 0x80 counts as drawn on. Because this reads the
        // drawing rather than the value, callers wrap it in waitUntil.
        return image.pixelColor(image.width() * 27 / 40, image.height() / 2).red() < 0x80;
    }
    // Text goes in through the field's controller rather than as key presses, so no typing is
    // simulated.
    static void set(ValidatedTextField *field, const QString &text) { field->controller()->setText(text); }

    // The confirmation equals the password, so the account step passes.
    void fillAccount(SignUpPage *page) {
        set(page->accountPage()->emailField(), kNewEmail);
        set(page->accountPage()->passwordField(), kNewPassword);
        set(page->accountPage()->confirmationField(), kNewPassword);
    }
    // These are values every company check accepts. No UF is chosen, which is why the creation
    // test expects an empty estado.
    void fillCompany(SignUpPage *page) {
        CompanyDataPage *c = page->companyPage();
        // The click goes to the centre of the tile's drawing rectangle, where it starts the
        // picker.
        QTest::mouseClick(c->logoTile(), Qt::LeftButton, {}, c->logoTile()->tileRect().center());
        // The logo is not set by the time the click returns, so the helper waits for it.
        EXPECT_TRUE(waitUntil([&] { return !c->logo().isEmpty(); }));
        set(c->cnpjField(), "11.222.333/0001-81");
        set(c->corporateNameField(), "Transportes Souza Ltda");
        set(c->stateRegistrationField(), "123456789");
        set(c->openingDateField(), "05/03/2010");
        set(c->phoneField(), "(11) 98765-4321");
        set(c->lineOfBusinessField(), "Alimentos");
    }
    // The address is typed field by field, with no postal-code lookup, so the stored address has
    // no ibge value.
    void fillAddress(SignUpPage *page) {
        CompanyAddressDataPage *a = page->addressPage();
        set(a->postCodeField(), "01.001-000");
        set(a->streetField(), "Praça da Sé");
        set(a->numberField(), "100");
        set(a->complementField(), "Sala 2");
        set(a->districtField(), "Sé");
        set(a->cityField(), "São Paulo");
        set(a->stateField(), "SP");
    }
    // Both document tiles receive the same nextPicture from the picker.
    void fillPersonal(SignUpPage *page) {
        PersonalDataPage *p = page->personalPage();
        for (design::AddImageButtonWeb *tile : {p->frontTile(), p->backTile()})
            QTest::mouseClick(tile, Qt::LeftButton, {}, tile->tileRect().center());
        // Both sides must be loaded before the fields are filled and the step is pressed.
        EXPECT_TRUE(waitUntil([&] { return !p->front().isEmpty() && !p->back().isEmpty(); }));
        set(p->nameField(), "Ana Souza");
        set(p->cpfField(), "529.982.247-25");
        set(p->phoneField(), "(11) 91234-5678");
    }
    // Each switch is clicked once, which turns it on only if it starts off.
    void acceptTerms(SignUpPage *page) {
        QTest::mouseClick(page->termsPage()->privacySwitch(), Qt::LeftButton);
        QTest::mouseClick(page->termsPage()->termsSwitch(), Qt::LeftButton);
    }
    // Fills and passes the steps before `step`.
    void reachStep(SignUpPage *page, int step) {
        // The fill for step s sits at index s - 1, so four fills reach step 5 at most. For step 3:
        // fill account, press, expect 2, then fill company, press, expect 3.
        const std::function<void(SignUpPage *)> fills[] = {
            [this](SignUpPage *p) { fillAccount(p); }, [this](SignUpPage *p) { fillCompany(p); },
            [this](SignUpPage *p) { fillAddress(p); }, [this](SignUpPage *p) { fillPersonal(p); }};
        for (int s = 1; s < step; ++s) {
            fills[s - 1](page);
            press(page);
            // The page's error text is attached to the failure to show which check held the step
            // back.
            ASSERT_EQ(page->currentStep(), s + 1) << page->errorText().toStdString();
        }
    }

    // One validation case within a step, run in order by runChecks.
    struct Check {
        // Arranges accumulate: each one builds on the state the earlier ones left.
        std::function<void()> arrange; // makes the check fail (after the previous ones pass)
        // The exact error text the page must show after the press.
        QString text;
        // Where the focus must be after the failed press; tiles and switches are asked directly,
        // text fields through their editor.
        std::function<bool()> focusedOnField;
    };
    // Runs the checks of one step in their order: each arrange makes exactly
    // the next check fail; the step must stay and focus the field.
    void runChecks(SignUpPage *page, int step, const std::vector<Check> &checks) {
        // Each case presses the main button once, so one press gives one error, and the step must
        // not advance.
        for (const Check &c : checks) {
            c.arrange();
            press(page);
            EXPECT_EQ(page->errorText(), c.text) << "step " << step;
            EXPECT_EQ(page->currentStep(), step);
            EXPECT_TRUE(c.focusedOnField()) << c.text.toStdString();
        }
    }

    // The window owns the whole page tree and is destroyed first in TearDown.
    std::unique_ptr<AppPage> window;
    // QTemporaryDir deletes its directory with the fixture, taking the written pictures with it.
    QTemporaryDir pictures;
    // An empty path here makes the picker act as if the user cancelled.
    QString nextPicture;
    int pickerCalls = 0;
    // Links the page asked to open, in order.
    QList<QUrl> openedUrls;
};

} // namespace

// The account step checks the e-mail, then the password length, then the password against its
// confirmation.
TEST_F(SignUpPageTest, AccountStepChecksEmailThenPasswordLengthThenConfirmation) {
    SignUpPage *page = openSignUp();
    ASSERT_NE(page, nullptr);
    // Steps count from 1.
    EXPECT_EQ(page->currentStep(), 1);
    EXPECT_EQ(page->appBar()->subtitleLabel()->text(), "Dados de acesso");
    EXPECT_EQ(page->mainButton()->inputs().label, "Avançar");
    EXPECT_EQ(page->loginButton()->inputs().label, "Acessar");
    saveSnapshot(window.get(), "sign_up_step1_account");

    AccountDataPage *a = page->accountPage();
    // The page's focus lands on the email field's editor, so the check uses isAncestorOf on the
    // focus widget. It waits because focus is not set at once.
    EXPECT_TRUE(waitUntil([&] { return a->emailField()->isAncestorOf(QApplication::focusWidget()); }))
        << "the sign-up page opens with the focus on its first field";
    // With every field empty, the first press fails on the e-mail. A 7-character password fails
    // the length check. At 8 characters the empty confirmation fails the match. "12345678 " with a
    // trailing space still fails, so the comparison keeps blanks. The focus goes to the password,
    // not the confirmation, on both mismatches.
    runChecks(page, 1,
              {
                  {[] {}, "E-mail vazio ou inválido", [&] { return focused(a->emailField()); }},
                  {[&] { set(a->emailField(), kNewEmail); set(a->passwordField(), "1234567"); },
                   "A senha precisa conter pelo menos 08 caracteres", [&] { return focused(a->passwordField()); }},
                  // Exactly 8 characters pass the length check; an empty confirmation differs.
                  {[&] { set(a->passwordField(), "12345678"); }, "Senha vazia ou diferente da confirmação",
                   [&] { return focused(a->passwordField()); }},
                  {[&] { set(a->confirmationField(), "12345678 "); }, "Senha vazia ou diferente da confirmação",
                   [&] { return focused(a->passwordField()); }},
              });
    // The snapshot keeps the last error shown.
    saveSnapshot(window.get(), "sign_up_step1_error");

    // Enter walks e-mail, password, confirmation, then lets go.
    QTest::mouseClick(a->emailField()->editor(), Qt::LeftButton);
    // Enter moves the focus from one field to the next, and on the last field it drops the focus
    // instead of pressing the main button.
    QTest::keyClick(a->emailField()->editor(), Qt::Key_Return);
    EXPECT_TRUE(focused(a->passwordField()));
    QTest::keyClick(a->passwordField()->editor(), Qt::Key_Return);
    EXPECT_TRUE(focused(a->confirmationField()));
    QTest::keyClick(a->confirmationField()->editor(), Qt::Key_Return);
    EXPECT_FALSE(focused(a->confirmationField()));

    // A tap outside the fields lets go of the focus.
    QTest::mouseClick(a->emailField()->editor(), Qt::LeftButton);
    // The click lands five pixels in from the page's bottom-left corner, outside the card.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, page->height() - 5));
    EXPECT_FALSE(focused(a->emailField()));
    QTest::mouseClick(a->passwordField()->editor(), Qt::LeftButton);
    // This click hits the card itself, 12 pixels below its top edge and centred, away from any
    // field.
    QTest::mouseClick(page->card(), Qt::LeftButton, {}, QPoint(page->card()->width() / 2, 12));
    EXPECT_FALSE(focused(a->passwordField())) << "also inside the card";

    set(a->confirmationField(), "12345678");
    // With the confirmation now equal to the 8-character password, the step passes.
    press(page);
    EXPECT_EQ(page->currentStep(), 2);
    // The pager index counts from zero, so step 2 shows pager page 1.
    EXPECT_EQ(page->pagerPage(), 1);
    EXPECT_TRUE(page->errorText().isEmpty()) << "a passing step clears the text";
    EXPECT_FALSE(focused(a->passwordField())) << "and lets go of the focus";
    EXPECT_EQ(page->appBar()->subtitleLabel()->text(), "Dados da empresa");
}

// The company step is tested for its Enter walk through the fields, its seven checks in order, its
// logo compression and its UF choice.
TEST_F(SignUpPageTest, CompanyStepChecksInOrderAndEnterWalksTheFields) {
    SignUpPage *page = openSignUp();
    reachStep(page, 2);
    CompanyDataPage *c = page->companyPage();
    saveSnapshot(window.get(), "sign_up_step2_company");

    // Enter walks CNPJ, corporate name, state registration and opening date;
    // on the date Enter opens its picker, Escape closes it, the focus comes
    // back and Tab goes on to the phone; from the phone to UF; a UF moves to
    // the line of business.
    QTest::mouseClick(c->cnpjField()->editor(), Qt::LeftButton);
    // Each pair is where Enter on the first field must move the focus.
    const std::pair<ValidatedTextField *, ValidatedTextField *> walk[] = {
        {c->cnpjField(), c->corporateNameField()},
        {c->corporateNameField(), c->stateRegistrationField()},
        {c->stateRegistrationField(), c->openingDateField()},
    };
    for (const auto &[from, to] : walk) {
        QTest::keyClick(from->editor(), Qt::Key_Return);
        EXPECT_TRUE(focused(to)) << to->fieldSpec().hint.toStdString();
    }
    // The opening date differs from the other fields: Enter opens a picker instead of moving on.
    design::DateTextFieldWeb *date = c->openingDateField();
    QTest::keyClick(date->editor(), Qt::Key_Return);
    ASSERT_TRUE(date->pickerLayer().isOpen());
    // Escape goes to whatever holds the focus inside the open picker.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(date->pickerLayer().isOpen());
    EXPECT_TRUE(date->text().isEmpty()) << "left empty for the checks below";
    EXPECT_TRUE(focused(date));
    // Tab, not Enter, leaves the date field, since Enter would reopen its picker.
    QTest::keyClick(date->editor(), Qt::Key_Tab);
    EXPECT_TRUE(focused(c->phoneField()));
    // Enter on the phone hands the focus to the UF dropdown's inner choice box.
    QTest::keyClick(c->phoneField()->editor(), Qt::Key_Return);
    EXPECT_TRUE(c->ufDropdown()->choiceBox()->hasFocus());

    // No fill ran for this step, so the logo comes first. A big picture is then loaded along with
    // an invalid CNPJ. After that, each arrange fills just what the previous check asked for. The
    // UF is never among the checks.
    const std::vector<Check> checks = {
        {[] {}, "Insira o Logotipo da empresa", [&] { return c->logoTile()->hasFocus(); }},
        {[&] {
             // A picture well over the limit is kept and shown compressed.
             nextPicture = writePicture("big.png", QSize(900, 700), true);
             // The file must exceed the parser's byte limit, or the compression asserted after the
             // checks would prove nothing.
             ASSERT_GT(QFileInfo(nextPicture).size(), core::ImageParser::maxBytes);
             QTest::mouseClick(c->logoTile(), Qt::LeftButton, {}, c->logoTile()->tileRect().center());
             // An ASSERT inside this lambda only leaves the lambda; the wait makes sure the big
             // logo is in place before the CNPJ check.
             ASSERT_TRUE(waitUntil([&] { return !c->logo().isEmpty(); }));
             set(c->cnpjField(), "11.222.333/0001-80");
         },
         "CNPJ vazio ou inválido", [&] { return focused(c->cnpjField()); }},
        {[&] { set(c->cnpjField(), "11.222.333/0001-81"); }, "Informe a Razão Social",
         [&] { return focused(c->corporateNameField()); }},
        // Blanks are not empty.
        {[&] { set(c->corporateNameField(), "   "); }, "Informe a Inscrição Estadual",
         [&] { return focused(c->stateRegistrationField()); }},
        {[&] { set(c->stateRegistrationField(), "123456789"); }, "Data obrigatória",
         [&] { return focused(c->openingDateField()); }},
        {[&] { set(c->openingDateField(), "05/03/2010"); }, "Informe o telefone da empresa",
         [&] { return focused(c->phoneField()); }},
        {[&] { set(c->phoneField(), "(11) 98765-4321"); }, "Informe o segmento que a empresa atua",
         [&] { return focused(c->lineOfBusinessField()); }},
    };
    runChecks(page, 2, checks);
    // The file on disk is over the limit, but the logo the page keeps is under it, so the picture
    // was compressed.
    EXPECT_LT(c->logo().size(), core::ImageParser::maxBytes);
    EXPECT_EQ(c->logoTile()->state(), design::rules::ImageTileState::image);
    saveSnapshot(window.get(), "sign_up_step2_error");

    // Choosing a UF hands it over and moves on to the line of business.
    design::ChoiceBox *box = c->ufDropdown()->choiceBox();
    // A negative index means "RJ" is not among the choices.
    const int rj = box->findText("RJ");
    ASSERT_GE(rj, 0);
    // Setting the index from code is not a user choice, so activated is emitted by hand to run the
    // page's handler.
    box->setCurrentIndex(rj);
    Q_EMIT box->activated(rj);
    EXPECT_TRUE(focused(c->lineOfBusinessField()));
    // The company assembled from the page's fields now carries the chosen UF.
    EXPECT_EQ(page->assembleCompany().estado, "RJ");

    set(c->lineOfBusinessField(), "Alimentos");
    press(page);
    // The third step's subtitle is "Endereço".
    EXPECT_EQ(page->currentStep(), 3);
    EXPECT_EQ(page->appBar()->subtitleLabel()->text(), "Endereço");
}

// The address step is tested for its postal-code lookup, with a found, an unknown and an
// unreadable code, then for its checks and its Enter walk.
TEST_F(SignUpPageTest, PostalCodeLookupFillsTheAddressAndChecksRunInOrder) {
    SignUpPage *page = openSignUp();
    reachStep(page, 3);
    CompanyAddressDataPage *a = page->addressPage();
    saveSnapshot(window.get(), "sign_up_step3_address");

    // The postal code is still empty here, so the lookup stops at once with a prompt for a valid
    // code.
    runTask(a->searchPostCode());
    EXPECT_EQ(toastText(window.get()), "Digite um CEP válido.");

    set(a->numberField(), "100");
    set(a->complementField(), "Sala 2");
    set(a->streetField(), "Rua antiga");
    QTest::mouseClick(a->postCodeField()->editor(), Qt::LeftButton);
    // Only the digits are typed; the field formats them itself.
    QTest::keyClicks(a->postCodeField()->editor(), "01001000");
    // Enter in the postal-code field starts the lookup.
    QTest::keyClick(a->postCodeField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return a->cityField()->text() == "São Paulo"; })) << a->cityField()->text().toStdString();
    EXPECT_NE(a->streetField()->text(), "Rua antiga");
    EXPECT_FALSE(a->districtField()->text().isEmpty());
    EXPECT_EQ(a->stateField()->text(), "SP");
    EXPECT_EQ(a->numberField()->text(), "100");
    EXPECT_EQ(a->complementField()->text(), "Sala 2");
    // After a successful lookup the focus moves to the street, since the number is usually next to
    // type.
    EXPECT_TRUE(focused(a->streetField()));
    saveSnapshot(window.get(), "sign_up_step3_found");

    // A code the service does not know leaves the fields and focuses the postal code.
    const QString street = a->streetField()->text();
    set(a->postCodeField(), "00.000-000");
    // The button at the end of the postal-code field starts the same lookup as Enter.
    QTest::mouseClick(a->postCodeField()->trailingButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toastText(window.get()) == "CEP não encontrado ou inexistente."; })) << toastText(window.get()).toStdString();
    EXPECT_TRUE(focused(a->postCodeField()));
    // The street the earlier lookup filled stays as it was.
    EXPECT_EQ(a->streetField()->text(), street);
    saveSnapshot(window.get(), "sign_up_step3_not_found");
    // A reply that cannot be read is no verdict on the code: try again.
    sandbox().injectFault({QStringLiteral("viacep"), 200, 0, true, 1});
    QTest::mouseClick(a->postCodeField()->trailingButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toastText(window.get()) == "Não foi possível consultar o CEP. Tente novamente."; }))
        << toastText(window.get()).toStdString();
    EXPECT_EQ(a->streetField()->text(), street);

    // The casts give the initializer list one element type. All seven fields are emptied, so the
    // checks start from a blank form.
    for (ValidatedTextField *f : {static_cast<ValidatedTextField *>(a->postCodeField()),
                                  static_cast<ValidatedTextField *>(a->streetField()),
                                  static_cast<ValidatedTextField *>(a->numberField()),
                                  static_cast<ValidatedTextField *>(a->complementField()),
                                  static_cast<ValidatedTextField *>(a->districtField()),
                                  static_cast<ValidatedTextField *>(a->cityField()),
                                  static_cast<ValidatedTextField *>(a->stateField())})
        set(f, "");
    // The order is postal code, street, number, district, city, state. The complement is skipped.
    runChecks(page, 3,
              {
                  {[] {}, "CEP inválido", [&] { return focused(a->postCodeField()); }},
                  {[&] { set(a->postCodeField(), "01.001-000"); }, "Preencha o logradouro",
                   [&] { return focused(a->streetField()); }},
                  {[&] { set(a->streetField(), "Praça da Sé"); }, "Preencha o Número",
                   [&] { return focused(a->numberField()); }},
                  // The complement is never asked for.
                  {[&] { set(a->numberField(), "100"); }, "Preencha o Bairro", [&] { return focused(a->districtField()); }},
                  {[&] { set(a->districtField(), "Sé"); }, "Preencha a Cidade", [&] { return focused(a->cityField()); }},
                  {[&] { set(a->cityField(), "São Paulo"); }, "Preencha o Estado", [&] { return focused(a->stateField()); }},
              });
    saveSnapshot(window.get(), "sign_up_step3_error");

    // Enter walks street, number, complement, district, city, state; there it stays.
    const std::pair<ValidatedTextField *, ValidatedTextField *> walk[] = {
        {a->streetField(), a->numberField()},       {a->numberField(), a->complementField()},
        {a->complementField(), a->districtField()}, {a->districtField(), a->cityField()},
        {a->cityField(), a->stateField()},          {a->stateField(), a->stateField()},
    };
    // The walk starts from a click in the street field.
    QTest::mouseClick(a->streetField()->editor(), Qt::LeftButton);
    for (const auto &[from, to] : walk) {
        QTest::keyClick(from->editor(), Qt::Key_Return);
        EXPECT_TRUE(focused(to)) << to->fieldSpec().hint.toStdString();
    }
    set(a->stateField(), "SP");
    press(page);
    // Only the state was missing, so the step passes.
    EXPECT_EQ(page->currentStep(), 4);
}

// The back arrow walks back through the steps with their values kept, and from the first step it
// leaves for the login page.
TEST_F(SignUpPageTest, BackArrowKeepsValuesAndLeavesForTheLoginPageFromTheFirstStep) {
    SignUpPage *page = openSignUp();
    // A weak pointer lets the test see the router drop the controller without keeping it alive.
    std::weak_ptr<SignUpController> firstController = window->router()->get<SignUpController>();
    reachStep(page, 3);
    // A real duration makes the slide observable. It is reset to zero after the checks on it.
    SignUpPage::setPagerDurationMs(300);
    page->appBar()->backButton()->click();
    // The step and pager index change at once, before the slide ends.
    EXPECT_EQ(page->currentStep(), 2);
    EXPECT_EQ(page->pagerPage(), 1);
    // The pager slides; then only the step shown stays reachable.
    EXPECT_TRUE(page->addressPage()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !page->addressPage()->isVisible(); }));
    EXPECT_TRUE(page->companyPage()->isVisible());
    // At rest, the company page starts at the same x in the card as the account page's
    // grandparent.
    EXPECT_EQ(page->companyPage()->mapTo(page->card(), QPoint(0, 0)).x(),
              page->accountPage()->parentWidget()->parentWidget()->mapTo(page->card(), QPoint(0, 0)).x());
    SignUpPage::setPagerDurationMs(0);
    EXPECT_EQ(page->companyPage()->cnpjField()->text(), "11.222.333/0001-81");
    // The logo picked earlier is still held.
    EXPECT_FALSE(page->companyPage()->logo().isEmpty());
    page->appBar()->backButton()->click();
    EXPECT_EQ(page->currentStep(), 1);
    EXPECT_EQ(page->accountPage()->emailField()->text(), kNewEmail);
    // From the first step the back arrow leaves the sign-up area.
    page->appBar()->backButton()->click();
    EXPECT_TRUE(waitUntil([&] { return path() == "/"; }));
    EXPECT_EQ(window->router()->activeModules(), QStringList({"app", "login"}));
    // The wait allows the controller to be released after the navigation rather than during it.
    EXPECT_TRUE(waitUntil([&] { return firstController.expired(); })) << "leaving the area discards its controller";

    // "Acessar" leads there from any step.
    window->router()->navigate("/signUp/");
    auto *again = qobject_cast<SignUpPage *>(window->currentPage());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->accountPage()->emailField()->text().isEmpty()) << "a new visit starts empty";
    EXPECT_NE(window->router()->get<SignUpController>(), nullptr);
    // The login button leaves for "/" whatever the step.
    QTest::mouseClick(again->loginButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return path() == "/"; }));
}

// Steps 4 and 5 are tested: the document pictures and personal fields, then the two switches and
// the terms link.
TEST_F(SignUpPageTest, PersonalAndTermsStepsCheckInOrderAndTheTermsLinkOpensTheSite) {
    SignUpPage *page = openSignUp();
    reachStep(page, 4);
    PersonalDataPage *p = page->personalPage();
    saveSnapshot(window.get(), "sign_up_step4_personal");

    // A cancelled choice changes nothing.
    nextPicture.clear();
    QTest::mouseClick(p->frontTile(), Qt::LeftButton, {}, p->frontTile()->tileRect().center());
    EXPECT_TRUE(p->front().isEmpty());
    // From here on the picker returns a real picture.
    nextPicture = writePicture("doc.png", QSize(60, 40));

    // Front, then back, then name. The CPF with all digits equal is rejected even with a name
    // present. The valid CPF then leaves only the phone.
    runChecks(page, 4,
              {
                  {[] {}, "Insira a frente do documento pessoal", [&] { return p->frontTile()->hasFocus(); }},
                  {[&] {
                       QTest::mouseClick(p->frontTile(), Qt::LeftButton, {}, p->frontTile()->tileRect().center());
                       ASSERT_TRUE(waitUntil([&] { return !p->front().isEmpty(); }));
                   },
                   "Insira o verso do documento pessoal", [&] { return p->backTile()->hasFocus(); }},
                  {[&] {
                       QTest::mouseClick(p->backTile(), Qt::LeftButton, {}, p->backTile()->tileRect().center());
                       ASSERT_TRUE(waitUntil([&] { return !p->back().isEmpty(); }));
                   },
                   "Informe o nome do responsável pela empresa", [&] { return focused(p->nameField()); }},
                  {[&] { set(p->nameField(), "Ana Souza"); set(p->cpfField(), "111.111.111-11"); },
                   "CPF vazio ou inválido", [&] { return focused(p->cpfField()); }},
                  {[&] { set(p->cpfField(), "529.982.247-25"); }, "Informe o telefone do responsável",
                   [&] { return focused(p->phoneField()); }},
              });
    saveSnapshot(window.get(), "sign_up_step4_error");
    // The cancelled pick also opened and closed its loading dialog; no overlay layer may remain.
    EXPECT_EQ(design::OverlayHost::of(window.get())->layerCount(), 0) << "every picking closed its loading dialog";
    QTest::mouseClick(p->nameField()->editor(), Qt::LeftButton);
    QTest::keyClick(p->nameField()->editor(), Qt::Key_Return);
    EXPECT_TRUE(focused(p->cpfField()));
    QTest::keyClick(p->cpfField()->editor(), Qt::Key_Return);
    EXPECT_TRUE(focused(p->phoneField()));
    set(p->phoneField(), "(11) 91234-5678");
    press(page);
    // Step 5 changes the main button's label to the account creation.
    ASSERT_EQ(page->currentStep(), 5);
    EXPECT_EQ(page->mainButton()->inputs().label, "Criar conta");
    EXPECT_EQ(page->appBar()->subtitleLabel()->text(), "Termos");
    saveSnapshot(window.get(), "sign_up_step5_terms");

    TermsPage *t = page->termsPage();
    // The privacy switch is checked before the terms switch. Turning on privacy alone moves the
    // error and the focus to the terms switch.
    runChecks(page, 5,
              {
                  {[] {}, "É necessário concordar com as Políticas de Privacidade",
                   [&] { return t->privacySwitch()->hasFocus(); }},
                  {[&] { QTest::mouseClick(t->privacySwitch(), Qt::LeftButton); },
                   "É necessário concordar com os Termos de Uso", [&] { return t->termsSwitch()->hasFocus(); }},
              });
    EXPECT_TRUE(t->privacySwitch()->value());
    // Two more clicks turn privacy off and on again, so it ends on for the drawing check.
    QTest::mouseClick(t->privacySwitch(), Qt::LeftButton);
    EXPECT_FALSE(t->privacySwitch()->value()) << "a switch turns back off";
    QTest::mouseClick(t->privacySwitch(), Qt::LeftButton);

    // The privacy link opens no address.
    QTest::mouseClick(t->privacyLink(), Qt::LeftButton);
    EXPECT_TRUE(openedUrls.isEmpty()) << "the privacy text has no page of its own";
    QTest::mouseClick(t->termsLink(), Qt::LeftButton);
    ASSERT_EQ(openedUrls.size(), 1);
    // The terms link opens the site from the settings with "termos.html" appended.
    EXPECT_EQ(openedUrls.first(), QUrl("https://drovana.example.com/termos.html"));
    // The wait lets the switch finish drawing its new state; the terms switch was never turned on.
    EXPECT_TRUE(waitUntil([&] { return knobDrawnOn(t->privacySwitch()); }));
    EXPECT_FALSE(knobDrawnOn(t->termsSwitch()));
    saveSnapshot(window.get(), "sign_up_step5_error");
}

// Creating the account shows only a spinner on the card, then opens the workspace signed in, and
// the company is stored with the values typed.
TEST_F(SignUpPageTest, CreatingTheAccountShowsOnlyTheSpinnerThenOpensTheWorkspaceSignedIn) {
    SignUpPage *page = openSignUp();
    reachStep(page, 5);
    acceptTerms(page);
    // With the sandbox fault on the sign-up call, the loading state can be checked right after the
    // press and before the workspace opens.
    sandbox().injectFault(sandbox::Fault{"identitytoolkit.signUp", 0, 300, false, 1});
    press(page);
    EXPECT_TRUE(page->isLoading());
    // During creation the step counter reads 6 while the pager stays on page 4, the terms page.
    EXPECT_EQ(page->currentStep(), 6);
    EXPECT_EQ(page->pagerPage(), 4);
    EXPECT_FALSE(page->mainButton()->isVisible()) << "the card shows only the spinner";
    saveSnapshot(window.get(), "sign_up_creating");
    // The error text is printed if the workspace never opens.
    ASSERT_TRUE(waitUntil([&] { return path() == "/home/"; })) << page->errorText().toStdString();
    EXPECT_EQ(window->router()->activeModules(), QStringList({"app", "home"}));
    EXPECT_TRUE(FirebaseAuth::instance().isSignedIn());
    EXPECT_EQ(FirebaseAuth::instance().email(), kNewEmail);

    // The document is keyed by the CNPJ digits without punctuation, while responsavel.cnpjEmpresa
    // below keeps the punctuated form.
    const auto doc = runTask(Firestore::instance().document("empresas/11222333000181").get());
    const core::CompanyModel stored = core::CompanyModel::fromDocument(doc);
    EXPECT_EQ(stored.estado, "") << "no UF chosen";
    // "05/03/2010" is read as day/month/year: 5 March 2010, at local midnight.
    EXPECT_EQ(stored.dataAbertura.toLocalTime(), QDateTime(QDate(2010, 3, 5), QTime(0, 0)));
    // The number typed as "100" is stored as the integer 100.
    EXPECT_EQ(stored.endereco.numero, 100);
    EXPECT_EQ(stored.endereco.complemento, "Sala 2");
    // No lookup was made in fillAddress, so there is no ibge code.
    EXPECT_FALSE(stored.endereco.ibge.has_value());
    EXPECT_EQ(stored.telefoneEmpresa, "(11) 98765-4321");
    EXPECT_TRUE(stored.politicasDePrivacidade);
    EXPECT_TRUE(stored.termosDeUso);
    // A new company starts with no freight protocols.
    EXPECT_TRUE(stored.protocolosFretes.isEmpty());
    EXPECT_FALSE(stored.logoEmpresa.isEmpty());
    // A new company starts under analysis and not approved.
    EXPECT_TRUE(stored.situacaoCadastral.emAnalise.situacao);
    EXPECT_FALSE(stored.situacaoCadastral.aprovado.situacao);
    // The signing person is stored as the company's administrator.
    EXPECT_TRUE(stored.responsavel.administrador);
    EXPECT_EQ(stored.responsavel.cnpjEmpresa, "11.222.333/0001-81");
    EXPECT_FALSE(stored.responsavel.documentoFrente.isEmpty());
    EXPECT_TRUE(stored.responsavel.imagemPerfil.isEmpty());
}

// When the account is created but the following sign-in fails, the page sends the user to the
// login page.
TEST_F(SignUpPageTest, AnAccountCreatedButNotSignedInIsSentToTheLoginPage) {
    SignUpPage *page = openSignUp();
    reachStep(page, 5);
    acceptTerms(page);
    // The sandbox fault hits only the sign-in after the account is made, so the account exists but
    // nobody is signed in.
    sandbox().injectFault(sandbox::Fault{"identitytoolkit.signInWithPassword", 500, 0, false, 1});
    press(page);
    ASSERT_TRUE(waitUntil([&] { return path() == "/"; })) << "no retry that would fail on the e-mail in use";
    // The toast tells the user to sign in by hand.
    EXPECT_EQ(toastText(window.get()), "Conta criada. Entre com seu e-mail e senha.");
    EXPECT_FALSE(FirebaseAuth::instance().isSignedIn());
}

// When the sign-up is refused, its text appears under the terms step and every value the user
// entered is kept.
TEST_F(SignUpPageTest, ARefusedCreationShowsItsTextUnderTheTermsStepWithEveryValueKept) {
    // An existing account with the same e-mail makes the sign-up fail as already in use.
    sandbox().seed(sandbox::Json{{"accounts", sandbox::Json::array({sandbox::Json{
                                                  {"email", kNewEmail.toStdString()}, {"password", "outra-senha-1"}}})}});
    SignUpPage *page = openSignUp();
    reachStep(page, 5);
    acceptTerms(page);
    press(page);
    // The check waits for the loading to end rather than for a path change, since the page must
    // stay.
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->errorText(), "O e-mail fornecido já está em uso por outro usuário");
    EXPECT_EQ(page->currentStep(), 5);
    EXPECT_EQ(page->pagerPage(), 4);
    EXPECT_EQ(path(), "/signUp/");
    // The main button comes back once the spinner goes, so the user can press again.
    EXPECT_TRUE(page->mainButton()->isVisible());
    EXPECT_EQ(page->accountPage()->emailField()->text(), kNewEmail);
    EXPECT_TRUE(page->termsPage()->termsSwitch()->value());
    // The terms switch is still drawn on after the refusal.
    EXPECT_TRUE(waitUntil([&] { return knobDrawnOn(page->termsPage()->termsSwitch()); }));
    saveSnapshot(window.get(), "sign_up_refused");

    // No reply at all: the loading ends with a message of its own.
    sandbox().injectFault(sandbox::Fault{"identitytoolkit.signUp", 0, 0, true, 1});
    press(page);
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->currentStep(), 5);
    // Only that some error is shown is checked, not its wording.
    EXPECT_FALSE(page->errorText().isEmpty());
}

// The whole sign-up from the keyboard: each step opens on its first control,
// Tab reaches every field in turn, Enter or Space picks the pictures, the
// date and the switches, and Enter on "Próximo" goes on; the last step
// stores the company as typed.
TEST_F(SignUpPageTest, EveryStepIsFilledFromTheKeyboardAndEndsInTheStoredCompany) {
    // The test types through the focused widget, as a keyboard user would.
    SignUpPage *page = openSignUp();
    const auto focusWidget = [] { return QApplication::focusWidget(); };
    // Focus on the target or on any of its descendants counts, which covers fields whose inner
    // editor takes the focus.
    const auto isOn = [&](QWidget *target) {
        QWidget *now = focusWidget();
        return now && (now == target || target->isAncestorOf(now));
    };
    // It presses Tab at most 30 times. The class of each focus stop is recorded, so a failure
    // shows where the Tab order went.
    const auto tabTo = [&](QWidget *target) {
        QStringList seen;
        for (int i = 0; i < 30; ++i) {
            if (isOn(target)) return true;
            seen << (focusWidget() ? QString::fromLatin1(focusWidget()->metaObject()->className()) : QStringLiteral("(none)"));
            QTest::keyClick(focusWidget(), Qt::Key_Tab);
        }
        ADD_FAILURE() << "Tab never reaches " << target->metaObject()->className() << "; stops: "
                      << seen.join(" | ").toStdString();
        return false;
    };
    // Key clicks pass through each field's formatting. The phone typed as "11987654321" is stored
    // as "(11) 98765-4321".
    const auto type = [&](const QString &text) { QTest::keyClicks(focusWidget(), text); };
    // It tabs to the main button, presses Return and expects the given step.
    const auto next = [&](int step) {
        ASSERT_TRUE(tabTo(page->mainButton()));
        QTest::keyClick(focusWidget(), Qt::Key_Return);
        ASSERT_EQ(page->currentStep(), step) << page->errorText().toStdString();
    };
    // Space on a focused tile starts the picker. The tile must keep the focus once the picture
    // arrives.
    const auto pickPicture = [&](design::AddImageButtonWeb *tile, const std::function<bool()> &picked) {
        ASSERT_TRUE(tabTo(tile));
        QTest::keyClick(focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(waitUntil(picked));
        ASSERT_TRUE(waitUntil([&] { return isOn(tile); })) << "the tile keeps the keys after the picture";
    };

    AccountDataPage *account = page->accountPage();
    // The first step opens with the focus on the e-mail.
    ASSERT_TRUE(waitUntil([&] { return isOn(account->emailField()); }));
    type(kNewEmail);
    ASSERT_TRUE(tabTo(account->passwordField()));
    type(kNewPassword);
    ASSERT_TRUE(tabTo(account->confirmationField()));
    type(kNewPassword);
    next(2);

    CompanyDataPage *company = page->companyPage();
    EXPECT_TRUE(isOn(company->logoTile())) << "step 2 opens on its first control";
    pickPicture(company->logoTile(), [&] { return !company->logo().isEmpty(); });
    ASSERT_TRUE(tabTo(company->cnpjField()));
    type(QStringLiteral("11222333000181"));
    ASSERT_TRUE(tabTo(company->corporateNameField()));
    type(QStringLiteral("Transportes Souza Ltda"));
    ASSERT_TRUE(tabTo(company->stateRegistrationField()));
    type(QStringLiteral("123456789"));
    ASSERT_TRUE(tabTo(company->openingDateField()));
    // Return opens the date picker, Left moves the highlighted day, and Return picks it and closes
    // the picker.
    QTest::keyClick(focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(company->openingDateField()->pickerLayer().isOpen());
    QTest::keyClick(focusWidget(), Qt::Key_Left);
    QTest::keyClick(focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !company->openingDateField()->text().isEmpty() && isOn(company->openingDateField()); }));
    // The picked date is read back in day/month/year form for the comparison with the stored
    // company.
    const QDate opened = QDate::fromString(company->openingDateField()->text(), QStringLiteral("dd/MM/yyyy"));
    ASSERT_TRUE(opened.isValid()) << company->openingDateField()->text().toStdString();
    ASSERT_TRUE(tabTo(company->phoneField()));
    type(QStringLiteral("11987654321"));
    ASSERT_TRUE(tabTo(company->lineOfBusinessField()));
    type(QStringLiteral("Alimentos"));
    next(3);

    CompanyAddressDataPage *address = page->addressPage();
    EXPECT_TRUE(isOn(address->postCodeField())) << "step 3 opens on its first control";
    // The cursor is already in the postal code, so the digits are typed there directly.
    type(QStringLiteral("01001000"));
    QTest::keyClick(focusWidget(), Qt::Key_Return);  // looks the address up
    // The lookup fills the city and moves the focus to the street. Only the number is left to
    // type.
    ASSERT_TRUE(waitUntil([&] { return address->cityField()->text() == "São Paulo" && isOn(address->streetField()); }));
    ASSERT_TRUE(tabTo(address->numberField()));
    type(QStringLiteral("100"));
    next(4);

    PersonalDataPage *personal = page->personalPage();
    EXPECT_TRUE(isOn(personal->frontTile())) << "step 4 opens on its first control";
    pickPicture(personal->frontTile(), [&] { return !personal->front().isEmpty(); });
    pickPicture(personal->backTile(), [&] { return !personal->back().isEmpty(); });
    ASSERT_TRUE(tabTo(personal->nameField()));
    type(QStringLiteral("Ana Souza"));
    ASSERT_TRUE(tabTo(personal->cpfField()));
    type(QStringLiteral("52998224725"));
    ASSERT_TRUE(tabTo(personal->phoneField()));
    type(QStringLiteral("11912345678"));
    next(5);

    TermsPage *terms = page->termsPage();
    // The first Tab stop of the terms page, whatever control it is, must hold the focus when the
    // step opens.
    const QList<QWidget *> termStops = design::focus_order::tabStops(terms);
    ASSERT_FALSE(termStops.isEmpty());
    EXPECT_TRUE(isOn(termStops.first())) << "step 5 opens on its first control";
    for (design::GenericSwitchButtonWeb *on : {terms->privacySwitch(), terms->termsSwitch()}) {
        ASSERT_TRUE(tabTo(on));
        // Space toggles a focused switch on.
        QTest::keyClick(focusWidget(), Qt::Key_Space);
        EXPECT_TRUE(on->value());
    }
    ASSERT_TRUE(tabTo(page->mainButton()));
    QTest::keyClick(focusWidget(), Qt::Key_Return);
    // The creation ends in the workspace with the typed company.
    ASSERT_TRUE(waitUntil([&] { return path() == "/home/"; })) << page->errorText().toStdString();

    const core::CompanyModel stored =
        core::CompanyModel::fromDocument(runTask(Firestore::instance().document("empresas/11222333000181").get()));
    // The stored fields match what was typed. The CNPJ, CPF and phones keep the punctuation the
    // fields added.
    EXPECT_EQ(stored.razaoSocial, "Transportes Souza Ltda");
    EXPECT_EQ(stored.inscricaoEstadual, "123456789");
    // Only the date is compared, against the day picked in the calendar.
    EXPECT_EQ(stored.dataAbertura.toLocalTime().date(), opened);
    EXPECT_EQ(stored.telefoneEmpresa, "(11) 98765-4321");
    EXPECT_EQ(stored.ramoEmpresa, "Alimentos");
    EXPECT_EQ(stored.endereco.cidade, "São Paulo");
    EXPECT_EQ(stored.endereco.numero, 100);
    EXPECT_FALSE(stored.logoEmpresa.isEmpty());
    EXPECT_TRUE(stored.politicasDePrivacidade && stored.termosDeUso);
    EXPECT_EQ(stored.responsavel.nome, "Ana Souza");
    EXPECT_EQ(stored.responsavel.cpf, "529.982.247-25");
    EXPECT_EQ(stored.responsavel.telefone, "(11) 91234-5678");
    EXPECT_FALSE(stored.responsavel.documentoFrente.isEmpty());
    EXPECT_FALSE(stored.responsavel.documentoVerso.isEmpty());
}
