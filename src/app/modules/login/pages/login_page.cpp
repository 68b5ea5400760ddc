/*
 * Builds the login screen: a fixed card over a painted start-page background, whose stacked form
 * swaps between the fields and a spinner while a sign-in runs. Submitting validates the e-mail and
 * password locally, then runs the controller's sign-in through guardedAction and navigates to
 * /home/ on success. After construction, forwardSignedInUser checks an existing session: if the
 * account passes the record check, the card hides, the background turns plain white and a centred
 * spinner shows before navigating; otherwise the session is signed out. The _signingIn flag keeps
 * a late session check from acting while a manual sign-in runs.
 */
#include "app/modules/login/pages/login_page.h"
#include "design_system/widgets/shared/raised_card.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/login/controller/login_controller.h"
#include "app/modules/login/pages/password_recovery_dialog.h"
#include "app/start_page_frame.h"
#include "app/utils/guarded_action.h"
#include "core/services/doc_validator.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/link_text.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/desktop/text_fields/email_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/password_text_field_web.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "platform/auth/firebase_auth.h"
#include "platform/http/redaction.h"
#include "platform/router/router.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace design;

namespace {

// Messages for the error label; kSignInUnavailable stands in for any exception thrown during a
// sign-in.
const QString kInvalidEmail = QStringLiteral("E-mail vazio ou inválido");
const QString kShortPassword = QStringLiteral("A senha contém pelo menos 08 caracteres");
const QString kSignInUnavailable =
    QStringLiteral("Não foi possível entrar agora. Verifique sua conexão e tente novamente.");
// Sizes in pixels; every field and both buttons share kFieldWidth so the form lines up in one
// column.
constexpr int kCardWidth = 500;
constexpr int kCardHeight = 600;
constexpr int kFieldWidth = 400;
// Top and bottom stops of the gradient on the left half of the background.
constexpr QRgb kGradientTop = 0xFFFFB23F;
constexpr QRgb kGradientBottom = 0xFFF57C1F;

using design::palette::cssColor;

} // namespace

// "Recuperar senha": a link underlined while the mouse is over it.
class LoginLink : public design::LinkText {
public:
    // Font, colour and hover underline are fixed here, so only the text and the click action vary.
    LoginLink(const QString &text, std::function<void()> onClick, QWidget *parent)
        : LinkText(text, std::move(onClick), parent) {
        setFont(fonts::font(14, 500));
        setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(palette::primaryBlue)));
        setUnderlineOnHover(true);
    }
};

// The text and focus controllers are parented to the page rather than to the fields, and the
// recovery pair is kept apart from the sign-in pair.
LoginPage::LoginPage(std::shared_ptr<LoginController> controller, std::shared_ptr<HomeController> homeController,
                     QWidget *parent)
    : QWidget(parent),
      _controller(std::move(controller)),
      _homeController(std::move(homeController)),
      _email(new TextController(this)),
      _password(new TextController(this)),
      _recoveryEmail(new TextController(this)),
      _emailFocus(new FocusHandle(this)),
      _passwordFocus(new FocusHandle(this)),
      _recoveryEmailFocus(new FocusHandle(this)) {
    setObjectName(QStringLiteral("loginPage"));
    setAutoFillBackground(false);

    // Fixed at 500 by 600, so with side margins of 50 the column is 500 - 50 - 50 = 400 pixels
    // wide, exactly kFieldWidth.
    _card = new design::RaisedCard(this, 5);
    _card->setFixedSize(kCardWidth, kCardHeight);
    auto *column = new QVBoxLayout(_card);
    column->setContentsMargins(50, 52, 50, 40);
    column->setSpacing(0);

    auto *welcome = styledLabel(QStringLiteral("Bem vindo"), LabelStyle{32, 700, palette::textDark}, _card);
    welcome->setAlignment(Qt::AlignCenter);
    column->addWidget(welcome);
    column->addSpacing(4);
    auto *subtitle = styledLabel(QStringLiteral("Acesse sua conta"), LabelStyle{17, 400, palette::mutedGrey}, _card);
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);
    column->addSpacing(34);

    // Page 0 is the form and page 1 the loading pane, in the order they are added;
    // _changeLoadingState relies on those indices.
    _formStack = new QStackedWidget(_card);
    column->addWidget(_formStack, 1);

    auto *form = new QWidget(_formStack);
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(0);

    // Enter in the e-mail field moves focus to the password instead of submitting.
    _emailField = new EmailTextFieldWeb({.width = kFieldWidth, .controller = _email, .focusNode = _emailFocus,
                                         .onSubmitted = [this](const QString &) { _passwordFocus->requestFocus(); },
                                         .autofocus = true},
                                        form);
    formColumn->addWidget(_emailField, 0, Qt::AlignHCenter);
    formColumn->addSpacing(20);
    // Enter in the password field submits the same way as the button.
    _passwordField = new PasswordTextFieldWeb({.width = kFieldWidth, .height = 50, .hint = QStringLiteral("Senha"),
                                               .controller = _password, .focusNode = _passwordFocus,
                                               .onSubmitted = [this](const QString &) { _signIn(); }},
                                              form);
    formColumn->addWidget(_passwordField, 0, Qt::AlignHCenter);
    formColumn->addSpacing(10);

    _recoveryLink = new LoginLink(QStringLiteral("Recuperar senha"), [this] { openPasswordRecovery(); }, form);
    formColumn->addWidget(_recoveryLink, 0, Qt::AlignRight);
    formColumn->addSpacing(8);

    _errorLabel = styledLabel(QString(), label_styles::formError, form);
    _errorLabel->setObjectName(QStringLiteral("loginError"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    // Reserves one line for the error even while it is empty, so a one-line message does not push
    // the button down.
    _errorLabel->setMinimumHeight(22);
    formColumn->addWidget(_errorLabel);
    formColumn->addSpacing(12);

    _signInButton = new StandardButton({.label = QStringLiteral("Acessar conta"), .height = 50, .width = kFieldWidth,
                                        .fontSize = 16, .onPressed = [this] { _signIn(); }},
                                       form);
    formColumn->addWidget(_signInButton, 0, Qt::AlignHCenter);
    formColumn->addSpacing(24);

    auto *divider = new QWidget(form);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(palette::dividerGrey)));
    formColumn->addWidget(divider);
    formColumn->addSpacing(16);
    auto *noAccount = styledLabel(QStringLiteral("Não possui uma conta?"), label_styles::formAside, form);
    noAccount->setAlignment(Qt::AlignCenter);
    formColumn->addWidget(noAccount);
    formColumn->addSpacing(12);
    // Sign-up leaves this page through the router without touching the form.
    _signUpButton = new StandardButton({.label = QStringLiteral("Cadastre-se"), .height = 50, .width = kFieldWidth,
                                        .fillColor = palette::color(palette::warningOrange), .fontSize = 16,
                                        .onPressed = [this] { goTo(QStringLiteral("/signUp/")); }},
                                       form);
    formColumn->addWidget(_signUpButton, 0, Qt::AlignHCenter);
    formColumn->addStretch(1);
    _formStack->addWidget(form);

    // Stretch 1 above and 2 below puts the spinner a third of the way down the pane rather than
    // centred.
    auto *loadingPane = new QWidget(_formStack);
    auto *loadingColumn = new QVBoxLayout(loadingPane);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new LoadingWidget(30, palette::color(palette::primaryBlue), loadingPane), 0,
                             Qt::AlignHCenter);
    loadingColumn->addStretch(2);
    _formStack->addWidget(loadingPane);

    // The frame paints its canvas through paintBackground, so the _forwarding switch there also
    // changes what the frame shows.
    _frame = new StartPageFrame(brandRect(), [this](QPainter &p, QWidget *canvas) { paintBackground(p, canvas); }, this);
    _frame->setCard(_card);

    // Parented to the page rather than the card, so it stays visible after the card is hidden
    // while forwarding.
    _forwardSpinner = new LoadingWidget(30, palette::color(palette::primaryBlue), this);
    _forwardSpinner->hide();

    // The account may already be signed in: it goes straight to the workspace
    // once it passes the same access check as a sign-in.
    QTimer::singleShot(0, this, [this] { forwardSignedInUser(); });
}

LoginPage::~LoginPage() = default;

QWidget *LoginPage::recoveryLink() const { return _recoveryLink; }

// Only the page behind the frame; the background art is drawn on the frame's canvas.
void LoginPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

namespace {
// Shared by brandRect and paintBackground so the measured and the drawn wordmark use the same font
// and the same 4-pixel letter spacing.
QFont loginLettering() {
    QFont lettering = fonts::logoFont(45);
    lettering.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    return lettering;
}
const QString kLoginWordmark = QStringLiteral("DROVANA");
} // namespace

// Joins the logo rectangle with the wordmark's box, at its measured width. Example: a logo at left
// 40, top 40, 200 by 100 has bottom 139, so the text box starts at x 46, y 135, with that width
// and a height of 64.
QRect LoginPage::brandRect() {
    const QRect logoRect = brand::startPageLogoRect();
    const int lettered = QFontMetrics(loginLettering()).horizontalAdvance(kLoginWordmark);
    return logoRect.united(QRect(logoRect.left() + 6, logoRect.bottom() - 4, lettered, 64));
}

// Every paint starts from white; while forwarding it stops there, so the gradient, the art and the
// wordmark go away together with the card.
void LoginPage::paintBackground(QPainter &p, QWidget *canvas) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(canvas->rect(), Qt::white);
    if (_forwarding) return;

    // The gradient covers only the left half, e.g. 640 of a 1280-pixel canvas, running from
    // kGradientTop at the top to kGradientBottom at the bottom.
    const QRect left(0, 0, canvas->width() / 2, canvas->height());
    QLinearGradient gradient(left.topLeft(), left.bottomLeft());
    gradient.setColorAt(0, palette::color(kGradientTop));
    gradient.setColorAt(1, palette::color(kGradientBottom));
    p.fillRect(left, gradient);

    brand::paintStartPageArt(p, canvas);
    const QRect logoRect = brand::startPageLogoRect();
    p.setFont(loginLettering());
    p.setPen(Qt::white);
    // Under the logo; the frame keeps the card clear of it.
    p.drawText(QRect(logoRect.left() + 6, logoRect.bottom() - 4, 400, 64), Qt::AlignLeft | Qt::AlignVCenter, kLoginWordmark);
}

void LoginPage::resizeEvent(QResizeEvent *) { layoutCard(); }

// The frame always fills the page; the spinner is raised above it and centred, e.g. a 30 by 30
// hint on a 1280 by 720 page lands at 625, 345.
void LoginPage::layoutCard() {
    _frame->setGeometry(rect());
    _forwardSpinner->raise();
    const QSize spinner = _forwardSpinner->sizeHint();
    _forwardSpinner->setGeometry(QRect(QPoint((width() - spinner.width()) / 2, (height() - spinner.height()) / 2), spinner));
}

// A press that reaches the page drops focus from both sign-in fields before the normal handling.
void LoginPage::mousePressEvent(QMouseEvent *event) {
    unfocusFields();
    QWidget::mousePressEvent(event);
}

void LoginPage::unfocusFields() {
    _emailFocus->unfocus();
    _passwordFocus->unfocus();
}

// Stores the text for errorText() as well as showing it; a null focus leaves the current focus
// where it is.
void LoginPage::_showError(FocusHandle *focus, const QString &text) {
    _errorText = text;
    _errorLabel->setText(text);
    if (focus) focus->requestFocus();
}

void LoginPage::_hideError() {
    _errorText.clear();
    _errorLabel->clear();
}

// Index 1 shows the loading pane and hides the fields and buttons; _loading mirrors the shown page
// for isLoading().
void LoginPage::_changeLoadingState(bool value) {
    _loading = value;
    _formStack->setCurrentIndex(value ? 1 : 0);
}

// Checks the e-mail before the password, so only the first problem is shown and its field takes
// focus. A failure also puts the form back on screen, since this runs inside the sign-in action. A
// 7-character password fails; 8 passes.
bool LoginPage::_validatePageData() {
    if (!core::DocValidator::validateEmail(_email->text())) {
        _changeLoadingState(false);
        _showError(_emailFocus, kInvalidEmail);
        return false;
    }
    if (_password->text().size() < 8) {
        _changeLoadingState(false);
        _showError(_passwordFocus, kShortPassword);
        return false;
    }
    // On success the old message goes and focus leaves both fields before the request starts.
    _hideError();
    unfocusFields();
    return true;
}

// Any exception from the run is shown as kSignInUnavailable through showFailure, while a failed
// Result shows its own message; either way the typed e-mail and password stay. busy sets
// _signingIn, which a pending forwardSignedInUser reads.
QCoro::Task<void> LoginPage::_signIn() {
    // A lost connection, a failed read of the user record: the form stays as
    // it was, with a line the user can act on.
    return app::guardedAction(
        this,
        {.name = "signing in",
         .busy = [this](bool on) {
             _signingIn = on;
             _changeLoadingState(on);
         },
         .describe = [](const std::exception &) { return kSignInUnavailable; },
         .showFailure = [this](const QString &text) {
             _showError(nullptr, text);
             unfocusFields();
         }},
        [this, controller = _controller](app::ActionRun &run) -> QCoro::Task<void> {
            // Invalid input ends the action without a request; the message is already shown.
            if (!_validatePageData()) co_return;
            // run wraps the controller call; the controller captured by value stays alive while
            // the call is pending.
            const platform::Result<bool> result = co_await run(controller->signIn(_email->text(), _password->text()));
            if (!result.ok()) {
                _showError(nullptr, result.error());
                unfocusFields();
                co_return;
            }
            // Only a successful sign-in leaves the page.
            goTo(QStringLiteral("/home/"));
        });
}

// Runs once, from the zero-delay timer in the constructor. Without a signed-in session it returns
// at once. An exception while reading the session counts as not signed in; one from the record
// check counts as not allowed, which signs the session out. Only the redacted exception text goes
// to the debug log.
QCoro::Task<void> LoginPage::forwardSignedInUser() {
    // Guards every use of this after the await, because the page can be destroyed while the check
    // is pending.
    QPointer<LoginPage> self(this);
    bool signedIn = false;
    try {
        signedIn = _homeController->getInstance().isSignedIn();
    } catch (const std::exception &e) {
        qDebug().noquote() << "no authentication client:" << e.what();
    }
    if (!signedIn) co_return;
    std::shared_ptr<LoginController> controller = _controller;
    bool allowed = false;
    try {
        allowed = co_await controller->signedInAccountHasRecord();
    } catch (const std::exception &e) {
        qDebug().noquote() << "access check failed:" << platform::redactText(QString::fromUtf8(e.what()));
    }
    // Once the page is gone or the user signs in by hand, the answer is not
    // wanted: the session may be a newer one, which it must not sign out.
    if (!self || _signingIn) co_return;
    // The short-circuit in the check above ensures _signingIn is read only while the page still
    // exists.
    if (!allowed) {
        controller->signOut();
        co_return;
    }
    // _forwarding is set before the canvas repaint so paintBackground already draws plain white;
    // the card hides and the page spinner shows before navigating.
    _forwarding = true;
    _card->hide();
    _frame->canvas()->update();
    _forwardSpinner->show();
    update();
    goTo(QStringLiteral("/home/"));
}

// Copies the typed e-mail into the separate recovery controller, so editing it in the dialog
// leaves the sign-in field as it was; any old error is cleared first.
void LoginPage::openPasswordRecovery() {
    _hideError();
    _recoveryEmail->setText(_email->text());
    PasswordRecoveryDialog::open(this, _controller, _recoveryEmail, _recoveryEmailFocus);
}

// Does nothing when no router is current.
void LoginPage::goTo(const QString &path) {
    if (auto *router = platform::router::Router::current()) router->navigate(path);
}
