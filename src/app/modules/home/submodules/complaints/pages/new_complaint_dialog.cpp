#include "app/modules/home/submodules/complaints/pages/new_complaint_dialog.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/pages/complaint_details_dialog.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/complaints/widgets/complaint_parts.h"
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
                                       ComplaintScreens screens, QWidget *parent)
    : QWidget(parent), _freight(std::move(freight)), _onCreated(std::move(onCreated)), _screens(std::move(screens)) {
    setObjectName(QStringLiteral("newComplaintDialog"));
    // The body scrolls where the window is shorter than the form.
    setFixedWidth(sizeHint().width());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);
    auto *body = new QWidget;
    scroll->setWidget(body);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    col->addWidget(titleRow(QStringLiteral("Criar nova reclamação"), [this] { LayerHandle::containing(this).close(); }, body));
    col->addSpacing(2);
    col->addWidget(styledLabel(QStringLiteral("Frete selecionado"), label_styles::body, body));
    auto *card = new LightFreightCardDesktop({.height = 160, .width = kWidth - 20, .onTap = [] {}, .freight = _freight,
                                              .driver = core::DriverModel::create(),
                                              .fillColor = QColor::fromRgba(0xB2E2E2E2),
                                              .borderColor = QColor::fromRgba(0x7F131313)},
                                             body);
    col->addWidget(card);
    col->addSpacing(2);
    col->addWidget(styledLabel(QStringLiteral("Motivo"), label_styles::body, body));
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

NewComplaintDialog *NewComplaintDialog::open(const QWidget *context, core::FreightModel freight,
                                             std::function<void()> onCreated, ComplaintScreens screens,
                                             std::function<void()> onClosed) {
    auto *dialog = new NewComplaintDialog(std::move(freight), std::move(onCreated), std::move(screens));
    OverlayHost::of(context)->open(dialog, {.dismissible = true, .placement = placement::centred(), .onClosed = std::move(onClosed)});
    return dialog;
}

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
    if (_busy || !_screens.complaints || !_screens.home) co_return;
    // Only a description with no character at all is refused; spaces pass.
    if (_description->text().isEmpty()) {
        CustomToast(this).warningToast(QStringLiteral("Descreva o problema"));
        _descriptionFocus->requestFocus();
        co_return;
    }
    _busy = true;
    QPointer<NewComplaintDialog> self(this);
    const auto controller = _screens.complaints;
    const auto home = _screens.home;
    const core::FreightModel freight = _freight;
    const QString reason = _reason;
    const QString text = _description->text();
    const std::function<void()> onCreated = _onCreated;
    QPointer<QWidget> window(OverlayHost::of(this)->window());

    // The complaint a failed press left, pressed again unchanged, is the same
    // complaint, under the same id.
    if (_pending && (_pending->motivo != reason || _pending->descricao != text)) _pending.reset();
    std::optional<ComplaintModel> pending = _pending;

    std::optional<QList<ComplaintModel>> existing;
    QString failure;
    try {
        existing = co_await controller->getFreightComplaints(freight.id);
    } catch (const std::exception &e) {
        failure = errorTextOf(e);
    }
    if (!existing) {
        if (window) CustomToast(window).errorToast(failure);
        if (self) self->_busy = false;
        co_return;
    }
    // Found stored, the earlier press's answer was lost.
    const auto storedAlready = std::find_if(existing->cbegin(), existing->cend(), [&](const ComplaintModel &c) {
        return pending && c.id == pending->id;
    });
    if (storedAlready != existing->cend()) {
        if (window) CustomToast(window).successToast(QStringLiteral("Reclamação criada com sucesso!"));
        if (self) self->_pending.reset();
        if (onCreated) onCreated();
        if (self) self->_busy = false;
        co_return;
    }
    const bool sameOpen = std::any_of(existing->cbegin(), existing->cend(), [&](const ComplaintModel &c) {
        return c.motivo == reason && !isResolved(c);
    });
    if (sameOpen) {
        if (window) CustomToast(window).warningToast(QStringLiteral("Já existe uma reclamação deste tipo aberta para este frete!"));
        if (!self) co_return;
        self->_busy = false;
        ComplaintDetailsDialog::open(self, {.complaints = *existing, .driver = core::DriverModel::create(), .showChatButton = false},
                                     _screens);
        co_return;
    }
    if (self) self->_saving = showLoadingDialog(self, QStringLiteral("Salvando..."));
    if (!pending) {
        ComplaintModel fresh = complaintFor(freight, home->currentCompany(), reason, text, controller->now());
        const auto earlier = std::count_if(existing->cbegin(), existing->cend(),
                                           [&](const ComplaintModel &c) { return c.motivo == reason; });
        fresh.id = ComplaintsRepository::complaintIdFor(freight.id, reason, int(earlier));
        pending = fresh;
    }
    if (self) self->_pending = pending;
    const ComplaintModel complaint = *pending;
    failure.clear();
    bool stored = false;
    bool refused = false;
    try {
        co_await controller->createComplaint(complaint);
        stored = true;
    } catch (const platform::PlatformError &e) {
        refused = e.kind() == platform::ErrorKind::AlreadyExists;
        failure = refused ? e.message() : errorTextOf(e);
    } catch (const std::exception &e) {
        failure = errorTextOf(e);
    }
    // Another screen stored the complaint of this reason first: this one is
    // not kept for another press.
    if (self && (stored || refused)) self->_pending.reset();
    if (stored && window) CustomToast(window).successToast(QStringLiteral("Reclamação criada com sucesso!"));
    if (onCreated) onCreated();
    if (refused && window) CustomToast(window).warningToast(failure);
    else if (!stored && window) CustomToast(window).errorToast(failure);
    if (self) self->_busy = false;
}

void NewComplaintDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, palette::color(palette::lightSurface));
}
