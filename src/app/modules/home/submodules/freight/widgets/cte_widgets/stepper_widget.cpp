/*
 * Runs the CT-e dialog as a stack that shows a spinner until the freight's driver and any CT-e
 * already issued for the freight are read, and then a three-step VerticalStepper. Only the current
 * step shows its single action button, and that button is rebuilt on each refresh. Step one
 * registers the driver's certificate through a CertificateManager, which exists only once the
 * driver has loaded. Step two collects city codes, a CFOP and the NF-e key, takes a sending
 * number, sends the archive and reports the outcome. Step three hands the key back to the opener
 * and opens its printable copy. The steps share _driver, _cteKey, _sending and _cfop.
 * FreightController's loading flag swaps the step buttons for a spinner.
 */
#include "app/modules/home/submodules/freight/widgets/cte_widgets/stepper_widget.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "core/cte/cte_archive.h"
#include "core/cte/fiscal_reply.h"
#include "core/cte/fiscal_sending.h"
#include "core/cte/fiscal_text.h"
#include "core/cte/issued_documents.h"
#include "core/cte/rest_client.h"
#include "core/database/references.h"
#include "design_system/look/fonts.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "platform/http/redaction.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <stdexcept>

using namespace fiscal_dialogs;

namespace {

const design::Glyph kSendIcon = design::glyphs::send;
const design::Glyph kCteDownloadIcon{design::GlyphFont::Material, 0xF090}; // download
const design::Glyph kUploadIcon{design::GlyphFont::Material, 0xF09B};   // upload

// Word wrap lets long Portuguese titles fit the fixed-width dialogs below.
QLabel *titleLabel(const QString &text, QWidget *parent) {
    auto *label = design::styledLabel(text, design::label_styles::fieldTitle, parent);
    label->setWordWrap(true);
    return label;
}

// When busy, the button that was already built is deleted and a spinner parented to parent
// replaces it. Callers must use the returned widget, never the one they passed in.
QWidget *busyOr(bool busy, QWidget *button, QWidget *parent) {
    if (!busy) return button;
    delete button;
    return busySpinner(parent);
}

} // namespace

// --- InvoiceNumber ---------------------------------------------------------

QCoro::Task<std::optional<QString>> InvoiceNumber::getInvoiceNumber(QWidget *context) {
    // The content has a fixed width of 380, and frame->adjustSize() below sizes the frame to it.
    auto *inside = new QWidget;
    inside->setFixedWidth(380);
    auto *layout = new QVBoxLayout(inside);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(titleLabel(QStringLiteral("Informe o número da nota fiscal"), inside));
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(4);
    QLineEdit *field = labelledField(QStringLiteral("Chave de acesso da NF-e"), fieldColumn, inside);
    field->setObjectName(QStringLiteral("invoiceNumberField"));
    field->setInputMethodHints(Qt::ImhPreferNumbers);
    layout->addLayout(fieldColumn);
    // The result sits behind a shared pointer so the OK lambda can write it and the coroutine can
    // read it after the layer closes. Dismissing the layer without OK leaves it nullopt.
    auto key = std::make_shared<std::optional<QString>>();
    auto *frame = dialogFrame(inside, nullptr);
    frame->setObjectName(QStringLiteral("invoiceNumberDialog"));
    auto *ok = new design::StandardButton({.label = QStringLiteral("OK"), .height = 40, .width = 120,
                                           .onPressed = [frame, field, key] {
                                               const QString typed = field->text();
                                               // An entry that is refused keeps the dialog open
                                               // with a message. Only an accepted key is stored and
                                               // closes the layer.
                                               if (const auto refusal = refusalFor(typed)) {
                                                   showMessage(frame, {.text = *refusal});
                                                   return;
                                               }
                                               *key = typed;
                                               // Closing the layer that holds the frame ends the
                                               // untilClosed wait below.
                                               design::LayerHandle::containing(frame).close();
                                           }},
                                          inside);
    ok->setObjectName(QStringLiteral("invoiceNumberOk"));
    layout->addWidget(ok, 0, Qt::AlignRight);
    frame->adjustSize();
    WatchedLayer layer = openWatched(context, frame, true);
    // Resumes only when the layer closes, whether by OK or by a dismissal.
    co_await untilClosed(layer.watch);
    co_return *key;
}

// The length is tested before isValidAccessKey. A 43-character entry gets the length message,
// while a 44-character entry that fails the key check gets the second message.
std::optional<QString> InvoiceNumber::refusalFor(const QString &typed) {
    if (typed.size() != keyLength) return QStringLiteral("O número da nota fiscal deve ter 44 caracteres.");
    if (!core::fiscal::isValidAccessKey(typed))
        return QStringLiteral("A chave da nota fiscal deve ter 44 dígitos, sem espaços, e o último deve conferir com os "
                              "demais. Confira a chave impressa na nota.");
    return std::nullopt;
}

// --- StepperWidget ---------------------------------------------------------

StepperWidget::StepperWidget(Inputs inputs, Dependencies deps, QWidget *parent)
    : QWidget(parent), _in(std::move(inputs)), _deps(std::move(deps)) {
    setObjectName(QStringLiteral("cteStepperWidget"));
    _stack = new QStackedLayout(this);
    // StackOne shows only one page at a time. refresh picks between the spinner page and the
    // frame.
    _stack->setStackingMode(QStackedLayout::StackOne);

    _spinnerPage = new QWidget(this);
    _spinnerPage->setAttribute(Qt::WA_TranslucentBackground);
    auto *spinnerLayout = new QVBoxLayout(_spinnerPage);
    auto *spinner = new design::LoadingWidget(40, Qt::white, _spinnerPage);
    spinner->setObjectName(QStringLiteral("cteLoadingSpinner"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);

    // The three steps, in order: certificate, sending and download. stepContent switches on these
    // indexes.
    _stepper = new VerticalStepper({{QStringLiteral("Enviar Certificado Digital e a senha."), documentScannerIcon()},
                                    {QStringLiteral("Enviar CT-e."), kSendIcon},
                                    {QStringLiteral("Download CT-e"), kCteDownloadIcon}});
    _framePage = dialogFrame(_stepper, this);
    _framePage->setObjectName(QStringLiteral("cteDialogFrame"));
    _stack->addWidget(_spinnerPage);
    _stack->addWidget(_framePage);
    // The stepper only emits presses. next and back do the clamping, and each step change rebuilds
    // the content through refresh.
    connect(_stepper, &VerticalStepper::nextPressed, this, &StepperWidget::next);
    connect(_stepper, &VerticalStepper::backPressed, this, &StepperWidget::back);
    connect(_stepper, &VerticalStepper::currentStepChanged, this, &StepperWidget::refresh);

    // Without a freight controller the buttons never switch to a spinner, because stepContent then
    // reads busy as false.
    if (_deps.freights) connect(_deps.freights.get(), &FreightController::loadingChanged, this, &StepperWidget::refresh);
    // _loadingDriver starts true, so this first refresh shows the spinner page. load then runs
    // until its first suspension, and its task is not kept; it guards itself with a QPointer.
    refresh();
    load();
}

StepperWidget::~StepperWidget() = default;

design::LayerHandle StepperWidget::open(QWidget *context, Inputs inputs, Dependencies deps, std::function<void()> onClosed) {
    // The dialog is created with no parent and handed to the context's OverlayHost. It is
    // dismissible, and onClosed goes to the host.
    auto *dialog = new StepperWidget(std::move(inputs), std::move(deps));
    return design::OverlayHost::of(context)->open(dialog, {.dismissible = true, .onClosed = std::move(onClosed)});
}

int StepperWidget::currentStep() const { return _stepper->currentStep(); }

void StepperWidget::next() {
    // Stays on the last step: with three steps, a press on step 2 does nothing.
    if (_stepper->currentStep() < _stepper->stepCount() - 1) _stepper->setCurrentStep(_stepper->currentStep() + 1);
}

void StepperWidget::back() {
    // Stays on step 0 instead of going below it.
    if (_stepper->currentStep() > 0) _stepper->setCurrentStep(_stepper->currentStep() - 1);
}

// The freight's own driver and what was already issued for the freight, into
// this dialog's state: the workspace (its loading flag, its current driver and
// the section under the dialog) is left alone.
QCoro::Task<void> StepperWidget::load() {
    // The QPointer becomes null if the dialog is destroyed while this coroutine is suspended. Each
    // resumption checks it before touching members.
    QPointer<StepperWidget> self(this);
    // Copies are made before the first co_await so the reads below never go through a destroyed
    // this.
    const Dependencies deps = _deps;
    const QString driverId = _in.driverId;
    const QString freightId = _in.freight.id;
    std::optional<core::DriverModel> driver;
    try {
        // A failed driver read is only logged. The driver stays nullopt and the issued-key read
        // still runs, with an empty CNPJ.
        driver = co_await loadFreightDriver(deps, driverId);
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("CT-e: the driver could not be loaded:"), e);
    }
    // A dialog closed meanwhile reads nothing more.
    if (!self) co_return;
    std::optional<core::fiscal::IssuedDocument> issued;
    std::optional<core::fiscal::SendingNumber> pending;
    try {
        using core::fiscal::DocumentKind;
        // With no driver, an empty string is passed as the driver's CNPJ digits.
        const QString driverCnpj = driver ? core::fiscal::cnpjDigits(driver->cnpj) : QString();
        // Named first: temporaries inside a co_await expression are not safe with every compiler.
        const FiredartRefs refs = refsOf(deps);
        const core::fiscal::ServiceCheck confirm = core::fiscal::serviceConfirms(DocumentKind::Cte);
        // Handed to findIssued; it returns false once the dialog has been destroyed.
        const std::function<bool()> wanted = [self] { return !self.isNull(); };
        issued = co_await core::fiscal::findIssued(refs, DocumentKind::Cte, freightId, driverCnpj, confirm, wanted);
        if (!self) co_return;
        // The pending sending number is read from the freight's stored documents, separately from
        // the issued key.
        const core::fiscal::FreightDocuments kept = co_await core::fiscal::readFreightDocuments(refs, DocumentKind::Cte, freightId);
        pending = kept.pending;
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("CT-e: the issued key could not be read:"), e);
    }
    if (!self) co_return;
    // Loading is cleared only after both reads, so the spinner page stays up until then, even when
    // a read failed.
    _loadingDriver = false;
    _driver = driver;
    // Loaded values only fill empty slots, so a key or number already held by the dialog is kept.
    if (issued && !_cteKey) {
        _cteKey = issued->accessKey;
        _cteEmitter = issued->emitterCnpj;
    }
    if (pending && !_cteNumber) _cteNumber = int(pending->number);
    if (_driver) {
        const core::DriverModel loaded = *_driver;
        // The manager captures a copy of the loaded driver. Without a driver none is made, and the
        // certificate step then shows kDriverNotLoaded.
        _certificateManager = std::make_unique<core::CertificateManager>([loaded] { return loaded; }, [] { return pickPfx(); });
    }
    refresh();
    if (!_driver) showMessage(this, {.text = kDriverNotLoaded, .withOk = true});
}

QWidget *StepperWidget::stepContent(int step) {
    // Busy reflects the freight controller's loading flag at the moment the content is built.
    // refresh rebuilds it whenever that flag changes.
    const bool busy = _deps.freights && _deps.freights->isLoading();
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *content = nullptr;
    switch (step) {
    // The certificate button is never replaced by a spinner. Its own dialog carries a busy-aware
    // button instead.
    case 0:
        content = new design::StandardButton(
            {.label = QStringLiteral("Selecionar Certificado"), .width = 220, .onPressed = [this] { openCertificateDialog(); }},
            holder);
        content->setObjectName(QStringLiteral("selectCertificateButton"));
        break;
    case 1:
        content = new design::StandardButton({.label = QStringLiteral("Enviar CT-e"), .onPressed = [this] { sendCte(); }},
                                             holder);
        content->setObjectName(QStringLiteral("sendCteButton"));
        // When the freights are loading, the send button is swapped for a spinner, so a second
        // send cannot start while one is running.
        content = busyOr(busy, content, holder);
        break;
    // Every step index other than 0 and 1 gets the download button.
    default:
        content = new design::StandardButton({.label = QStringLiteral("Download aqui"), .onPressed = [this] { download(); }},
                                             holder);
        content->setObjectName(QStringLiteral("downloadCteButton"));
        content = busyOr(busy, content, holder);
        break;
    }
    layout->addWidget(content, 0, Qt::AlignLeft);
    return holder;
}

void StepperWidget::refresh() {
    // The spinner page stays in front while the driver loads. After that the frame with the
    // stepper stays in front.
    _stack->setCurrentWidget(_loadingDriver ? _spinnerPage : _framePage);
    // Only the current step's content is rebuilt. Other steps keep whatever they were last given.
    _stepper->setContent(_stepper->currentStep(), stepContent(_stepper->currentStep()));
    updateGeometry();
}

// --- certificate ------------------------------------------------------------

void StepperWidget::openCertificateDialog() {
    auto *inside = new QWidget;
    inside->setFixedWidth(380);
    auto *layout = new QVBoxLayout(inside);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(4);
    QLineEdit *password = labelledField(QStringLiteral("Senha do Certificado"), fieldColumn, inside);
    password->setObjectName(QStringLiteral("certificatePasswordField"));
    password->setEchoMode(QLineEdit::Password);
    layout->addLayout(fieldColumn);
    // The field starts with the password the manager already holds, so reopening the dialog shows
    // what was typed before.
    if (_certificateManager) password->setText(_certificateManager->password());
    QPointer<StepperWidget> self(this);
    // Each edit goes straight into the manager. With no manager, or once the stepper is gone,
    // edits go nowhere.
    connect(password, &QLineEdit::textChanged, inside, [self](const QString &text) {
        if (self && self->_certificateManager) self->_certificateManager->setPassword(text);
    });

    auto *pickRow = new QHBoxLayout;
    auto *pickText = new design::TextLabel(QStringLiteral("Selecionar certificado formato PFX."), inside);
    pickText->setFont(design::fonts::font(14));
    pickText->setStyleSheet(QStringLiteral("color: #131313;"));
    pickRow->addWidget(pickText);
    auto *pathLine = new design::TextLabel(inside);
    auto *upload = new design::SimpleIconButton(
        {.iconSize = 26, .icon = kUploadIcon, .onTap = [self] {
             if (!self || !self->_certificateManager) return;
             self->_certificateManager->pickCertificate();
         }},
        inside);
    upload->setObjectName(QStringLiteral("pickCertificateButton"));
    pickRow->addWidget(upload);
    pickRow->addStretch();
    layout->addLayout(pickRow);

    // The path chosen when the dialog was built.
    pathLine->setObjectName(QStringLiteral("certificatePathLine"));
    pathLine->setFont(design::fonts::font(12));
    pathLine->setStyleSheet(QStringLiteral("color: #7F7F81;"));
    pathLine->setWordWrap(true);
    // With no manager, or no file chosen, the line is left empty.
    pathLine->setText(_certificateManager ? _certificateManager->certificateFile().value_or(QString()) : QString());
    layout->addWidget(pathLine);

    auto *frame = dialogFrame(inside, nullptr);
    frame->setObjectName(QStringLiteral("certificateDialog"));
    QPointer<QWidget> framePtr(frame);
    layout->addSpacing(6);
    // The button is bound to the freight controller through busyAction. Its press sends through
    // the stepper only while the stepper still exists.
    layout->addWidget(busyAction(inside, _deps.freights,
                                 {.label = QStringLiteral("Enviar dados"), .onPressed = [self, framePtr] {
                                      if (self) self->sendCertificate(framePtr);
                                  }},
                                 QStringLiteral("sendCertificateButton")));
    frame->adjustSize();
    // Kept as a QPointer, so it turns null once the overlay destroys the frame.
    _certificateDialog = frame;
    design::OverlayHost::of(this)->open(frame, {.dismissible = true});
}

QCoro::Task<void> StepperWidget::sendCertificate(QPointer<QWidget> dialog) {
    // Messages go over the certificate dialog while it is still open, and over the stepper
    // otherwise.
    QWidget *over = dialog ? dialog.data() : static_cast<QWidget *>(this);
    return app::guardedAction(
        this, fiscalAction("registering the certificate", this, QStringLiteral("Não foi possível enviar o certificado: "), over),
        [this, overPtr = QPointer<QWidget>(over), freights = _deps.freights](app::ActionRun &run) -> QCoro::Task<void> {
            // Runs inside guardedAction. Failures from the awaited run are reported with the
            // prefix given to fiscalAction, shown over the same widget.
            if (!_certificateManager) {
                showMessage(overPtr ? overPtr.data() : this, {.text = kDriverNotLoaded, .withOk = true});
                co_return;
            }
            // Each callback checks overPtr, so outcomes that arrive after the dialog has closed
            // are not shown.
            const auto withOk = [overPtr](const QString &text) {
                if (overPtr) showMessage(overPtr, {.text = text, .withOk = true});
            };
            // A successful send shows a message with no OK button, while duplicates and refusals
            // need OK.
            core::CertificateManager::Context context{
                .showSent = [overPtr] { if (overPtr) showMessage(overPtr, {.text = QStringLiteral("Certificado enviado")}); },
                .showDuplicate = withOk,
                .showRefusal = withOk};
            // busy stays alive until the registration's await has finished.
            FreightsBusy busy(freights);
            co_await run(_certificateManager->getDriverDataToApi(context));
        });
}

// --- sending ------------------------------------------------------------------

// The freight's pending number when its last sending may have gone through,
// a new one otherwise.
QCoro::Task<core::fiscal::SendingNumber> StepperWidget::_incrementNct() {
    // Reads _driver without a check. sendCte returns before this point when no driver is loaded.
    const FiredartRefs refs = refsOf(_deps);
    return core::fiscal::numberForSending(refs, core::fiscal::DocumentKind::Cte, _in.freight.id,
                                          core::fiscal::cnpjDigits(_driver->cnpj));
}

namespace {

// The four city codes, pickup, delivery, driver and company.
QCoro::Task<core::CteArchive::CityCodes> cteCityCodes(core::FreightModel freight, QString driverCep, QString companyCep) {
    using core::CertificateManager;
    // Parameters are taken by value so they live in the coroutine frame across each suspension.
    core::CteArchive::CityCodes codes;
    // The four lookups run one after another, in the order pickup, delivery, driver, company. The
    // second argument names the address for the lookup.
    codes.pickup = co_await CertificateManager::cityCodeFor(freight.enderecoPartida.cep, QStringLiteral("de partida"));
    codes.delivery = co_await CertificateManager::cityCodeFor(freight.enderecoDestino.cep, QStringLiteral("de destino"));
    codes.driver = co_await CertificateManager::cityCodeFor(driverCep, QStringLiteral("do motorista"));
    codes.company = co_await CertificateManager::cityCodeFor(companyCep, QStringLiteral("da empresa"));
    co_return codes;
}

} // namespace

QCoro::Task<void> StepperWidget::_getCfopNumber() {
    auto *inside = new QWidget;
    inside->setFixedWidth(440);
    auto *layout = new QVBoxLayout(inside);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(titleLabel(QStringLiteral("Selecionar CFOP"), inside));
    auto *choice = new QComboBox(inside);
    choice->setObjectName(QStringLiteral("cfopDropDown"));
    choice->setFont(design::fonts::font(13));
    choice->setFixedHeight(44);
    choice->setStyleSheet(QStringLiteral("QComboBox { border: 1px solid #C7C7CC; border-radius: 10px; padding: 0 12px;"
                                         " background: white; color: #131313; }"
                                         "QComboBox:focus { border: 2px solid #263A96; }"
                                         "QComboBox QAbstractItemView { background: white; color: #131313;"
                                         " selection-background-color: #263A96; selection-color: white; }"));
    // Each item shows its label and carries its code as item data. _customTextDropDown returns the
    // label unchanged.
    for (const auto &[code, label] : core::CteArchive::cfopOptions()) choice->addItem(_customTextDropDown(label), code);
    // The current _cfop is preselected. If that code is not among the options, findData gives -1
    // and the box starts with no selection.
    choice->setCurrentIndex(choice->findData(_cfop));
    QPointer<StepperWidget> self(this);
    // Only a choice the user makes writes _cfop, and it does so at once. A dismissal after
    // choosing still keeps the new code.
    connect(choice, &QComboBox::activated, inside, [self, choice](int index) {
        if (self && index >= 0) self->changeDropdownValue(choice->itemData(index).toString());
    });
    auto *frame = dialogFrame(inside, nullptr);
    frame->setObjectName(QStringLiteral("cfopDialog"));
    auto *ok = new design::StandardButton(
        {.label = QStringLiteral("OK"), .height = 40, .width = 120,
         .onPressed = [frame] { design::LayerHandle::containing(frame).close(); }},
        inside);
    ok->setObjectName(QStringLiteral("cfopOk"));
    layout->addWidget(choice);
    layout->addWidget(ok, 0, Qt::AlignRight);
    frame->adjustSize();
    WatchedLayer layer = openWatched(this, frame, true);
    // Nothing is returned: sendCte reads the choice from _cfop afterwards.
    co_await untilClosed(layer.watch);
}

// The driver, the city codes, the CFOP and a valid NF-e key come first; only
// then is a number taken, so a sending stopped on the way uses none.
QCoro::Task<void> StepperWidget::sendCte() {
    // The steps run under guardedAction. A failure awaited through run ends the sending with a
    // message built from the current failure prefix.
    return app::guardedAction(
        this, fiscalAction("sending the CT-e", this, {}),
        [this, freights = _deps.freights](app::ActionRun &run) -> QCoro::Task<void> {
            if (!_driver) {
                showMessage(this, {.text = kDriverNotLoaded, .withOk = true});
                co_return;
            }
            {
                // A postal code that cannot be looked up stops the sending here.
                FreightsBusy busy(freights);
                const core::CteArchive::CityCodes codes =
                    co_await run(cteCityCodes(_in.freight, _driver->endereco.cep, _in.company.endereco.cep));
                // Stored for _sendCteArchive, which reads _cityCodes with value().
                _cityCodes = codes;
            }
            co_await run(_getCfopNumber());
            const std::optional<QString> key = co_await run(_invoiceNumber.getInvoiceNumber(this));
            // A dismissed key dialog ends the sending before any number is taken.
            if (!key || key->isEmpty()) co_return;
            _nfeKey = *key;
            FreightsBusy busy(freights);
            // The prefix is switched per phase, so a failure message tells whether numbering or
            // sending went wrong.
            run.setFailurePrefix(QStringLiteral("Não foi possível gerar o número do CT-e: "));
            const core::fiscal::SendingNumber number = co_await run(_incrementNct());
            // _sending stays set until showOutcome sees an authorised or refused outcome. An
            // unknown outcome leaves it set.
            _sending = number;
            _cteNumber = int(number.number);
            run.setFailurePrefix(QStringLiteral("Não foi possível enviar o CT-e: "));
            const QString emitter = core::fiscal::cnpjDigits(_driver->cnpj);
            // _sendCteArchive reads _sending, _cityCodes, _cfop and _driver. All of them are set
            // above.
            const core::fiscal::SendingOutcome outcome = co_await run(_sendCteArchive(*key));
            qDebug().noquote() << outcome.reply;
            showOutcome(outcome, number, emitter);
        });
}

// Sends the CT-e under the number taken; what it reads of the dialog is read
// before the sending, nothing after.
QCoro::Task<core::fiscal::SendingOutcome> StepperWidget::_sendCteArchive(QString key) {
    const core::FreightModel freight = _in.freight;
    // When the two addresses are in different states, the first character of the CFOP becomes 6,
    // so 5000 becomes 6000. The change is written back to _cfop.
    if (freight.enderecoPartida.uf != freight.enderecoDestino.uf && !_cfop.isEmpty())
        _cfop = QStringLiteral("6") + _cfop.mid(1);
    const core::DriverModel driver = *_driver;
    // The archive is built from copies, with the current UTC time as its moment.
    const core::CteArchive archive(core::CteArchive::valuesFrom(freight, _in.company, driver, _cityCodes.value(), _cfop,
                                                                int(_sending->number), key, QDateTime::currentDateTimeUtc()));
    qDebug().noquote() << archive.tx2;
    const QString tx2 = archive.tx2;
    const QString emitter = core::fiscal::cnpjDigits(driver.cnpj);
    // Named first: temporaries inside a co_await expression are not safe with every compiler.
    const FiredartRefs refs = refsOf(_deps);
    const core::fiscal::SendingNumber number = _sending.value();
    // The send lambda captures only the emitter and tx2 copies, never this.
    const std::function<QCoro::Task<QString>()> sendIt = [emitter, tx2] { return core::RestClient().sendCte(emitter, tx2); };
    // sendNumbered is given the reserved number, the freight id and the send lambda, and its
    // outcome is returned to sendCte.
    co_return co_await core::fiscal::sendNumbered(refs, core::fiscal::DocumentKind::Cte, freight.id, number, sendIt);
}

void StepperWidget::showOutcome(const core::fiscal::SendingOutcome &outcome, const core::fiscal::SendingNumber &number,
                                const QString &emitter) {
    using Kind = core::fiscal::SendingOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Authorised: {
        // Only an authorised outcome replaces the key: a later rejection keeps the issued one.
        _cteKey = outcome.accessKey;
        _cteEmitter = emitter;
        _sending.reset();
        const QString cteKey = outcome.accessKey;
        // onCteKey and the key are copied into the OK lambda, which runs after the message is
        // acknowledged.
        auto onCteKey = _in.onCteKey;
        // When the outcome reports an earlier sending, a message naming the number and key is
        // built instead of showing the raw reply.
        const QString said = outcome.earlierSending
                                 ? QStringLiteral("O CT-e nº %1 já havia sido autorizado no envio anterior, com a chave %2.")
                                       .arg(number.number)
                                       .arg(cteKey)
                                 : outcome.reply;
        showMessage(this, {.text = said + QStringLiteral("\nCT-e disponível para download."), .boldCentred = true,
                           .withOk = true, .onOk = [onCteKey, cteKey] {
                               if (onCteKey) onCteKey(cteKey);
                           }});
        break;
    }
    case Kind::Refused:
        // A refusal frees the number from _sending. A reply containing Rejeicao gets an extra hint
        // about the data sent in the first step.
        _sending.reset();
        if (outcome.reply.contains(QStringLiteral("Rejeicao"))) {
            showMessage(this, {.text = QStringLiteral("erro: ") + outcome.reply +
                                       QStringLiteral(",\ncaso seja erro de dados não cadastrados, confira no primeiro "
                                                      "campo se enviou corretamente os dados."),
                               .withOk = true});
        } else {
            showMessage(this, {.text = QStringLiteral("Não foi possível enviar o CT-e: ") + outcome.reply, .withOk = true});
        }
        break;
    // _sending is kept, and mayHaveBeenIssuedText gets the number that went out.
    case Kind::Unknown:
        showMessage(this, {.text = mayHaveBeenIssuedText(QStringLiteral("CT-e"), false, number.number, outcome),
                           .withOk = true});
        break;
    }
}

// --- download -------------------------------------------------------------------

// Hands the issued key over again; never an empty one, which would wipe the
// key the opener holds.
QCoro::Task<void> StepperWidget::sendDataToMdfeArchive() {
    const QString key = _cteKey.value_or(QString());
    if (_in.onCteKey && !key.isEmpty()) _in.onCteKey(key);
    qDebug().noquote() << key;
    co_return;
}

QCoro::Task<QString> StepperWidget::_catchCtePdfDownload() {
    // Throws when no key is held. An empty key gives an empty link without any request.
    if (!_cteKey) throw std::runtime_error("nenhum CT-e foi emitido para este frete.");
    if (_cteKey->isEmpty()) co_return QString();
    qDebug().noquote() << *_cteKey;
    // The emitter the CT-e went out with, or the freight's driver for a key stored without one.
    QString emitter = _cteEmitter;
    // Example: a key loaded with an emitter keeps that emitter, while one stored without an
    // emitter falls back to the loaded driver's CNPJ digits. With neither, the emitter stays
    // empty.
    if (emitter.isEmpty() && _driver) emitter = core::fiscal::cnpjDigits(_driver->cnpj);
    const QString link = co_await core::RestClient().downloadCteNFe(emitter, *_cteKey);
    // The link is logged only in redacted form.
    qDebug().noquote() << platform::redactUrl(link);
    co_return link;
}

// The issued key handed over again, then its printable copy's address.
QCoro::Task<QString> StepperWidget::printableLink() {
    co_await sendDataToMdfeArchive();
    co_return co_await _catchCtePdfDownload();
}

void StepperWidget::_getDownloadPdf() {
    openPrintLink(_printLink);
}

QCoro::Task<void> StepperWidget::download() {
    QPointer<StepperWidget> self(this);
    // Named first: temporaries inside a co_await expression are not safe with every compiler.
    PrintableDownload steps{.document = QStringLiteral("CT-e"),
                            .action = "downloading the CT-e",
                            .link = [this] { return printableLink(); },
                            .open = [self](const QString &link) {
                                self->_printLink = link;
                                self->_getDownloadPdf();
                            }};
    QCoro::Task<void> running = downloadPrintable(this, _deps.freights, std::move(steps));
    co_await running;
}
