/*
 * Lets the user choose, among the current company's freights, one that has no unresolved
 * complaint, as the first step of a new complaint. reload reads the company's complaints and then
 * its freights through the workspace controllers. Each read is tagged with a generation number, so
 * only the newest read may fill the ReadView. showFreights filters the freights and hands them to
 * the view as a windowed list of cards. Tapping a card calls pick, which closes this dialog and
 * opens the new-complaint form in the same window, passing the creation callback on. A change of
 * company on the home controller starts a fresh read.
 */
#include "app/modules/home/submodules/complaints/pages/company_freight_complaint_dialog.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/pages/new_complaint_dialog.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/complaints/widgets/complaint_parts.h"
#include "app/modules/home/submodules/complaints/widgets/read_view.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/utils/guarded_action.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/cards/light_freight_card_desktop.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"

#include <QPainter>
#include <QStyle>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>
#include <optional>

using namespace design;
using namespace complaints;
using core::ComplaintModel;
using core::FreightModel;

CompanyFreightComplaintDialog::CompanyFreightComplaintDialog(const Workspace &workspace, std::function<void()> onCreated,
                                                             QWidget *parent)
    : QWidget(parent), _workspace(workspace), _onCreated(std::move(onCreated)) {
    setObjectName(QStringLiteral("companyFreightComplaintDialog"));
    // The list gives up height on a short window; it scrolls.
    setFixedWidth(sizeHint().width());
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 20);
    col->setSpacing(12);
    // The title row's close button closes whatever layer holds this dialog.
    col->addWidget(titleRow(QStringLiteral("Selecione um frete"), [this] { LayerHandle::containing(this).close(); }, this));
    _view = new ReadView(25, this);
    _view->setFixedWidth(kContentSize);
    // Stretch factor 1 gives the view all the height left under the title row.
    col->addWidget(_view, 1);
    // Without a home controller there is no company signal to follow. companyMaybeChanged ignores
    // signals that keep the same company.
    if (_workspace.home) connect(_workspace.home.get(), &HomeController::companyChanged, this, &CompanyFreightComplaintDialog::companyMaybeChanged);
    // The first read starts at once, so the view shows its loading state as soon as the dialog is
    // built.
    reload();
}

CompanyFreightComplaintDialog::~CompanyFreightComplaintDialog() = default;

CompanyFreightComplaintDialog *CompanyFreightComplaintDialog::open(const QWidget *context, const Workspace &workspace,
                                                                   std::function<void()> onCreated) {
    // The dialog is built without a parent and handed to the overlay host found from context,
    // centred and dismissible.
    auto *dialog = new CompanyFreightComplaintDialog(workspace, std::move(onCreated));
    OverlayHost::of(context)->open(dialog, {.dismissible = true, .placement = placement::centred()});
    return dialog;
}

QList<FreightModel> CompanyFreightComplaintDialog::freightsWithoutOpenComplaint(QList<FreightModel> freights,
                                                                                 const QList<ComplaintModel> &complaints) {
    // Only unresolved complaints block a freight. With complaints on A (open), A (resolved) and B
    // (resolved), taken is {A}, and freights [A, B, C] become [B, C] in the same order.
    QSet<QString> taken;
    for (const ComplaintModel &c : complaints)
        if (!isResolved(c)) taken.insert(c.idFrete);
    // The freights arrive by value, so removing from them leaves the caller's list untouched.
    freights.removeIf([&](const FreightModel &f) { return taken.contains(f.id); });
    return freights;
}

void CompanyFreightComplaintDialog::companyMaybeChanged() {
    // The id compared is the one recorded by the last reload. A signal for the same company reads
    // nothing.
    if (_workspace.home && _workspace.home->currentCompany().id != _companyId) reload();
}

void CompanyFreightComplaintDialog::showNone(const QString &message) {
    _view->showPanel({.title = QStringLiteral("Fretes não encontrados!"), .message = message,
                      .handlerType = HandlerType::emptyFreight, .showButton = true,
                      .buttonLabel = QStringLiteral("Voltar"), .onPressed = [self = QPointer(this)]() -> QCoro::Task<void> {
                          // The button's handler can run after the dialog is gone; the QPointer
                          // then turns it into a no-op.
                          if (self) LayerHandle::containing(self).close();
                          co_return;
                      }});
}

QCoro::Task<void> CompanyFreightComplaintDialog::reload() {
    // If any of the three controllers is missing, nothing is read and the view stays as it was.
    if (!_workspace.home || !_workspace.complaints || !_workspace.freights) co_return;
    // Each call takes a new number. If reloads 1 and 2 overlap, results or failures from run 1
    // that arrive after run 2 began fail the generation checks and are dropped.
    const int generation = ++_generation;
    // The id is recorded before reading, so companyMaybeChanged compares against the company being
    // read.
    _companyId = _workspace.home->currentCompany().id;
    _view->showLoading();
    // The panel's title names the read that failed.
    auto failedRead = std::make_shared<QString>(QStringLiteral("Erro ao carregar reclamações!"));
    QPointer<CompanyFreightComplaintDialog> self(this);
    // The retry holds a QPointer, so pressing it after the dialog is gone does nothing.
    const auto retry = [self]() -> QCoro::Task<void> {
        if (self) self->reload();
        co_return;
    };
    // Each reading is its own action: a newer one takes over the panel.
    auto action = app::guardedAction(
        this,
        {.name = "reading the freights to complain about",
         .key = QString::number(generation),
         .showFailure = [this, generation, failedRead, retry](const QString &text) {
             // A failure from an older reading would otherwise cover the newer reading's view.
             if (generation != _generation) return;
             _view->showFailure(*failedRead, text, retry);
         }},
        [this, generation, failedRead, companyId = _companyId, complaintsCtl = _workspace.complaints,
         freightsCtl = _workspace.freights](app::ActionRun &run) -> QCoro::Task<void> {
            const QList<ComplaintModel> complaints = co_await run(complaintsCtl->getComplaints(companyId));
            if (generation != _generation) co_return;
            *failedRead = QStringLiteral("Erro ao carregar fretes vinculados!");
            const QList<FreightModel> freights = co_await run(freightsCtl->getFreightList(companyId));
            if (generation != _generation) co_return;
            // The cards appear only after both reads succeed for the newest generation.
            showFreights(freights, complaints);
        });
    co_await std::move(action);
}

void CompanyFreightComplaintDialog::showFreights(const QList<FreightModel> &freights, const QList<ComplaintModel> &complaints) {
    // An empty freight list and a list emptied by the filter get different messages. _offered is
    // cleared so offered() does not report a stale list.
    if (freights.isEmpty()) {
        _offered.clear();
        showNone(QStringLiteral("Não encontramos fretes vinculados à esta empresa!"));
        return;
    }
    _offered = freightsWithoutOpenComplaint(freights, complaints);
    if (_offered.isEmpty()) {
        showNone(QStringLiteral("Não encontramos novos fretes vinculados à esta empresa!"));
        return;
    }
    // The cards leave room for the list's scroll bar beside them.
    const int cardWidth = kContentSize - ReadView::kListRightMargin - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Every freight of the company may be offered: only the cards in view are
    // built, each as tall as its lines need (the same for every card without a driver).
    const int cardHeight = LightFreightCardDesktop::heightFor(_offered.first(), core::DriverModel::create());
    _view->showWindowed(
        int(_offered.size()), cardHeight, 10, [this](int i) { return _offered.at(i).id; },
        [this, cardWidth](int i) -> QWidget * {
            // The factory returns null for an index past the offered list.
            if (i >= _offered.size()) return nullptr;
            // The freight is copied so the tap callback keeps its own value.
            const FreightModel f = _offered.at(i);
            return new LightFreightCardDesktop({.height = 160, .width = qreal(cardWidth),
                                                .onTap = [this, f] { pick(f); }, .freight = f,
                                                .driver = core::DriverModel::create(),
                                                .fillColor = QColor::fromRgba(0xB2E2E2E2),
                                                .borderColor = QColor::fromRgba(0x7F131313)});
        });
}

void CompanyFreightComplaintDialog::pick(const FreightModel &freight) {
    // The window is taken while the dialog is still inside its layer, before anything is closed.
    QPointer<QWidget> window(OverlayHost::of(this)->window());
    // The workspace and callback are copied into locals, so nothing after the close reads members
    // of this dialog.
    const Workspace workspace = _workspace;
    const std::function<void()> onCreated = _onCreated;
    showLoadingDialog(this).close();
    LayerHandle::containing(this).close();
    // If the window is gone, no form is opened.
    if (!window) return;
    // The form stays open after a save; the creation callback closes only
    // its saving indicator.
    auto form = std::make_shared<QPointer<NewComplaintDialog>>();
    *form = NewComplaintDialog::open(
        window, freight,
        [form, onCreated] {
            // A form already closed is skipped, but onCreated still runs.
            if (*form) (*form)->savingIndicator().close();
            if (onCreated) onCreated();
        },
        workspace);
}

void CompanyFreightComplaintDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A borderless white rounded card, radius 10, drawn behind the child widgets.
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}
