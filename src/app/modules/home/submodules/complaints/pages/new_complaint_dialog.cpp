/*
 * Implements the form that opens a complaint on one freight: a freight card, a reason dropdown
 * that writes _reason, a description field, and create() behind the button. Inside a guarded
 * action, create reads the freight's complaints, then takes one of three paths. A stored copy of
 * an earlier failed press counts as success. A second open complaint of the same reason is refused
 * and the open ones are shown. Otherwise a complaint is stored under an id derived from the
 * freight, the reason and a count. A failed press leaves its complaint in _pending, so pressing
 * again unchanged reuses its id.
 */
#include "app/modules/home/submodules/complaints/pages/new_complaint_dialog.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/pages/complaint_details_dialog.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/complaints/widgets/complaint_parts.h"
#include "app/utils/guarded_action.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/light_freight_card_desktop.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/mobile/buttons/icon_dropdown_button_mobile.h"
#include "design_system/widgets/mobile/text_fields/limited_text_field_mobile.h"

#include <QPainter>
#include <QPainterPath>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

using namespace design;
using namespace complaints;
using core::ComplaintModel;

NewComplaintDialog::NewComplaintDialog(core::FreightModel freight, std::function<void()> onCreated,
                                       const Workspace &workspace, QWidget *parent)
    : QWidget(parent), _freight(std::move(freight)), _onCreated(std::move(onCreated)), _workspace(workspace) {
    setObjectName(QStringLiteral("newComplaintDialog"));
    // The body scrolls where the window is shorter than the form.
    setFixedWidth(sizeHint().width());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent backgrounds let the rounded surface painted in paintEvent show behind the form.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);
    auto *body = new QWidget;
    scroll->setWidget(body);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    // The title row's close button closes the overlay layer that holds this dialog.
    col->addWidget(titleRow(QStringLiteral("Criar nova reclamação"), [this] { LayerHandle::containing(this).close(); }, body));
    col->addSpacing(2);
    col->addWidget(styledLabel(QStringLiteral("Frete selecionado"), label_styles::body, body));
    // The card is 20 narrower than kWidth (480), shows a blank driver and ignores taps.
    auto *card = new LightFreightCardDesktop({.height = 160, .width = kWidth - 20, .onTap = [] {}, .freight = _freight,
                                              .driver = core::DriverModel::create(),
                                              .fillColor = QColor::fromRgba(0xB2E2E2E2),
                                              .borderColor = QColor::fromRgba(0x7F131313)},
                                             body);
    col->addWidget(card);
    col->addSpacing(2);
    col->addWidget(styledLabel(QStringLiteral("Motivo"), label_styles::body, body));
    // The dropdown starts from _reason ("Atraso" unless set) and writes each choice back to it;
    // create reads that field.
    _dropdown = new IconDropdownButtonMobile(kWidth - 20, _reason, [this](const QString &r) { _reason = r; }, body);
    _dropdown->setFixedHeight(80);
    col->addWidget(_dropdown);
    col->addSpacing(2);
    col->addWidget(styledLabel(QStringLiteral("Problema"), label_styles::body, body));
    _description = new TextController(this);
    _descriptionFocus = new FocusHandle(this);
    auto *field = new LimitedTextFieldMobile({.width = kWidth - 20, .controller = _description, .focusNode = _descriptionFocus},
                                             body);
    field->setFixedHeight(180);
    col->addWidget(field);
    col->addSpacing(8);
    auto *save = new StandardButton({.label = QStringLiteral("Criar reclamação"), .height = 50, .width = 250, .fontSize = 15,
                                     .onPressed = [this] { create(); }},
                                    body);
    save->setObjectName(QStringLiteral("createButton"));
    col->addWidget(save, 0, Qt::AlignHCenter);
    col->addStretch(1);
}

// The dialog is created without a parent and handed to the overlay host found from context,
// centred and dismissible. onClosed goes to the overlay as its close callback.
NewComplaintDialog *NewComplaintDialog::open(const QWidget *context, core::FreightModel freight,
                                             std::function<void()> onCreated, const Workspace &workspace,
                                             std::function<void()> onClosed) {
    auto *dialog = new NewComplaintDialog(std::move(freight), std::move(onCreated), workspace);
    OverlayHost::of(context)->open(dialog, {.dismissible = true, .placement = placement::centred(), .onClosed = std::move(onClosed)});
    return dialog;
}

// Starts from ComplaintModel::create() and clears the id, which the caller sets. All three status
// steps are reset to not done, stamped with now and given no note, then only novo is marked done.
// The complaint is opened by the company and names the freight's responsible driver.
ComplaintModel NewComplaintDialog::complaintFor(const core::FreightModel &freight, const core::CompanyModel &company,
                                                const QString &reason, const QString &description, const QDateTime &now) {
    ComplaintModel c = ComplaintModel::create();
    c.id.clear();
    c.idFrete = freight.id;
    c.protocoloFrete = freight.protocolo;
    for (core::ComplaintStatusItemModel *item : {&c.status.novo, &c.status.emAnalise, &c.status.resolvido}) {
        item->situacao = false;
        item->atualizadoEm = now;
        item->observacao.clear();
    }
    c.status.novo.situacao = true;
    c.descricao = description;
    c.abertoEm = now;
    c.abertoPeloMotorista = false;
    c.idMotorista = freight.idMotoristaResponsavel;
    c.nomeMotorista = freight.nomeMotoristaResponsavel;
    c.idEmpresa = company.id;
    c.nomeEmpresa = company.razaoSocial;
    c.motivo = reason;
    return c;
}

QCoro::Task<void> NewComplaintDialog::create() {
    // Without the controllers the press does nothing.
    if (!_workspace.complaints || !_workspace.home) co_return;
    // Only a description with no character at all is refused; spaces pass.
    if (_description->text().isEmpty()) {
        CustomToast(this).warningToast(QStringLiteral("Descreva o problema"));
        _descriptionFocus->requestFocus();
        co_return;
    }
    auto action = app::guardedAction(
        this, {.name = "creating the complaint"},
        [this, controller = _workspace.complaints, home = _workspace.home, freight = _freight, reason = _reason,
         text = _description->text(), onCreated = _onCreated](app::ActionRun &run) -> QCoro::Task<void> {
            // The complaint a failed press left, pressed again unchanged, is
            // the same complaint, under the same id.
            if (_pending && (_pending->motivo != reason || _pending->descricao != text)) _pending.reset();
            // A pending complaint whose reason or text no longer matches the form is dropped, so a
            // changed form gets a fresh id. The body then works on a local copy.
            std::optional<ComplaintModel> pending = _pending;
            // The freight's complaints, read once, serve both the lost-answer check and the
            // same-reason check.
            const QList<ComplaintModel> existing = co_await run(controller->getFreightComplaints(freight.id));
            // Found stored, the earlier press's answer was lost.
            const bool storedAlready = pending && std::any_of(existing.cbegin(), existing.cend(),
                                                              [&](const ComplaintModel &c) { return c.id == pending->id; });
            // The earlier press's complaint is already stored. Report success, forget it and run
            // onCreated without writing again.
            if (storedAlready) {
                run.success(QStringLiteral("Reclamação criada com sucesso!"));
                _pending.reset();
                if (onCreated) onCreated();
                co_return;
            }
            // An unresolved complaint of this reason refuses the new one. The viewer then opens
            // over all the freight's complaints, resolved ones included, without a chat button.
            const bool sameOpen = std::any_of(existing.cbegin(), existing.cend(), [&](const ComplaintModel &c) {
                return c.motivo == reason && !isResolved(c);
            });
            if (sameOpen) {
                run.warning(ComplaintsRepository::kSameReasonOpen);
                ComplaintDetailsDialog::open(
                    this, {.complaints = existing, .driver = core::DriverModel::create(), .showChatButton = false}, _workspace);
                co_return;
            }
            // The saving indicator is kept in _saving for savingIndicator(). Closing it is left to
            // onCreated's caller.
            _saving = showLoadingDialog(this, QStringLiteral("Salvando..."));
            if (!pending) {
                // The count includes resolved complaints of this reason. Example: with two earlier
                // "Atraso" complaints, earlier is 2 and the id is the freight id followed by
                // "_atraso_3".
                ComplaintModel fresh = complaintFor(freight, home->currentCompany(), reason, text, controller->now());
                const auto earlier = std::count_if(existing.cbegin(), existing.cend(),
                                                   [&](const ComplaintModel &c) { return c.motivo == reason; });
                fresh.id = ComplaintsRepository::complaintIdFor(freight.id, reason, int(earlier));
                pending = fresh;
            }
            // Saved before the store, so a failure leaves it for the next press.
            _pending = pending;
            const ComplaintModel complaint = *pending;
            // onCreated runs however the store ends (its callers close the
            // saving indicator there), before a failure is told.
            std::exception_ptr failure;
            bool refused = false;
            // AlreadyExists becomes ActionRefused with the repository's message. Any other
            // exception is kept as it was thrown and rethrown later.
            try {
                co_await controller->createComplaint(complaint);
            } catch (const platform::PlatformError &e) {
                // Another screen stored the complaint of this reason first.
                refused = e.kind() == platform::ErrorKind::AlreadyExists;
                failure = refused ? std::make_exception_ptr(app::ActionRefused(e.message())) : std::current_exception();
            } catch (...) {
                failure = std::current_exception();
            }
            // A stored or refused complaint is not kept for another press.
            if (run.ownerAlive() && (!failure || refused)) _pending.reset();
            if (!failure) run.success(QStringLiteral("Reclamação criada com sucesso!"));
            // onCreated runs after success and after failure alike. The failure is rethrown only
            // afterwards, so the guarded action reports it.
            if (onCreated) onCreated();
            if (failure) std::rethrow_exception(failure);
        });
    co_await std::move(action);
}

// Paints the dialog surface as a rectangle with corners of radius 10, filled with lightSurface.
void NewComplaintDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, palette::color(palette::lightSurface));
}
