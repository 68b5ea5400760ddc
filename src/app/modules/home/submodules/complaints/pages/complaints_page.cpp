/*
 * Builds the complaints section: a header with the new-complaint button, and a ReadView that shows
 * one of four things: a spinner, a failure with retry, an empty panel, or a windowed list of
 * complaint cards. reload reads the company's complaints and then its freights, and checks a
 * generation counter after each read so that only the latest reload touches the view. Any card tap
 * goes through openComplaint, which reads the newest complaint's driver and opens the details
 * viewer over all of _sorted. The viewer's chat button reaches chatWith. Viewer changes,
 * complaintsChanged and the home controller's signals all call reload again.
 */
#include "app/modules/home/submodules/complaints/pages/complaints_page.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/pages/company_freight_complaint_dialog.h"
#include "app/modules/home/submodules/complaints/pages/complaint_details_dialog.h"
#include "app/modules/home/submodules/complaints/pages/new_complaint_dialog.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/complaints/widgets/complaint_parts.h"
#include "app/modules/home/submodules/complaints/widgets/read_view.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/desktop_complaint_card.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/keyed_rows.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

using namespace design;
using namespace complaints;
using core::ComplaintModel;
using core::DriverModel;

namespace {

// Each card is 100 high with 10 above and below.
constexpr int kCardHeight = 100;
// The top and bottom window margins give the gap above the first card and below the last. Between
// cards the row spacing is 2 * kCardGap, which makes 20.
constexpr int kCardGap = 10;

// The card's tap; the page (not the card, which a reload may delete) carries it on.
QCoro::Task<void> openOn(QPointer<ComplaintsPage> page) {
    // The QPointer is null once the page is destroyed, so a tap that outlives the page does
    // nothing.
    if (page) co_await page->openComplaint();
}

// Uses the same page guard for the viewer's chat button. The driver is taken by value, so it
// outlives the caller's copy across the await.
QCoro::Task<void> chatOn(QPointer<ComplaintsPage> page, DriverModel driver) {
    if (page) co_await page->chatWith(std::move(driver));
}

} // namespace

// Builds the header and the view, connects every reload trigger, then starts the first reload.
// Overlapping reloads are harmless because each new one makes the older ones drop their results.
ComplaintsPage::ComplaintsPage(const Workspace &workspace, QWidget *parent) : QWidget(parent), _workspace(workspace) {
    setObjectName(QStringLiteral("complaintsPage"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(styledLabel(QStringLiteral("Reclamações"), LabelStyle{24, 600, palette::textDark}, this));
    titles->addWidget(styledLabel(QStringLiteral("Lista de reclamações abertas"), label_styles::subtitle, this));
    header->addLayout(titles, 1);
    // Opens the company/freight picker with this page as context. A complaint stored from there
    // reaches this list through complaintsChanged, connected below.
    _newButton = new SimpleIconButton({.height = 50, .width = 50, .fillColor = palette::color(palette::warningOrange),
                                       .iconColor = Qt::white, .iconSize = 30, .radius = 25, .icon = glyphs::add,
                                       .tooltip = QStringLiteral("Nova reclamação"),
                                       .onTap = [this] { CompanyFreightComplaintDialog::open(this, _workspace); }},
                                      this);
    header->addWidget(_newButton, 0, Qt::AlignVCenter);
    col->addLayout(header);
    col->addSpacing(20);
    _view = new ReadView(40, this);
    col->addWidget(_view, 1);
    if (_workspace.home) {
        connect(_workspace.home.get(), &HomeController::canRebuildChanged, this, [this] { reload(); });
        connect(_workspace.home.get(), &HomeController::companyChanged, this, [this] {
            // Reloads only when the company differs from the one the last reload recorded in
            // _companyId, so a repeated signal for the same company keeps the list.
            if (_workspace.home->currentCompany().id != _companyId) reload();
        });
    }
    // A complaint created, resolved or deleted from any screen (the viewer
    // opened by the new-complaint form too) shows in the list at once.
    if (_workspace.complaints)
        connect(_workspace.complaints.get(), &ComplaintsController::complaintsChanged, this, [this] { reload(); });
    reload();
}

ComplaintsPage::~ComplaintsPage() = default;

// stable_sort keeps complaints with equal abertoEm in the order they were read, and the list is
// taken by value. Example: 10:00, 12:00 (a), 12:00 (b) come out as 12:00 a, 12:00 b, 10:00.
QList<ComplaintModel> ComplaintsPage::sortedNewestFirst(QList<ComplaintModel> complaints) {
    std::stable_sort(complaints.begin(), complaints.end(),
                     [](const ComplaintModel &a, const ComplaintModel &b) { return a.abertoEm > b.abertoEm; });
    return complaints;
}

QCoro::Task<void> ComplaintsPage::reload() {
    // Each call takes a new generation. A read that finishes after a later call began sees a
    // different _generation and returns. Example: calls 1 and 2 both await; when call 1 resumes,
    // _generation is 2, so call 1 leaves the view to call 2.
    const int generation = ++_generation;
    _view->showLoading();
    // Without all three controllers only the spinner stays.
    if (!_workspace.home || !_workspace.complaints || !_workspace.freights) co_return;
    // The company is recorded before the rebuild check, so the companyChanged filter compares
    // against the company this reload was for.
    _companyId = _workspace.home->currentCompany().id;
    // While the workspace asks for a rebuild, only the spinner.
    if (_workspace.home->canRebuild()) co_return;
    // Everything the awaits need is copied out first. self detects that the page is gone, while
    // the controller pointers and the company id stay usable in any case.
    QPointer<ComplaintsPage> self(this);
    const QString companyId = _companyId;
    const auto complaintsCtl = _workspace.complaints;
    const auto freightsCtl = _workspace.freights;
    // Retry starts a fresh reload only if the page still exists.
    const auto retry = [self]() -> QCoro::Task<void> {
        if (self) self->reload();
        co_return;
    };

    std::optional<QList<ComplaintModel>> read;
    QString failure;
    // A thrown read leaves read empty and keeps its redacted message for the failure panel. A read
    // that returns, even an empty list, counts as a success.
    try {
        read = co_await complaintsCtl->getComplaints(companyId);
    } catch (const std::exception &e) {
        failure = errorTextOf(e);
    }
    // This check repeats after every await, because the page may be gone or a newer reload may own
    // the view.
    if (!self || generation != self->_generation) co_return;
    if (!read) {
        _view->showFailure(QStringLiteral("Erro ao carregar reclamações!"), failure, retry);
        co_return;
    }
    // With no complaints the freights are not read. Clearing _sorted makes openComplaint a no-op.
    if (read->isEmpty()) {
        _sorted.clear();
        _view->showPanel({.title = QStringLiteral("Não existem reclamações abertas para esta empresa!"),
                          .handlerType = HandlerType::emptyFreight});
        co_return;
    }
    // Sorting happens here so the freight read below works with the final order already fixed.
    const QList<ComplaintModel> sorted = sortedNewestFirst(*read);

    std::optional<QList<core::FreightModel>> freights;
    try {
        // The freight list only decides the failure and empty states; the cards come from the
        // complaints alone.
        freights = co_await freightsCtl->getFreightList(companyId);
    } catch (const std::exception &e) {
        failure = errorTextOf(e);
    }
    if (!self || generation != self->_generation) co_return;
    if (!freights) {
        _view->showFailure(QStringLiteral("Erro ao carregar fretes da empresa!"), failure, retry);
        co_return;
    }
    // A company without freights shows the no-freight panel even when it has complaints, and
    // _sorted is emptied.
    if (freights->isEmpty()) {
        _sorted.clear();
        _view->showPanel({.title = QStringLiteral("Não foi encontrado nenhum frete para esta empresa!"),
                          .handlerType = HandlerType::emptyFreight});
        co_return;
    }
    // _sorted is replaced only once both reads succeeded.
    _sorted = sorted;
    // Only the cards in view and a margin exist; a read again rebuilds only
    // the cards of complaints that changed.
    RowWindow *window = _view->showKeptWindow(kCardHeight, 2 * kCardGap,
                                              QMargins(0, kCardGap, ReadView::kListRightMargin, kCardGap));
    // The row manager is created on the first list shown and reused afterwards. It keys cards by
    // complaint id and compares complaints with ==.
    if (!_rows) {
        _rows = std::make_unique<WindowedRows<ComplaintModel>>(
            window, [](const ComplaintModel &c) { return c.id; },
            [](const ComplaintModel &a, const ComplaintModel &b) { return a == b; },
            [self](const ComplaintModel &c) -> QWidget * {
                // The tap captures only the page pointer, not the complaint, so every card opens
                // the same viewer.
                return new DesktopComplaintCard({.complaint = c, .height = kCardHeight, .onTap = [self] { return openOn(self); }});
            });
    }
    _rows->show(_sorted);
}

// The newest complaint's driver is read here; the viewer reads each other
// page's own driver as it is shown. A complaint without a driver, or one
// whose driver cannot be read, names the driver it stored.
static QCoro::Task<DriverModel> newestComplaintDriver(std::shared_ptr<HomeController> home, QString driverId) {
    // An empty driver id skips the read and returns a blank driver. A failed read is logged and
    // also yields a blank driver, so the viewer still opens.
    if (driverId.isEmpty()) co_return DriverModel::create();
    try {
        co_return co_await home->getDriverData(driverId);
    } catch (const std::exception &e) {
        app::logFailure("reading the complaint's driver", e);
    }
    co_return DriverModel::create();
}

// The viewer always starts at the newest complaint, whichever card was tapped.
QCoro::Task<void> ComplaintsPage::openComplaint() {
    // There is nothing to open without complaints or the home controller.
    if (_sorted.isEmpty() || !_workspace.home) co_return;
    // The body gets copies of home and _sorted, so a reload during the driver read does not change
    // the list the viewer receives.
    auto action = app::guardedAction(
        this, {.name = "opening the complaints", .loadingDialog = QStringLiteral("Carregando dados...")},
        [this, home = _workspace.home, complaints = _sorted](app::ActionRun &run) -> QCoro::Task<void> {
            // Only the first (newest) complaint's driver is read. The loading dialog is closed
            // once it is known, before the viewer opens.
            const DriverModel driver = co_await run(newestComplaintDriver(home, complaints.first().idMotorista));
            run.closeLoading();
            QPointer<ComplaintsPage> self(this);
            ComplaintDetailsDialog::Inputs in{.complaints = complaints, .driver = driver, .showChatButton = true};
            // Both callbacks hold a QPointer, so they do nothing once the page is destroyed.
            in.onChat = [self](DriverModel chosen) { return chatOn(self, std::move(chosen)); };
            // What the viewer changed shows in the list at once.
            in.onChanged = [self] {
                if (self) self->reload();
            };
            ComplaintDetailsDialog::open(this, std::move(in), _workspace);
        });
    co_await std::move(action);
}

// Returns the guarded action itself. describe replaces any exception's text with one fixed
// message, and the page is handed to the navigator as the chat's context through a QPointer.
QCoro::Task<void> ComplaintsPage::chatWith(DriverModel driver) {
    // On a failure no chat is selected and no dialog opens.
    return app::guardedAction(this,
                              {.name = "opening the chat from the complaints",
                               .loadingDialog = QStringLiteral("Carregando mensagens..."),
                               .describe = [](const std::exception &) {
                                   return QStringLiteral("Não foi possível abrir a conversa. Tente novamente.");
                               }},
                              [this, navigator = _workspace.navigator, driver](app::ActionRun &run) -> QCoro::Task<void> {
                                  const QPointer<QWidget> context(this);
                                  co_await run(navigator->openChat(context, driver));
                              });
}

