/*
 * Builds and runs the company sign-up screen: a fixed card over a background painted half orange.
 * The card's stacked widget holds the step form and a loading pane. The page owns every field's
 * TextController and FocusHandle and hands them to the step pages, so validation, error focus and
 * the final record all read the same objects. advance validates the current step, raises _step and
 * slides StepPager to the next page, while StepProgressBar fills one segment per step reached.
 * Past step five it compresses the pictures, sends the assembled record through the controller and
 * routes by the result.
 */
#include "app/modules/sign_up/pages/sign_up_page.h"

#include "app/utils/guarded_action.h"
#include "design_system/widgets/shared/raised_card.h"

#include "app/modules/sign_up/controller/sign_up_controller.h"
#include "app/modules/sign_up/pages/account_data_page.h"
#include "app/modules/sign_up/pages/company_address_data_page.h"
#include "app/modules/sign_up/pages/company_data_page.h"
#include "app/modules/sign_up/pages/personal_data_page.h"
#include "app/modules/sign_up/pages/terms_page.h"
#include "app/modules/sign_up/repository/sign_up_repository.h"
#include "app/start_page_frame.h"
#include "core/services/doc_validator.h"
#include "core/utils/image_parser.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/bars/body_app_bar_web.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "platform/router/router.h"

#include <QDebug>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace design;

namespace {

// The card is fixed at 500 by 650; its layout's 16-pixel side margins leave 468 for the app bar,
// and each step's fields are 420 wide.
constexpr int kSignUpCardWidth = 500;
constexpr int kSignUpCardHeight = 650;
constexpr int kSignUpFieldWidth = 420;
// Fills the segments of steps not yet reached.
constexpr QRgb kStepGrey = 0xFFE0E0E0;
// Mutable so that setPagerDurationMs can change it for every page; zero or less makes
// animateToPage jump without sliding.
int gPagerDurationMs = 300;

// Shown when guardedAction reports an exception while the account is created, whatever the
// exception says.
const QString kFailedCreation =
    QStringLiteral("Não foi possível criar a conta agora. Verifique sua conexão e tente novamente.");

using design::palette::cssColor;

} // namespace

// ---- StepProgressBar -------------------------------------------------------

StepProgressBar::StepProgressBar(QWidget *parent) : QWidget(parent) { setFixedHeight(8); }

// Repaints only on a real change, since refresh calls this on every state change.
void StepProgressBar::setStep(int step) {
    if (_step == step) return;
    _step = step;
    update();
}

void StepProgressBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr int kSegments = 5;
    constexpr qreal kGap = 6;
    // Five pills share the width minus four 6-pixel gaps: at width 452 each pill is (452 - 24) / 5
    // = 85.6 wide.
    const qreal segment = (width() - kGap * (kSegments - 1)) / kSegments;
    for (int i = 0; i < kSegments; ++i) {
        const QRectF r(i * (segment + kGap), 0, segment, height());
        QPainterPath path;
        // A radius of half the fixed 8-pixel height gives each pill round ends.
        path.addRoundedRect(r, height() / 2.0, height() / 2.0);
        // Segments with an index below _step are orange, so step 1 fills one segment and step 5
        // fills all five.
        p.fillPath(path, palette::color(i < _step ? palette::warningOrange : kStepGrey));
    }
}

// ---- StepPager -------------------------------------------------------------

StepPager::StepPager(QWidget *parent) : QWidget(parent), _strip(new QWidget(this)), _slide(new QVariantAnimation(this)) {
    // The animation's value is a page position as a real number; each tick moves the strip there,
    // and when the slide finishes only the target page stays visible.
    _slide->setEasingCurve(QEasingCurve::InCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { place(v.toReal()); });
    connect(_slide, &QVariantAnimation::finished, this, [this] { showOnly({_current}); });
}

// Pages out of sight are hidden, so Tab never walks into a step not shown.
void StepPager::showOnly(const QList<int> &pages) {
    for (int i = 0; i < _pages.size(); ++i) _pages[i]->setVisible(pages.contains(i));
}

void StepPager::addPage(QWidget *page) {
    // Pages live on the strip, which place stretches to one page width per page. A page starts
    // visible only if its index is the current one, so the first page added shows and the later
    // ones start hidden.
    page->setParent(_strip);
    _pages.append(page);
    page->setVisible(_pages.size() - 1 == _current);
    place(_offset);
}

bool StepPager::isSliding() const { return _slide->state() == QAbstractAnimation::Running; }

void StepPager::animateToPage(int page, int durationMs) {
    // Out-of-range requests are ignored. _current changes before any motion, so currentPage
    // already reports the target while the strip slides.
    if (page < 0 || page >= _pages.size()) return;
    const int from = _current;
    _current = page;
    // Stopping a running slide and starting from _offset lets a new request carry on from wherever
    // the strip is, instead of jumping back to a whole page first.
    _slide->stop();
    if (durationMs <= 0) {
        place(page);
        showOnly({page});
    } else {
        // Both the page being left and the page being entered stay visible while the strip moves
        // between them.
        showOnly({from, page});
        _slide->setStartValue(_offset);
        _slide->setEndValue(qreal(page));
        _slide->setDuration(durationMs);
        _slide->start();
    }
    // The step shown takes the keyboard at its first control on screen (the
    // company's logo tile is a field of its form too).
    if (from != page)
        if (const QList<QWidget *> stops = design::focus_order::tabStops(_pages[page]); !stops.isEmpty())
            stops.first()->setFocus(Qt::TabFocusReason);
}

// Page widths follow the pager's width, so each resize lays out the strip again at the current
// offset.
void StepPager::resizeEvent(QResizeEvent *) { place(_offset); }

void StepPager::place(qreal offset) {
    _offset = offset;
    const int w = width(), h = height();
    // Offset is counted in page widths: with pages 468 wide, offset 1.5 puts the strip at x =
    // -702, so half of page 1 and half of page 2 are in view.
    _strip->setGeometry(qRound(-offset * w), 0, w * int(_pages.size()), h);
    for (int i = 0; i < _pages.size(); ++i) _pages[i]->setGeometry(i * w, 0, w, h);
}

// ---- SignUpPage ------------------------------------------------------------

void SignUpPage::setPagerDurationMs(int ms) { gPagerDurationMs = ms; }

// Every handle is kept in _focusNodes so unfocusAll can clear them all; handles and controllers
// are both children of the page.
FocusHandle *SignUpPage::newFocus() {
    auto *f = new FocusHandle(this);
    _focusNodes.append(f);
    return f;
}

TextController *SignUpPage::newText() { return new TextController(this); }

SignUpPage::SignUpPage(std::shared_ptr<SignUpController> controller, QWidget *parent)
    : QWidget(parent), _controller(std::move(controller)) {
    setObjectName(QStringLiteral("signUpPage"));

    // Controllers and focus handles must exist before the step pages, which receive them;
    // validation and assembleCompany later read these same objects.
    _email = newText(), _password = newText(), _confirmation = newText();
    _emailFocus = newFocus(), _passwordFocus = newFocus(), _confirmationFocus = newFocus();
    _cnpj = newText(), _corporateName = newText(), _stateRegistration = newText(), _openingDate = newText(),
    _companyPhone = newText(), _lineOfBusiness = newText(), _ufText = newText();
    _logoFocus = newFocus(), _cnpjFocus = newFocus(), _corporateNameFocus = newFocus(),
    _stateRegistrationFocus = newFocus(), _openingDateFocus = newFocus(), _companyPhoneFocus = newFocus(),
    _ufFocus = newFocus(), _lineOfBusinessFocus = newFocus();
    _postCode = newText(), _street = newText(), _number = newText(), _district = newText(), _complement = newText(),
    _city = newText(), _state = newText();
    _postCodeFocus = newFocus(), _streetFocus = newFocus(), _numberFocus = newFocus(), _districtFocus = newFocus(),
    _complementFocus = newFocus(), _cityFocus = newFocus(), _stateFocus = newFocus();
    _name = newText(), _cpf = newText(), _personalPhone = newText();
    _nameFocus = newFocus(), _cpfFocus = newFocus(), _personalPhoneFocus = newFocus(), _frontFocus = newFocus(),
    _backFocus = newFocus();
    _privacyFocus = newFocus(), _termsFocus = newFocus();

    _card = new design::RaisedCard(this, 6);
    _card->setFixedSize(kSignUpCardWidth, kSignUpCardHeight);
    auto *cardLayout = new QVBoxLayout(_card);
    cardLayout->setContentsMargins(16, 14, 16, 22);
    // Index 0 of _cardStack holds the form and index 1 the loading pane; refresh picks between
    // them from _loading.
    _cardStack = new QStackedWidget(_card);
    cardLayout->addWidget(_cardStack);

    auto *content = new QWidget(_cardStack);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The app bar is 32 pixels narrower than the card, matching the card layout's left and right
    // margins; its back arrow runs back().
    _appBar = new BodyAppBarWeb({.width = kSignUpCardWidth - 32, .height = 84, .fillColor = Qt::white,
                                 .titleColor = palette::color(palette::textDark),
                                 .subtitleColor = palette::color(palette::secondaryGrey), .fontSize = 16,
                                 .fontWeight = 500, .title = QStringLiteral("Criar Conta"), .subtitle = stepTitle(),
                                 .onBack = [this] { back(); }},
                                content);
    column->addWidget(_appBar);
    _progress = new StepProgressBar(content);
    auto *progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(24, 6, 24, 12);
    progressRow->addWidget(_progress);
    column->addLayout(progressRow);

    _pager = new StepPager(content);
    _accountPage = new AccountDataPage({.emailFocus = _emailFocus, .passwordFocus = _passwordFocus,
                                        .confirmationFocus = _confirmationFocus, .email = _email,
                                        .password = _password, .confirmation = _confirmation,
                                        .fieldWidth = kSignUpFieldWidth});
    // The company page reports its state choice and its logo through callbacks instead of
    // controllers: the state goes into _ufText for the record, and the logo bytes go into _logo,
    // which step 2 requires.
    _companyPage = new CompanyDataPage({.logoFocus = _logoFocus, .cnpjFocus = _cnpjFocus,
                                        .corporateNameFocus = _corporateNameFocus,
                                        .stateRegistrationFocus = _stateRegistrationFocus,
                                        .openingDateFocus = _openingDateFocus, .phoneFocus = _companyPhoneFocus,
                                        .ufFocus = _ufFocus, .lineOfBusinessFocus = _lineOfBusinessFocus,
                                        .cnpj = _cnpj, .corporateName = _corporateName,
                                        .stateRegistration = _stateRegistration, .openingDate = _openingDate,
                                        .phone = _companyPhone, .lineOfBusiness = _lineOfBusiness,
                                        .onUf = [this](const QString &uf) { _ufText->setText(uf); },
                                        .onLogo = [this](const QByteArray &bytes) { _logo = bytes; },
                                        .fieldWidth = kSignUpFieldWidth});
    _addressPage = new CompanyAddressDataPage({.postCodeFocus = _postCodeFocus, .streetFocus = _streetFocus,
                                               .numberFocus = _numberFocus, .districtFocus = _districtFocus,
                                               .complementFocus = _complementFocus, .cityFocus = _cityFocus,
                                               .stateFocus = _stateFocus, .postCode = _postCode, .street = _street,
                                               .number = _number, .district = _district,
                                               .complement = _complement, .city = _city, .state = _state});
    // The document pictures arrive as bytes through callbacks; step 4 requires both to be
    // non-empty.
    _personalPage = new PersonalDataPage({.nameFocus = _nameFocus, .cpfFocus = _cpfFocus,
                                          .phoneFocus = _personalPhoneFocus, .frontFocus = _frontFocus,
                                          .backFocus = _backFocus, .name = _name, .cpf = _cpf,
                                          .phone = _personalPhone,
                                          .onFront = [this](const QByteArray &b) { _documentFront = b; },
                                          .onBack = [this](const QByteArray &b) { _documentBack = b; },
                                          .fieldWidth = kSignUpFieldWidth});
    _termsPage = new TermsPage({.privacyFocus = _privacyFocus, .termsFocus = _termsFocus,
                                .onPrivacy = [this](bool v) { _privacyAccepted = v; },
                                .onTerms = [this](bool v) { _termsAccepted = v; }});
    // This order must match the steps, because step n shows page n - 1 in both advance and back.
    for (QWidget *page : {static_cast<QWidget *>(_accountPage), static_cast<QWidget *>(_companyPage),
                          static_cast<QWidget *>(_addressPage), static_cast<QWidget *>(_personalPage),
                          static_cast<QWidget *>(_termsPage)})
        _pager->addPage(page);
    column->addWidget(_pager, 1);

    _errorLabel = styledLabel(QString(), label_styles::formError, content);
    _errorLabel->setObjectName(QStringLiteral("signUpError"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    // Reserves room for a message of one or two lines under the pager.
    _errorLabel->setMinimumHeight(36);
    column->addWidget(_errorLabel);
    column->addSpacing(4);

    _mainButton = new StandardButton({.label = QStringLiteral("Avançar"), .height = 50, .width = 300, .fontSize = 16,
                                      .onPressed = [this] { advance(); }},
                                     content);
    column->addWidget(_mainButton, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto *divider = new QWidget(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(palette::dividerGrey)));
    auto *dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(24, 0, 24, 0);
    dividerRow->addWidget(divider);
    column->addLayout(dividerRow);
    column->addSpacing(10);
    auto *hasAccount = styledLabel(QStringLiteral("Já possui uma conta?"), label_styles::formAside, content);
    hasAccount->setAlignment(Qt::AlignCenter);
    column->addWidget(hasAccount);
    column->addSpacing(8);
    // Goes to the "/" route, the same place back() leads from the first step.
    _loginButton = new StandardButton({.label = QStringLiteral("Acessar"), .height = 50, .width = 150,
                                       .fillColor = palette::color(palette::warningOrange), .fontSize = 16,
                                       .onPressed = [this] { goTo(QStringLiteral("/")); }},
                                      content);
    column->addWidget(_loginButton, 0, Qt::AlignHCenter);
    _cardStack->addWidget(content);

    auto *loadingPane = new QWidget(_cardStack);
    auto *loadingColumn = new QVBoxLayout(loadingPane);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new LoadingWidget(30, palette::color(palette::primaryBlue), loadingPane), 0,
                             Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    _cardStack->addWidget(loadingPane);

    const QRect logoRect = brand::startPageLogoRect();
    // Repeats the rectangle that paintBackground draws the lettering into, but only as wide as the
    // word actually is in the 45-point logo font; joined with the logo's rectangle, it is handed
    // to the frame.
    const QRect lettering(logoRect.left() + 6, logoRect.bottom() - 4,
                          QFontMetrics(fonts::logoFont(45)).horizontalAdvance(QStringLiteral("DROVANA")), 64);
    _frame = new StartPageFrame(logoRect.united(lettering),
                                [this](QPainter &p, QWidget *canvas) { paintBackground(p, canvas); }, this);
    _frame->setCard(_card);

    // Fills the subtitle, progress, error and button label from the initial state of step 1.
    refresh();
}

SignUpPage::~SignUpPage() = default;

int SignUpPage::pagerPage() const { return _pager->currentPage(); }

// Step 5, and step 6 while the account is being created, both fall to the default and read Termos.
QString SignUpPage::stepTitle() const {
    switch (_step) {
    case 1: return QStringLiteral("Dados de acesso");
    case 2: return QStringLiteral("Dados da empresa");
    case 3: return QStringLiteral("Endereço");
    case 4: return QStringLiteral("Dados pessoais");
    default: return QStringLiteral("Termos");
    }
}

// The one place where state becomes display, so call it after any change to _step, _errorText or
// _loading. The progress bar is capped at 5 because _step becomes 6 during creation, and the
// button reads Criar conta from step 5 on.
void SignUpPage::refresh() {
    _appBar->setSubtitle(stepTitle());
    _progress->setStep(qMin(_step, 5));
    _errorLabel->setText(_errorText);
    StandardButton::Inputs in = _mainButton->inputs();
    in.label = _step >= 5 ? QStringLiteral("Criar conta") : QStringLiteral("Avançar");
    _mainButton->setInputs(in);
    _cardStack->setCurrentIndex(_loading ? 1 : 0);
}

void SignUpPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

void SignUpPage::paintBackground(QPainter &p, QWidget *canvas) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(canvas->rect(), Qt::white);
    // Left half orange and right half white, with the brand art and then the logo word drawn on
    // top.
    p.fillRect(QRect(0, 0, canvas->width() / 2, canvas->height()), palette::color(palette::warningOrange));

    brand::paintStartPageArt(p, canvas);
    const QRect logoRect = brand::startPageLogoRect();
    p.setFont(fonts::logoFont(45));
    p.setPen(Qt::white);
    p.drawText(QRect(logoRect.left() + 6, logoRect.bottom() - 4, 400, 64), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("DROVANA"));
}

// The frame covers the whole page and hosts the card.
void SignUpPage::resizeEvent(QResizeEvent *) { _frame->setGeometry(rect()); }

// A click on the page's own area clears focus from every field before the normal handling.
void SignUpPage::mousePressEvent(QMouseEvent *event) {
    unfocusAll();
    QWidget::mousePressEvent(event);
}

void SignUpPage::unfocusAll() {
    for (FocusHandle *f : std::as_const(_focusNodes)) f->unfocus();
}

// Returns false so that validation can return it directly; the message shows at once, and the
// offending field takes focus when a handle is given.
bool SignUpPage::_showError(FocusHandle *focus, const QString &text) {
    _errorText = text;
    refresh();
    if (focus) focus->requestFocus();
    return false;
}

// Returns true for a step that passes, clearing the message and any field focus.
bool SignUpPage::_hideError() {
    _errorText.clear();
    refresh();
    unfocusAll();
    return true;
}

// Only moves the counter; the caller must also call refresh and move the pager.
void SignUpPage::_changeCurrentStep(bool forward) { _step += forward ? 1 : -1; }

void SignUpPage::_changeLoadingState(bool value) {
    _loading = value;
    refresh();
}

// Checks only the current step's fields, in order, and stops at the first failure, whose field
// takes focus. Any other step, including 6, fails without a message.
bool SignUpPage::_validateFields() {
    switch (_step) {
    case 1:
        if (!core::DocValidator::validateEmail(_email->text()))
            return _showError(_emailFocus, QStringLiteral("E-mail vazio ou inválido"));
        // Example: on step 1, a valid e-mail with the password 1234567 fails here (7 < 8) before
        // the confirmation is compared; a mismatched confirmation also focuses the password field.
        if (_password->text().size() < 8)
            return _showError(_passwordFocus, QStringLiteral("A senha precisa conter pelo menos 08 caracteres"));
        if (_password->text() != _confirmation->text())
            return _showError(_passwordFocus, QStringLiteral("Senha vazia ou diferente da confirmação"));
        return _hideError();
    case 2:
        if (_logo.isEmpty()) return _showError(_logoFocus, QStringLiteral("Insira o Logotipo da empresa"));
        if (!core::DocValidator::validateCnpj(_cnpj->text()))
            return _showError(_cnpjFocus, QStringLiteral("CNPJ vazio ou inválido"));
        if (_corporateName->text().isEmpty())
            return _showError(_corporateNameFocus, QStringLiteral("Informe a Razão Social"));
        if (_stateRegistration->text().isEmpty())
            return _showError(_stateRegistrationFocus, QStringLiteral("Informe a Inscrição Estadual"));
        if (_openingDate->text().isEmpty()) return _showError(_openingDateFocus, QStringLiteral("Data obrigatória"));
        if (_companyPhone->text().isEmpty())
            return _showError(_companyPhoneFocus, QStringLiteral("Informe o telefone da empresa"));
        if (_lineOfBusiness->text().isEmpty())
            return _showError(_lineOfBusinessFocus, QStringLiteral("Informe o segmento que a empresa atua"));
        return _hideError();
    case 3:
        // The complement is the one address field not checked.
        if (_postCode->text().isEmpty()) return _showError(_postCodeFocus, QStringLiteral("CEP inválido"));
        if (_street->text().isEmpty()) return _showError(_streetFocus, QStringLiteral("Preencha o logradouro"));
        if (_number->text().isEmpty()) return _showError(_numberFocus, QStringLiteral("Preencha o Número"));
        if (_district->text().isEmpty()) return _showError(_districtFocus, QStringLiteral("Preencha o Bairro"));
        if (_city->text().isEmpty()) return _showError(_cityFocus, QStringLiteral("Preencha a Cidade"));
        if (_state->text().isEmpty()) return _showError(_stateFocus, QStringLiteral("Preencha o Estado"));
        return _hideError();
    case 4:
        if (_documentFront.isEmpty())
            return _showError(_frontFocus, QStringLiteral("Insira a frente do documento pessoal"));
        if (_documentBack.isEmpty()) return _showError(_backFocus, QStringLiteral("Insira o verso do documento pessoal"));
        if (_name->text().isEmpty())
            return _showError(_nameFocus, QStringLiteral("Informe o nome do responsável pela empresa"));
        if (!core::DocValidator::validateCpf(_cpf->text()))
            return _showError(_cpfFocus, QStringLiteral("CPF vazio ou inválido"));
        if (_personalPhone->text().isEmpty())
            return _showError(_personalPhoneFocus, QStringLiteral("Informe o telefone do responsável"));
        return _hideError();
    case 5:
        if (!_privacyAccepted)
            return _showError(_privacyFocus, QStringLiteral("É necessário concordar com as Políticas de Privacidade"));
        if (!_termsAccepted)
            return _showError(_termsFocus, QStringLiteral("É necessário concordar com os Termos de Uso"));
        return _hideError();
    default:
        return false;
    }
}

// A passing step 2 makes _step 3 and slides to page 2. A passing step 5 makes _step 6 without
// moving the pager, so the terms page stays behind the loading pane while createAccount runs.
QCoro::Task<void> SignUpPage::advance() {
    // A second press while the account is being created changes nothing.
    if (_loading) co_return;
    if (!_validateFields()) co_return;
    _changeCurrentStep(true);
    refresh();
    if (_step < 6) {
        _pager->animateToPage(_step - 1, gPagerDurationMs);
        co_return;
    }
    co_await createAccount();
}

// Goes by the pager's page, not by _step: on page 0 it leaves for the login route, and on any
// later page it moves _step and the pager back by one.
void SignUpPage::back() {
    if (_loading) return;
    const int page = _pager->currentPage();
    if (page < 0) return;
    if (page == 0) {
        goTo(QStringLiteral("/"));
        return;
    }
    _changeCurrentStep(false);
    refresh();
    _pager->animateToPage(page - 1, gPagerDurationMs);
}

// Reads the controllers as they stand, without validating them. The opening date must be in the
// form dd/MM/yyyy: 05/03/2020 becomes midnight of 5 March 2020, and text in any other shape gives
// an invalid date.
core::CompanyModel SignUpPage::assembleCompany() const {
    core::CompanyModel company = core::CompanyModel::create();
    company.id.clear();
    company.cnpj = _cnpj->text();
    company.razaoSocial = _corporateName->text();
    company.inscricaoEstadual = _stateRegistration->text();
    const QDate opened = QDate::fromString(_openingDate->text(), QStringLiteral("dd/MM/yyyy"));
    company.dataAbertura = QDateTime(opened, QTime(0, 0));
    company.telefoneEmpresa = _companyPhone->text();
    company.estado = _ufText->text();
    company.ramoEmpresa = _lineOfBusiness->text();

    core::AddressModel address = core::AddressModel::create();
    address.cep = _postCode->text();
    address.logradouro = _street->text();
    // toInt yields 0 for text that is not a whole number, so 12A becomes 0.
    address.numero = _number->text().toInt();
    address.complemento = _complement->text();
    address.bairro = _district->text();
    address.cidade = _city->text();
    address.uf = _state->text();
    address.ibge = std::nullopt;
    address.latitude = 0;
    address.longitude = 0;
    company.endereco = address;

    core::UserModel user = core::UserModel::create();
    user.id.clear();
    user.email = _email->text();
    user.nome = _name->text();
    user.telefone = _personalPhone->text();
    user.cpf = _cpf->text();
    user.cnpjEmpresa = _cnpj->text();
    // The person from step 4 becomes the responsible user, marked as administrador and carrying
    // the step 1 e-mail and password and both document pictures.
    user.administrador = true;
    user.password = _password->text();
    user.imagemPerfil = QByteArray();
    user.documentoFrente = _documentFront;
    user.documentoVerso = _documentBack;
    company.responsavel = user;

    company.politicasDePrivacidade = _privacyAccepted;
    company.termosDeUso = _termsAccepted;
    company.logoEmpresa = _logo;
    company.protocolosFretes.clear();

    // The record starts with emAnalise set and stamped with the current time.
    core::CadastralStatusModel status = core::CadastralStatusModel::create();
    status.emAnalise.situacao = true;
    status.emAnalise.modificadoEm = QDateTime::currentDateTime();
    status.emAnalise.modificadoPor = core::AdminUserModel::create();
    status.emAnalise.observacao.clear();
    status.emAnalise.documentosRejeitados.clear();
    company.situacaoCadastral = status;
    return company;
}

// On an exception, guardedAction shows kFailedCreation through showFailure, which moves _step back
// from 6 to 5 and ends loading, so the terms step and Criar conta are offered again.
QCoro::Task<void> SignUpPage::createAccount() {
    return app::guardedAction(
        this,
        {.name = "creating the account",
         .describe = [](const std::exception &) { return kFailedCreation; },
         .showFailure = [this](const QString &text) {
             _errorText = text;
             _changeCurrentStep(false);
             _changeLoadingState(false);
         }},
        [this, controller = _controller](app::ActionRun &run) -> QCoro::Task<void> {
            // While loading, the card shows the spinner, and advance and back ignore presses.
            _changeLoadingState(true);
            // The three pictures are compressed again before the record is assembled, and every
            // await goes through run.
            _documentFront = co_await run(core::ImageParser::compressImage(_documentFront));
            _documentBack = co_await run(core::ImageParser::compressImage(_documentBack));
            _logo = co_await run(core::ImageParser::compressImage(_logo));
            const core::CompanyModel company = assembleCompany();
            const platform::Result<bool> result = co_await run(controller->createAccount(company));
            // Only an ok result that holds true counts as success.
            if (result.ok() && result.value()) {
                goTo(QStringLiteral("/home/"));
                _changeLoadingState(false);
                co_return;
            }
            if (!result.ok() && result.error() == SignUpRepository::createdButNotSignedInText()) {
                // A retry here would fail on the e-mail already in use: the account
                // exists, it only has to be entered.
                const QPointer<QWidget> window(run.window());
                goTo(QStringLiteral("/"));
                if (window) design::CustomToast(window).successToast(SignUpRepository::createdButNotSignedInText());
                co_return;
            }
            // Any other outcome shows the result's error text and returns to step 5 with the form
            // visible again.
            _errorText = result.error();
            _changeCurrentStep(false);
            _changeLoadingState(false);
        });
}

// Nothing happens when there is no current router.
void SignUpPage::goTo(const QString &path) {
    if (auto *router = platform::router::Router::current()) router->navigate(path);
}
