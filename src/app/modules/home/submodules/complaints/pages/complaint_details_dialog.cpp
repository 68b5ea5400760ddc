/*
 * Shows a list of complaints one per page in a stacked widget, with arrows that wrap around, and
 * runs the steps a page offers: delete, resolve, opening the freight and chatting with the driver.
 * Every page is built in the constructor. Each page appends a DriverParts entry, indexed like the
 * complaints, which showDriverOn rewrites when a driver's record arrives. readDriverOf reads a
 * driver the first time a page with that driver's complaint is shown and caches the result in
 * _drivers, where an empty optional marks a read in progress or one that failed. The write and
 * navigation steps run as guarded actions under one shared gate; a successful delete or resolve
 * calls onChanged and closes the viewer.
 */
#include "app/modules/home/submodules/complaints/pages/complaint_details_dialog.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/complaints/widgets/complaint_parts.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/link_text.h"
#include "design_system/widgets/desktop/text/outlined_information_text.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "platform/errors.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <optional>

using namespace design;
using namespace complaints;
using core::ComplaintModel;

namespace {

constexpr Glyph kArrowRight{GlyphFont::Material, 0xE5E1}; // arrow_forward_ios

// What a toast says of a failed write: a complaint that is gone says so,
// anything else a Portuguese text of its own (the service's goes to the console).
QString complaintStepText(const std::exception &e, const QString &otherwise) {
    // Only a NotFoundError gets the fixed "no longer exists" text; any other exception gets the
    // caller's own message.
    if (dynamic_cast<const platform::NotFoundError *>(&e)) return QStringLiteral("Esta reclamação não existe mais.");
    return otherwise;
}

QString openedAt(const QDateTime &t) {
    // The time is shown in the local time zone with Brazilian Portuguese formatting:
    // day/month/year, then "às" and a 24-hour time.
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(t.toLocalTime(), QStringLiteral("dd/MM/yyyy 'às' HH:mm"));
}

} // namespace

ComplaintDetailsDialog::ComplaintDetailsDialog(Inputs inputs, const Workspace &workspace, QWidget *parent)
    : QWidget(parent), _in(std::move(inputs)), _workspace(workspace) {
    setObjectName(QStringLiteral("complaintDetailsDialog"));
    setFixedSize(kWidth, kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 14, 8, 14);
    row->setSpacing(4);
    const QColor grey = palette::color(palette::mutedGrey);
    _backArrow = new SimpleIconButton({.height = 36, .width = 36, .iconColor = grey, .iconSize = 22, .radius = 18,
                                       .icon = kArrowLeft, .onTap = [this] { back(); }},
                                      this);
    _forwardArrow = new SimpleIconButton({.height = 36, .width = 36, .iconColor = grey, .iconSize = 22, .radius = 18,
                                          .icon = kArrowRight, .onTap = [this] { forward(); }},
                                         this);
    _pages = new QStackedWidget(this);
    row->addWidget(_backArrow, 0, Qt::AlignVCenter);
    row->addWidget(_pages, 1);
    row->addWidget(_forwardArrow, 0, Qt::AlignVCenter);
    // Keep the page where it is whether or not the arrows show.
    for (auto *arrow : {_backArrow, _forwardArrow}) {
        QSizePolicy keep = arrow->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        arrow->setSizePolicy(keep);
        // The arrows show only with two or more complaints; hidden arrows still take their space.
        arrow->setVisible(arrowsShown());
    }
    // The driver passed in is cached as read, so readDriverOf never fetches it again. One with an
    // empty id is not cached.
    if (!_in.driver.id.isEmpty()) _drivers.insert(_in.driver.id, _in.driver);
    // Page i is built from complaint i. buildPage appends to _driverParts and _actions in that
    // same order, so index i matches across all three.
    for (int i = 0; i < count(); ++i) _pages->addWidget(buildPage(_in.complaints.at(i), i));
    // Shows the first page and starts reading its driver; open makes sure there is at least one
    // complaint.
    showPage(0);
}

LayerHandle ComplaintDetailsDialog::open(const QWidget *context, Inputs inputs, const Workspace &workspace,
                                         std::function<void()> onClosed) {
    // With no complaints no dialog is made: onClosed runs at once and an empty handle is returned.
    if (inputs.complaints.isEmpty()) {
        if (onClosed) onClosed();
        return {};
    }
    auto *dialog = new ComplaintDetailsDialog(std::move(inputs), workspace);
    return OverlayHost::of(context)->open(
        dialog, {.dismissible = true, .placement = placement::centred(), .onClosed = std::move(onClosed)});
}

core::DriverModel ComplaintDetailsDialog::driverOf(const ComplaintModel &c) const {
    // A missing id and an id whose read is in progress or failed both give an empty optional, so
    // both fall through to the complaint's own data.
    const std::optional<core::DriverModel> read = _drivers.value(c.idMotorista);
    if (read) return *read;
    // Until its record is read (or when it cannot be), the complaint names its driver.
    core::DriverModel driver = core::DriverModel::create();
    driver.id = c.idMotorista;
    driver.nome = c.nomeMotorista;
    return driver;
}

QStringList ComplaintDetailsDialog::linesOf(int i) const {
    const ComplaintModel &c = _in.complaints.at(i);
    const core::DriverModel driver = driverOf(c);
    // Without a home controller, company-opened complaints show an empty opener name.
    const QString company = _workspace.home ? _workspace.home->currentCompany().razaoSocial : QString();
    // Lines are read by position: 0 heading, 1 opener, 2 status, 3 reason, 4 opening time, 5
    // driver name, 6 description. For i = 0 of 3 the heading is "Reclamação 1 de 3".
    return {QStringLiteral("Reclamação ") + QString::number(i + 1) + QStringLiteral(" de ") + QString::number(count()),
            QStringLiteral("Aberta por: ") + (c.abertoPeloMotorista ? driver.nome : company),
            QStringLiteral("Situação: ") + statusText(c),
            QStringLiteral("Motivo: ") + c.motivo,
            QStringLiteral("Aberto em: ") + openedAt(c.abertoEm),
            driver.nome,
            c.descricao};
}

QWidget *ComplaintDetailsDialog::buildPage(const ComplaintModel &c, int i) {
    auto *page = new QWidget(_pages);
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(10, 0, 10, 0);
    col->setSpacing(5);
    const QStringList lines = linesOf(i);
    DriverParts parts;

    auto *head = new QHBoxLayout;
    head->addWidget(styledLabel(lines.at(0), label_styles::panelTitle, page), 1);
    // The link works on currentComplaint, which is this page's complaint, since only the shown
    // page can be clicked.
    auto *protocol = new LinkText(c.protocoloFrete, [this] { openFreight(); }, page);
    protocol->setObjectName(QStringLiteral("protocolLink"));
    protocol->setFont(fonts::font(16, 600));
    protocol->setStyleSheet(QStringLiteral("color: #FFB23F; background: transparent;"));
    protocol->setToolTip(QStringLiteral("Abrir frete"));
    head->addWidget(protocol);
    col->addLayout(head);

    // Kept in parts so showDriverOn can rewrite it; on a driver-opened complaint it names the
    // driver.
    parts.openedBy = styledLabel(lines.at(1), label_styles::bodySmall, page);
    col->addWidget(parts.openedBy);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(0);
    statusRow->addWidget(styledLabel(QStringLiteral("Situação: "), label_styles::bodySmall, page));
    // Status is drawn as two labels so its value takes the status colour; linesOf's status line is
    // not used here.
    statusRow->addWidget(styledLabel(statusText(c), LabelStyle{14, 600, statusColor(c).rgba()}, page));
    statusRow->addStretch(1);
    col->addLayout(statusRow);
    col->addWidget(styledLabel(lines.at(3), label_styles::bodySmall, page));
    col->addWidget(styledLabel(lines.at(4), label_styles::bodySmall, page));

    auto *driverRow = new QHBoxLayout;
    driverRow->setSpacing(12);
    // An empty 70x70 holder that showDriverOn fills with the picture and refills when the record
    // arrives.
    parts.pictureSlot = new QWidget(page);
    parts.pictureSlot->setFixedSize(70, 70);
    driverRow->addWidget(parts.pictureSlot);
    parts.name = styledLabel(lines.at(5), LabelStyle{16, 700, palette::textDark}, page);
    driverRow->addWidget(parts.name);
    driverRow->addStretch(1);
    // Without showChatButton, parts.chatButton stays null and showDriverOn skips it.
    if (_in.showChatButton) {
        auto *chatButton = new SimpleIconButton({.height = 44, .width = 44,
                                                 .fillColor = palette::color(palette::warningOrange),
                                                 .iconColor = Qt::white, .iconSize = 22, .radius = 22, .icon = kChat,
                                                 .tooltip = QStringLiteral("Conversar com o motorista"),
                                                 .onTap = [this] { chat(); }},
                                                page);
        chatButton->setObjectName(QStringLiteral("chatButton"));
        driverRow->addWidget(chatButton);
        parts.chatButton = chatButton;
    }
    col->addLayout(driverRow);
    // Must be appended before showDriverOn(i), which reads _driverParts.at(i).
    _driverParts.append(parts);
    showDriverOn(i);

    col->addWidget(new OutlinedInformationText({.height = 200, .text = c.descricao}, page));
    col->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    // A driver's complaint is the driver's to withdraw, not the company's.
    if (!c.abertoPeloMotorista) {
        auto *remove = new StandardButton({.label = QStringLiteral("Excluir"), .height = 45, .width = 180,
                                           .fillColor = palette::color(palette::errorRed), .fontSize = 15,
                                           .onPressed = [this] { askToDelete(); }},
                                          page);
        remove->setObjectName(QStringLiteral("deleteButton"));
        buttons->addWidget(remove);
        buttons->addSpacing(12);
    }
    auto *resolveButton = new StandardButton({.label = QStringLiteral("Resolver"), .height = 45, .width = 180, .fontSize = 15,
                                              .onPressed = [this] { resolve(); }},
                                             page);
    resolveButton->setObjectName(QStringLiteral("resolveButton"));
    buttons->addWidget(resolveButton);
    // A resolved complaint offers neither; the row keeps its height.
    auto *holder = new QWidget(page);
    holder->setFixedHeight(45);
    holder->setLayout(buttons);
    // On a resolved complaint the whole button row is hidden but keeps its 45-pixel height.
    holder->setVisible(!isResolved(c));
    QSizePolicy keep = holder->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    holder->setSizePolicy(keep);
    _actions.append(holder);
    col->addWidget(holder);
    return page;
}

void ComplaintDetailsDialog::showDriverOn(int i) {
    const DriverParts &parts = _driverParts.at(i);
    const core::DriverModel driver = driverOf(_in.complaints.at(i));
    const QStringList lines = linesOf(i);
    parts.openedBy->setText(lines.at(1));
    parts.name->setText(lines.at(5));
    // The previous picture is deleted first, so repeated refreshes do not stack pictures in the
    // slot.
    qDeleteAll(parts.pictureSlot->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    auto *picture = new CoverPicture(pictureOrPlaceholder(driver.imagemPerfil, brand::kPersonPlaceholder),
                                     {.clipRadius = 10, .borderColor = palette::color(palette::idleBorderGrey), .borderRadius = 10},
                                     parts.pictureSlot);
    // Without a layout in the slot, the picture needs its geometry set and an explicit show, since
    // the slot may already be visible.
    picture->setGeometry(0, 0, 70, 70);
    picture->show();
    // No driver on the complaint, no one to talk to.
    if (parts.chatButton) parts.chatButton->setVisible(!driver.id.isEmpty());
}

QCoro::Task<void> ComplaintDetailsDialog::readDriverOf(int i) {
    const QString driverId = _in.complaints.at(i).idMotorista;
    // Nothing is read for a complaint without a driver, for an id already cached (read, in
    // progress or failed), or without a home controller.
    if (driverId.isEmpty() || _drivers.contains(driverId) || !_workspace.home) co_return;
    // The empty entry is written before awaiting, so showing the page again during the read does
    // not start a second one.
    _drivers.insert(driverId, std::nullopt);
    QPointer<ComplaintDetailsDialog> self(this);
    const auto home = _workspace.home;
    std::optional<core::DriverModel> driver;
    try {
        driver = co_await home->getDriverData(driverId);
    } catch (const std::exception &e) {
        // A failed read is only logged; the page keeps the complaint's own name.
        qDebug().noquote() << "complaint driver not read:" << errorTextOf(e);
    }
    // The dialog may have been destroyed while the read was pending.
    if (!self) co_return;
    // A record that is gone or unreadable leaves the complaint's own name and id.
    if (!driver || driver->id.isEmpty()) co_return;
    _drivers.insert(driverId, *driver);
    // Every page naming this driver is refreshed, not only the one shown.
    for (int page = 0; page < count(); ++page)
        if (_in.complaints.at(page).idMotorista == driverId) showDriverOn(page);
}

void ComplaintDetailsDialog::showPage(int index) {
    if (count() == 0) return;
    _index = index;
    _pages->setCurrentIndex(index);
    // The read is started without awaiting it; the page shows the complaint's own names until it
    // finishes.
    readDriverOf(index);
}

// With count 3, forward from index 2 goes to 0 and back from 0 goes to 2; with a single complaint
// both stay on 0.
void ComplaintDetailsDialog::forward() { showPage(_index == count() - 1 ? 0 : _index + 1); }
void ComplaintDetailsDialog::back() { showPage(_index == 0 ? count() - 1 : _index - 1); }

QStringList ComplaintDetailsDialog::shownLines() const { return count() ? linesOf(_index) : QStringList(); }
QColor ComplaintDetailsDialog::shownStatusColor() const { return statusColor(currentComplaint()); }
bool ComplaintDetailsDialog::actionsShown() const { return !isResolved(currentComplaint()); }
bool ComplaintDetailsDialog::deleteShown() const { return actionsShown() && !currentComplaint().abertoPeloMotorista; }
bool ComplaintDetailsDialog::chatShown() const { return _in.showChatButton && !shownDriver().id.isEmpty(); }

void ComplaintDetailsDialog::closeViewer() { LayerHandle::containing(this).close(); }

// The viewer's steps exclude each other: one at a time.
static constexpr const char *kComplaintStep = "a complaint's step";

void ComplaintDetailsDialog::askToDelete() {
    // The same checks as the hidden buttons, so a call when "Excluir" is not offered does nothing.
    if (!deleteShown()) return;
    // Id, controller and callback are copied now, because the action runs only after the user
    // confirms, possibly later.
    const QString id = currentComplaint().id;
    QPointer<ComplaintDetailsDialog> self(this);
    const auto controller = _workspace.complaints;
    const auto onChanged = _in.onChanged;
    TakeADecisionDialog::show(
        this, {.title = QStringLiteral("Excluir Reclamação"),
               .message = QStringLiteral("Esta ação irá apagar a Reclamação e não será possível recuperar."),
               .keepLabel = QStringLiteral("Voltar"),
               .keepColor = palette::color(palette::primaryBlue),
               .onKeep = []() -> QCoro::Task<void> { co_return; },
               .actionLabel = QStringLiteral("Excluir"),
               .actionColor = palette::color(palette::errorRed),
               .onAction = [self, controller, id, onChanged]() -> QCoro::Task<void> {
                   // The viewer may have closed while the confirmation was open.
                   if (!self) co_return;
                   // A failed delete keeps the viewer open on the same complaint.
                   auto action = app::guardedAction(
                       self,
                       {.name = "deleting the complaint", .gate = kComplaintStep,
                        .describe = [](const std::exception &e) {
                            return complaintStepText(e, QStringLiteral("Não foi possível excluir a reclamação. Tente novamente."));
                        }},
                       [self, controller, id, onChanged](app::ActionRun &run) -> QCoro::Task<void> {
                           // A failure throws out to the guarded action, which toasts the
                           // described text; onChanged and the close are then skipped.
                           co_await controller->deleteComplaint(id);
                           // onChanged runs even if the viewer is gone, because the write has
                           // already happened.
                           if (onChanged) onChanged();
                           if (!self) co_return;
                           run.success(QStringLiteral("Reclamação excluída com sucesso!"));
                           self->closeViewer();
                       });
                   co_await std::move(action);
               }});
}

QCoro::Task<void> ComplaintDetailsDialog::resolve() {
    if (!actionsShown() || !_workspace.complaints) co_return;
    auto action = app::guardedAction(
        this,
        {.name = "resolving the complaint", .gate = kComplaintStep,
         .describe = [](const std::exception &e) {
             return complaintStepText(e, QStringLiteral("Não foi possível resolver a reclamação. Tente novamente."));
         }},
        [this, controller = _workspace.complaints, id = currentComplaint().id, onChanged = _in.onChanged](
            app::ActionRun &run) -> QCoro::Task<void> {
            co_await controller->resolveComplaint(id);
            if (onChanged) onChanged();
            // If the viewer was destroyed during the write, there is no toast and nothing to
            // close.
            if (!run.ownerAlive()) co_return;
            run.success(QStringLiteral("Reclamação resolvida com sucesso!"));
            closeViewer();
        });
    co_await std::move(action);
}

QCoro::Task<void> ComplaintDetailsDialog::openFreight() {
    if (!_workspace.freights) co_return;
    // A freight that cannot be read or no longer exists: nothing to show.
    auto action = app::guardedAction(
        this,
        {.name = "opening the complaint's freight", .gate = kComplaintStep,
         .loadingDialog = QStringLiteral("Buscando frete..."),
         .showFailure = [](const QString &) {}},
        [this, freights = _workspace.freights, navigator = _workspace.navigator,
         freightId = currentComplaint().idFrete](app::ActionRun &run)
            -> QCoro::Task<void> {
            const core::FreightModel freight = co_await run(freights->getFreight(freightId));
            // The loading dialog is closed before the checks, so it never stays open when nothing
            // is shown.
            run.closeLoading();
            const QPointer<QWidget> window(OverlayHost::of(this)->window());
            // A freight with an empty id is treated as missing.
            if (freight.id.isEmpty() || !window) co_return;
            // The viewer closes before the freight details open in the same window.
            closeViewer();
            navigator->openFreightDetails(window, freight, {});
        });
    co_await std::move(action);
}

// A record not read yet is read now: the chat wants the driver's push token.
// Unread, the chat opens with the driver as the complaint knows it.
static QCoro::Task<core::DriverModel> driverForChat(std::shared_ptr<HomeController> home, core::DriverModel driver) {
    try {
        const core::DriverModel read = co_await home->getDriverData(driver.id);
        // A record with an empty id is ignored, so the complaint's version of the driver is used.
        if (!read.id.isEmpty()) co_return read;
    } catch (const std::exception &e) {
        // A failed read is logged, not rethrown, so the chat still opens.
        app::logFailure("reading the complaint's driver", e);
    }
    co_return driver;
}

QCoro::Task<void> ComplaintDetailsDialog::chat() {
    if (!_in.onChat || !chatShown()) co_return;
    auto action = app::guardedAction(
        this,
        {.name = "opening the chat from a complaint", .gate = kComplaintStep},
        [this, onChat = _in.onChat, home = _workspace.home](app::ActionRun &run) -> QCoro::Task<void> {
            core::DriverModel driver = shownDriver();
            // Reads again only when the cache holds no record for this driver (never read, in
            // progress or failed); the driver passed in through Inputs counts as read.
            if (!_drivers.value(driver.id) && home) driver = co_await run(driverForChat(home, driver));
            // A failure from onChat is reported through run by the guarded action.
            co_await run(onChat(driver));
        });
    co_await std::move(action);
}

void ComplaintDetailsDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    // The rounded background fills the dialog's whole rectangle with no border.
    p.fillPath(path, palette::color(palette::lightSurface));
}
