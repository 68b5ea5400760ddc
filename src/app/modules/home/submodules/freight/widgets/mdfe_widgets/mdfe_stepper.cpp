/*
 * A two-step dialog for a freight's MDF-e. Step 0 opens an insurer form whose "Enviar" sends the
 * manifest. Step 1 downloads the printable copy. The constructor builds the stepper and starts
 * load(), which fills _driver and any issued keys and then clears _loading. send() needs that
 * driver: it checks the tables, takes a number kept in _sending, sends, and lets showOutcome set
 * _mdfeKey. download() reads _mdfeKey and _mdfeEmitter. refresh() rebuilds the current step
 * whenever loading, the step or the freights' busy state changes, so the content always follows
 * these fields.
 */
#include "app/modules/home/submodules/freight/widgets/mdfe_widgets/mdfe_stepper.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "core/cte/certificate_manager.h"
#include "core/cte/fiscal_reply.h"
#include "core/cte/fiscal_sending.h"
#include "core/cte/issued_documents.h"
#include "core/cte/fiscal_text.h"
#include "core/database/references.h"
#include "core/mdfe/rest_mdfe.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "platform/http/redaction.h"

#include <QDateTime>
#include <QDebug>
#include <QLineEdit>
#include <QVBoxLayout>
#include <stdexcept>

using namespace fiscal_dialogs;

namespace {

const design::Glyph kMdfeDownloadIcon{design::GlyphFont::Material, 0xF090};

// Adds one labelled line edit to the insurer form and leaves 6 px below it. A numeric field only
// hints the input method toward digits; it still accepts any text.
QLineEdit *insurerField(const QString &label, const QString &objectName, bool numeric, QVBoxLayout *into,
                        QWidget *parent) {
    QLineEdit *edit = labelledField(label, into, parent);
    edit->setObjectName(objectName);
    if (numeric) edit->setInputMethodHints(Qt::ImhPreferNumbers);
    into->addSpacing(6);
    return edit;
}

// Wraps a server reply for the error dialog. For example, reply "X" becomes "erro: X," followed by
// a new line and the advice to check the first field.
QString errorDialogText(const QString &reply) {
    return QStringLiteral("erro: ") + reply +
           QStringLiteral(",\ncaso seja erro de dados não cadastrados, confira no primeiro campo se enviou corretamente "
                          "os dados.");
}

} // namespace

// refresh() runs before load() so the step shows the spinner while _loading is still true. load()
// is not awaited here; it refreshes the content itself when it ends.
MdfeStepper::MdfeStepper(Inputs inputs, Dependencies deps, QWidget *parent)
    : QWidget(parent), _in(std::move(inputs)), _deps(std::move(deps)) {
    setObjectName(QStringLiteral("mdfeStepper"));
    _stepper = new VerticalStepper({{QStringLiteral("Envio da MDF-e"), documentScannerIcon()},
                                    {QStringLiteral("Download MDF-e"), kMdfeDownloadIcon}});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *frame = dialogFrame(_stepper, this);
    frame->setObjectName(QStringLiteral("mdfeDialogFrame"));
    layout->addWidget(frame);
    connect(_stepper, &VerticalStepper::nextPressed, this, &MdfeStepper::next);
    connect(_stepper, &VerticalStepper::backPressed, this, &MdfeStepper::back);
    connect(_stepper, &VerticalStepper::currentStepChanged, this, &MdfeStepper::refresh);
    // The freights' busy state decides whether step 1 shows a spinner or the download button, so
    // every change of it rebuilds the content.
    if (_deps.freights) connect(_deps.freights.get(), &FreightController::loadingChanged, this, &MdfeStepper::refresh);
    refresh();
    load();
}

// The freight's own driver, and the freight's issued CT-e and MDF-e when the
// opener has no key: closing the details dialog loses neither.
QCoro::Task<void> MdfeStepper::load() {
    // The guard turns null if the dialog is destroyed during a wait. The dependencies and id are
    // copied so the reads below need nothing of the widget.
    QPointer<MdfeStepper> self(this);
    const Dependencies deps = _deps;
    const QString freightId = _in.freight.id;
    std::optional<core::DriverModel> driver;
    // A failed read is logged and leaves the driver empty. The end of load then tells the user.
    try {
        driver = co_await loadFreightDriver(deps, _in.freight.idMotoristaResponsavel);
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("MDF-e: the driver could not be loaded:"), e);
    }
    // A dialog closed meanwhile reads nothing more.
    if (!self) co_return;
    std::optional<core::fiscal::IssuedDocument> cte, mdfe;
    try {
        using core::fiscal::DocumentKind;
        // With no driver the CNPJ is empty, and the issued documents are still looked up with it.
        const QString driverCnpj = driver ? core::fiscal::cnpjDigits(driver->cnpj) : QString();
        // Named first: temporaries inside a co_await expression are not safe with every compiler.
        const FiredartRefs refs = refsOf(deps);
        const core::fiscal::ServiceCheck confirmCte = core::fiscal::serviceConfirms(DocumentKind::Cte);
        const core::fiscal::ServiceCheck confirmMdfe = core::fiscal::serviceConfirms(DocumentKind::Mdfe);
        // Lets findIssued see whether the dialog is still open.
        const std::function<bool()> wanted = [self] { return !self.isNull(); };
        cte = co_await core::fiscal::findIssued(refs, DocumentKind::Cte, freightId, driverCnpj, confirmCte, wanted);
        // Checked between the two reads as well, so a closed dialog starts no MDF-e lookup.
        if (!self) co_return;
        mdfe = co_await core::fiscal::findIssued(refs, DocumentKind::Mdfe, freightId, driverCnpj, confirmMdfe, wanted);
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("MDF-e: the issued keys could not be read:"), e);
    }
    if (!self) co_return;
    // _loading is cleared even when both reads failed, so the form and the download button appear
    // in any case.
    _loading = false;
    _driver = driver;
    // A CT-e key given by the opener wins over the one found. An MDF-e key already set, for
    // example by a send that was authorised during the load, is not replaced.
    if (_in.cteKey.isEmpty() && cte) _in.cteKey = cte->accessKey;
    if (mdfe && !_mdfeKey) {
        _mdfeKey = mdfe->accessKey;
        _mdfeEmitter = mdfe->emitterCnpj;
    }
    refresh();
    // Shown after refresh so the steps are already usable behind the message.
    if (!_driver) showMessage(this, {.text = kDriverNotLoaded, .withOk = true});
}

// The dialog is built without a parent and handed to the overlay host of the context widget. It
// can be dismissed, and onClosed is passed on.
design::LayerHandle MdfeStepper::open(QWidget *context, Inputs inputs, Dependencies deps, std::function<void()> onClosed) {
    auto *dialog = new MdfeStepper(std::move(inputs), std::move(deps));
    return design::OverlayHost::of(context)->open(dialog, {.dismissible = true, .onClosed = std::move(onClosed)});
}

int MdfeStepper::currentStep() const { return _stepper->currentStep(); }

// With two steps, next only moves from 0 to 1; any other step is left as it is.
void MdfeStepper::next() {
    if (_stepper->currentStep() == 0) _stepper->setCurrentStep(1);
}

// Back only moves from 1 to 0.
void MdfeStepper::back() {
    if (_stepper->currentStep() == 1) _stepper->setCurrentStep(0);
}

// The tests run in order: loading beats the step, step 0 always shows the insurer button, and step
// 1 shows a spinner while the freights are busy. For example, with _loading false, step 1 and
// freights loading, the result is busySpinner.
QWidget *MdfeStepper::stepContent(int step) {
    const bool busy = _deps.freights && _deps.freights->isLoading();
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *content = nullptr;
    if (_loading) {
        content = new design::LoadingWidget(30, design::palette::color(design::palette::primaryBlue), holder);
        content->setObjectName(QStringLiteral("mdfeLoadingSpinner"));
    } else if (step == 0) {
        content = new design::StandardButton({.label = QStringLiteral("Preencher dados da seguradora."), .width = 260,
                                              .onPressed = [this] { openInsurerDialog(); }},
                                             holder);
        content->setObjectName(QStringLiteral("fillInsurerButton"));
    } else if (busy) {
        content = busySpinner(holder);
    } else {
        content = new design::StandardButton({.label = QStringLiteral("Download aqui"), .onPressed = [this] { download(); }},
                                             holder);
        content->setObjectName(QStringLiteral("downloadMdfeButton"));
    }
    layout->addWidget(content, 0, Qt::AlignLeft);
    return holder;
}

// Replaces only the current step's content; the other step is rebuilt when it becomes current.
void MdfeStepper::refresh() { _stepper->setContent(_stepper->currentStep(), stepContent(_stepper->currentStep())); }

// The insurer form opens as its own overlay. Its fields start from _insurance, so reopening it
// keeps what was typed.
void MdfeStepper::openInsurerDialog() {
    auto *inside = new QWidget;
    inside->setFixedWidth(380);
    auto *layout = new QVBoxLayout(inside);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QPointer<MdfeStepper> self(this);
    // value points at the MdfeInsurance member that the field shows and writes.
    struct FieldSpec {
        QString label, name;
        bool numeric;
        QString core::MdfeInsurance::*value;
    };
    const QList<FieldSpec> specs = {
        {QStringLiteral("nome da seguradora (Até 30 caracteres)"), QStringLiteral("insurerNameField"), false,
         &core::MdfeInsurance::insurerName},
        {QStringLiteral("CNPJ da seguradora (sem pontos)"), QStringLiteral("insurerCnpjField"), true,
         &core::MdfeInsurance::insurerCnpj},
        {QStringLiteral("Número da Apólice (1-20)"), QStringLiteral("policyNumberField"), true,
         &core::MdfeInsurance::policyNumber},
        {QStringLiteral("Averbações do seguro (1-40)"), QStringLiteral("endorsementField"), true,
         &core::MdfeInsurance::endorsement},
    };
    for (const FieldSpec &fieldSpec : specs) {
        QLineEdit *edit = insurerField(fieldSpec.label, fieldSpec.name, fieldSpec.numeric, layout, inside);
        edit->setText(_insurance.*(fieldSpec.value));
        // Copied out because fieldSpec refers into a list that ends with this function, while the
        // lambda lives on with the form.
        const auto member = fieldSpec.value;
        // Each keystroke writes straight into _insurance through the member pointer; the guard
        // skips the write if the dialog is gone.
        connect(edit, &QLineEdit::textChanged, inside, [self, member](const QString &text) {
            if (self) self->_insurance.*member = text;
        });
    }
    layout->addSpacing(10);
    // "Enviar" calls send through the guard, so a closed stepper is not called.
    layout->addWidget(busyAction(inside, _deps.freights,
                                 {.label = QStringLiteral("Enviar"), .onPressed = [self] { if (self) self->send(); }},
                                 QStringLiteral("sendMdfeButton")));
    auto *frame = dialogFrame(inside, nullptr);
    frame->setObjectName(QStringLiteral("insurerDialog"));
    frame->adjustSize();
    design::OverlayHost::of(this)->open(frame, {.dismissible = true});
}

// The freight's pending number and code when its last sending may have gone
// through, new ones otherwise.
QCoro::Task<core::fiscal::SendingNumber> MdfeStepper::_incrementNMDFe() {
    // Dereferences _driver, so only send calls this, after its driver check.
    const FiredartRefs refs = refsOf(_deps);
    return core::fiscal::numberForSending(refs, core::fiscal::DocumentKind::Mdfe, _in.freight.id,
                                          core::fiscal::cnpjDigits(_driver->cnpj));
}

// Tests the vehicle body, the vehicle type, then the cargo, and returns the first one without a
// code. For example, a body "X" gives: O tipo de carroceria do veículo "X" não é aceito na MDF-e,
// followed by the advice to fix the vehicle.
std::optional<QString> MdfeStepper::tableRefusal(const core::FreightModel &freight, const core::DriverModel &driver) {
    const auto refusal = [](const QString &what, const QString &value, const QString &fix) {
        return QStringLiteral("%1 \"%2\" não é aceito na MDF-e. %3").arg(what, value, fix);
    };
    if (!core::MDFeArchive::bodyTypeCode(driver.veiculo.carroceria))
        return refusal(QStringLiteral("O tipo de carroceria do veículo"), driver.veiculo.carroceria,
                       QStringLiteral("Peça ao motorista para corrigir o cadastro do veículo."));
    if (!core::MDFeArchive::vehicleTypeCode(driver.veiculo.categoria))
        return refusal(QStringLiteral("O tipo de veículo"), driver.veiculo.categoria,
                       QStringLiteral("Peça ao motorista para corrigir o cadastro do veículo."));
    if (!core::MDFeArchive::cargoTypeCode(freight.tipoCarga))
        return refusal(QStringLiteral("O tipo de carga"), freight.tipoCarga, QStringLiteral("Corrija o tipo de carga do frete."));
    return std::nullopt;
}

namespace {

// Looks up the pickup, delivery and driver CEPs one after another. The text passed with each names
// which address it is. The parameters are taken by value so they outlive the caller across the
// waits.
QCoro::Task<core::MDFeArchive::CityCodes> mdfeCityCodes(core::FreightModel freight, QString driverCep) {
    using core::CertificateManager;
    core::MDFeArchive::CityCodes codes;
    codes.pickup = co_await CertificateManager::cityCodeFor(freight.enderecoPartida.cep, QStringLiteral("de partida"));
    codes.delivery = co_await CertificateManager::cityCodeFor(freight.enderecoDestino.cep, QStringLiteral("de destino"));
    codes.driver = co_await CertificateManager::cityCodeFor(driverCep, QStringLiteral("do motorista"));
    co_return codes;
}

} // namespace

// The driver, the tables and the city codes are checked first; only then is
// a number taken, so a manifest stopped on the way uses none.
QCoro::Task<void> MdfeStepper::send() {
    // The checks come before any wait, so a missing driver or an unmapped table ends the action
    // with a message only.
    return app::guardedAction(
        this, fiscalAction("sending the MDF-e", this, QStringLiteral("Não foi possível enviar a MDF-e: ")),
        [this, freights = _deps.freights](app::ActionRun &run) -> QCoro::Task<void> {
            if (!_driver) {
                showMessage(this, {.text = kDriverNotLoaded, .withOk = true});
                co_return;
            }
            if (const auto refusal = tableRefusal(_in.freight, *_driver)) {
                showMessage(this, {.text = *refusal, .withOk = true});
                co_return;
            }
            // busy lives until the lambda ends and so covers every wait below.
            FreightsBusy busy(freights);
            qDebug().noquote() << _driver->veiculo.categoria;
            qDebug().noquote() << _driver->veiculo.carroceria;
            // Each awaited step goes through run.
            const core::MDFeArchive::CityCodes codes = co_await run(mdfeCityCodes(_in.freight, _driver->endereco.cep));
            const core::fiscal::SendingNumber number = co_await run(_incrementNMDFe());
            // Set before sendMDFeArchive, which reads _sending.value() and would throw without it.
            _sending = number;
            // Also kept as ints for the mdfeNumber and mdfeCode accessors.
            _mdfeNumber = int(number.number);
            _mdfeCode = int(number.code);
            const core::fiscal::SendingOutcome outcome = co_await run(sendMDFeArchive(codes));
            // The emitter passed on is the driver's CNPJ digits, the same one the manifest went
            // out with.
            showOutcome(outcome, number, core::fiscal::cnpjDigits(_driver->cnpj));
        });
}

// Sends the manifest under the number taken; what it reads of the dialog is
// read before the sending, nothing after.
QCoro::Task<core::fiscal::SendingOutcome> MdfeStepper::sendMDFeArchive(core::MDFeArchive::CityCodes codes) {
    const core::FreightModel freight = _in.freight;
    const core::DriverModel driver = *_driver;
    const QString emitter = core::fiscal::cnpjDigits(driver.cnpj);
    // Only send sets _sending before calling this.
    const core::fiscal::SendingNumber number = _sending.value();
    // The manifest carries the company, the CT-e key, the insurance typed so far and the current
    // UTC time.
    const core::MDFeArchive archive(core::MDFeArchive::valuesFrom(freight, _in.company, driver, codes, int(number.number),
                                                                  int(number.code), _in.cteKey, _insurance,
                                                                  QDateTime::currentDateTimeUtc()));
    qDebug().noquote() << _in.cteKey;
    qDebug().noquote() << archive.tx2;
    const QString tx2 = archive.tx2;
    // Named first: temporaries inside a co_await expression are not safe with every compiler.
    const FiredartRefs refs = refsOf(_deps);
    // The lambda captures copies of the emitter and the text, and is handed with the number to
    // sendNumbered.
    const std::function<QCoro::Task<QString>()> sendIt = [emitter, tx2] { return core::RestMDFE().sendMDFe(emitter, tx2); };
    const core::fiscal::SendingOutcome outcome =
        co_await core::fiscal::sendNumbered(refs, core::fiscal::DocumentKind::Mdfe, freight.id, number, sendIt);
    qDebug().noquote() << outcome.reply;
    co_return outcome;
}

// Only Authorised stores the key and emitter and clears _sending. The message then says whether an
// earlier sending had already been authorised, or shows the reply.
void MdfeStepper::showOutcome(const core::fiscal::SendingOutcome &outcome, const core::fiscal::SendingNumber &number,
                              const QString &emitter) {
    using Kind = core::fiscal::SendingOutcome::Kind;
    if (outcome.kind == Kind::Authorised) {
        // Only an authorised outcome replaces the key.
        _mdfeKey = outcome.accessKey;
        _mdfeEmitter = emitter;
        _sending.reset();
        const QString said = outcome.earlierSending
                                 ? QStringLiteral("A MDF-e nº %1 já havia sido autorizada no envio anterior, com a chave %2.")
                                       .arg(number.number)
                                       .arg(outcome.accessKey)
                                 : outcome.reply;
        showMessage(this, {.text = said + QStringLiteral("\nMDF-e disponível para download."), .boldCentred = true,
                           .withOk = true});
        return;
    }
    // A refused sending drops its number. An unknown outcome keeps _sending, since the manifest
    // may have gone through.
    if (outcome.kind == Kind::Refused) _sending.reset();
    // Each test on its own: a reply can open more than one dialog.
    const QString reply = outcome.reply;
    bool shown = false;
    const auto error = [&] {
        showMessage(this, {.text = errorDialogText(reply), .withOk = true});
        shown = true;
    };
    // For example, a reply holding both "Rejeicao" and status 611 opens two error dialogs.
    if (reply.contains(QStringLiteral("Rejeicao"))) error();
    if (reply.contains(QStringLiteral("Serviço indisponível"))) error();
    if (core::fiscal::hasStatusCode(reply, QStringLiteral("611"))) error();
    // An unknown outcome always adds the may-have-been-issued text, even after error dialogs.
    // Otherwise the generic message appears only when no test matched.
    if (outcome.kind == Kind::Unknown)
        showMessage(this, {.text = mayHaveBeenIssuedText(QStringLiteral("MDF-e"), true, number.number, outcome),
                           .withOk = true});
    else if (!shown)
        showMessage(this, {.text = QStringLiteral("Não foi possível enviar a MDF-e: ") + reply, .withOk = true});
}

// No key at all throws, which the download reports as a failure. An empty key gives an empty link.
QCoro::Task<QString> MdfeStepper::_catchMDFePdfDownload() {
    if (!_mdfeKey) throw std::runtime_error("nenhuma MDF-e foi emitida para este frete.");
    if (_mdfeKey->isEmpty()) co_return QString();
    // The emitter the manifest went out with, or the freight's driver for a key stored without one.
    QString emitter = _mdfeEmitter;
    if (emitter.isEmpty() && _driver) emitter = core::fiscal::cnpjDigits(_driver->cnpj);
    const QString link = co_await core::RestMDFE().downloadCteNFe(emitter, *_mdfeKey);
    // Only the redacted form of the link is logged.
    qDebug().noquote() << platform::redactUrl(link);
    co_return link;
}

void MdfeStepper::_getDownloadPdf() {
    openPrintLink(_printLink);
}

// The link step and the open step are handed to downloadPrintable along with the freights
// dependency. Awaiting it keeps this task running until the whole download ends.
QCoro::Task<void> MdfeStepper::download() {
    QPointer<MdfeStepper> self(this);
    // Named first: temporaries inside a co_await expression are not safe with every compiler.
    PrintableDownload steps{.document = QStringLiteral("MDF-e"),
                            .action = "downloading the MDF-e",
                            .link = [this] { return _catchMDFePdfDownload(); },
                            .open = [self](const QString &link) {
                                // The link is stored first because _getDownloadPdf opens
                                // _printLink.
                                self->_printLink = link;
                                self->_getDownloadPdf();
                            }};
    QCoro::Task<void> running = downloadPrintable(this, _deps.freights, std::move(steps));
    co_await running;
}
