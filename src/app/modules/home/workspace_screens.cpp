/*
 * Implements Navigator for the running program, each opener handing the relevant controllers to
 * the dialog or page it opens. WorkspaceScreens stores the controllers without a navigator. Its
 * workspace() returns a copy whose navigator is the object itself, which is how pages built here
 * open further screens. Because workspace() calls shared_from_this, a shared_ptr must own the
 * object before any opener runs, which programWorkspace ensures.
 */
#include "app/modules/home/workspace_screens.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/pages/company_under_review_dialog.h"
#include "app/modules/home/pages/incomplete_data_dialog.h"
#include "app/modules/home/pages/messages_dialog.h"
#include "app/modules/home/pages/notifications_panel.h"
#include "app/modules/home/submodules/chats/pages/chats_page.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/pages/complaint_details_dialog.h"
#include "app/modules/home/submodules/complaints/pages/complaints_page.h"
#include "app/modules/home/submodules/complaints/pages/new_complaint_dialog.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/dashboard/pages/dashboard_page.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/dialogs/freight_details_dialog.h"
#include "app/modules/home/submodules/freight/linking/driver_details_dialog.h"
#include "app/modules/home/submodules/freight/linking/link_driver_dialog.h"
#include "app/modules/home/submodules/freight/pages/freights_page.h"
#include "app/modules/home/submodules/freight/payment/pix_payment_dialog.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/fiscal_dialog_parts.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/stepper_widget.h"
#include "app/modules/home/submodules/freight/widgets/mdfe_widgets/mdfe_stepper.h"
#include "app/modules/home/submodules/warehouses/pages/new_warehouse_dialog.h"
#include "app/modules/home/submodules/warehouses/pages/warehouse_qr_code_dialog.h"
#include "app/modules/home/submodules/warehouses/pages/warehouses_page.h"

WorkspaceScreens::WorkspaceScreens(Workspace controllers) : _controllers(std::move(controllers)) {
    // The stored copy never holds a navigator, since a shared pointer to itself would keep this
    // object alive for good; workspace() adds it to each copy instead.
    _controllers.navigator.reset();
}

Workspace WorkspaceScreens::workspace() {
    Workspace w = _controllers;
    // shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the object, e.g. inside
    // the constructor.
    w.navigator = shared_from_this();
    return w;
}

Workspace programWorkspace(Workspace controllers) {
    // The temporary owner ends here; the navigator in the returned Workspace is what keeps the
    // screens object alive.
    return std::make_shared<WorkspaceScreens>(std::move(controllers))->workspace();
}

void WorkspaceScreens::openFreightDetails(QWidget *context, const core::FreightModel &freight, Closed onClosed) {
    // Nothing opens when context is null.
    if (context) FreightDetailsDialog::open(context, freight, workspace(), std::move(onClosed));
}

void WorkspaceScreens::openDriverDetails(QWidget *context, const core::DriverModel &driver, Closed onClosed) {
    // The driver dialog gets only the home and freight controllers, not the whole workspace.
    DriverDetailsDialog::open(context, driver, _controllers.home, _controllers.freights, std::move(onClosed));
}

void WorkspaceScreens::openLinkDriver(QWidget *context, const core::FreightModel &freight, Closed onClosed) {
    LinkDriverToFreightDialog::open(context, freight, workspace(), std::move(onClosed));
}

void WorkspaceScreens::openPixPayment(QWidget *context, const core::FreightModel &freight) {
    // The context goes in as a QPointer, which turns null if the widget is destroyed while the
    // flow runs.
    pix::payWithPix(QPointer<QWidget>(context), freight, {_controllers.home, _controllers.freights, {}});
}

void WorkspaceScreens::openCte(QWidget *context, const core::FreightModel &freight, const core::CompanyModel &company,
                               const QString &driverId, std::function<void(QString)> onCteKey, Closed onClosed) {
    StepperWidget::open(context, {std::move(onCteKey), freight, company, driverId},
                        {_controllers.home, _controllers.freights}, std::move(onClosed));
}

void WorkspaceScreens::openMdfe(QWidget *context, const QString &cteKey, const core::FreightModel &freight,
                                const core::CompanyModel &company, Closed onClosed) {
    MdfeStepper::open(context, {cteKey, freight, company}, {_controllers.home, _controllers.freights},
                      std::move(onClosed));
}

void WorkspaceScreens::openNewComplaint(QWidget *context, const core::FreightModel &freight,
                                        std::function<void()> onCreated) {
    // The holder is made before open() so the completion callback, built first, can reach the
    // dialog open() returns; if that dialog is already gone the closing is skipped and onCreated
    // still runs.
    auto form = std::make_shared<QPointer<NewComplaintDialog>>();
    *form = NewComplaintDialog::open(
        context, freight,
        [form, onCreated] {
            // The card's flow: the saving indicator and the form close, then the card's action.
            if (*form) {
                (*form)->savingIndicator().close();
                design::LayerHandle::containing(*form).close();
            }
            if (onCreated) onCreated();
        },
        workspace());
}

void WorkspaceScreens::openComplaintDetails(QWidget *context, const QList<core::ComplaintModel> &complaints,
                                            const core::DriverModel &driver, bool showChat,
                                            std::function<void()> onChat, Closed onClosed) {
    ComplaintDetailsDialog::Inputs in{.complaints = complaints, .driver = driver, .showChatButton = showChat};
    // The dialog takes a coroutine receiving the driver; this one ignores the driver and calls the
    // plain callback. Without onChat the field stays unset.
    if (onChat) in.onChat = [onChat](core::DriverModel) -> QCoro::Task<void> {
        onChat();
        co_return;
    };
    ComplaintDetailsDialog::open(context, std::move(in), workspace(), std::move(onClosed));
}

QCoro::Task<QList<core::ComplaintModel>> WorkspaceScreens::findOpenComplaints(QString freightId) {
    // Copied so the controller stays alive across the await even if the screens object goes.
    const auto controller = _controllers.complaints;
    QList<core::ComplaintModel> list = co_await controller->getFreightComplaints(freightId);
    // Only complaints isResolved rejects are kept, so a freight whose complaints are all resolved
    // gives an empty list.
    list.removeIf([](const core::ComplaintModel &c) { return isResolved(c); });
    co_return list;
}

QCoro::Task<design::LayerHandle> WorkspaceScreens::openChat(QPointer<QWidget> context, core::DriverModel driver) {
    return openMessagesDialogWith(std::move(context), _controllers.home, std::move(driver));
}

void WorkspaceScreens::openNewWarehouse(QWidget *context, bool dismissible, Closed onClosed) {
    NewWarehouseDialog::Dependencies deps;
    deps.controller = _controllers.warehouses;
    const std::shared_ptr<HomeController> home = _controllers.home;
    // Asked at each use, so the dialog sees the company current at that moment; "" without a home
    // controller.
    deps.companyId = [home] { return home ? home->currentCompany().id : QString(); };
    NewWarehouseDialog::open(context, core::WarehouseModel::newInstance(), std::move(onClosed), std::move(deps),
                             dismissible);
}

void WorkspaceScreens::openWarehouseQrCode(QWidget *context, const core::WarehouseModel &warehouse) {
    WarehouseQrCodeDialog::open(context, warehouse);
}

void WorkspaceScreens::openCompanyUnderReview(QWidget *context) {
    showCompanyInAnalisysDialog(context, _controllers.home);
}

void WorkspaceScreens::openCompanyIncompleteData(QWidget *context) {
    showCompanyIncompleteDataDialog(context, _controllers.home);
}

QWidget *WorkspaceScreens::buildNotificationsPanel(QWidget *parent, std::function<void()> closeDrawer) {
    NotificationsPanel::Inputs inputs;
    inputs.closeDrawer = std::move(closeDrawer);
    return new NotificationsPanel(workspace(), std::move(inputs), parent);
}

QWidget *WorkspaceScreens::buildSection(HomeSection section, QWidget *parent) {
    switch (section) {
    case HomeSection::dashboard: return new DashboardPage(workspace(), parent);
    case HomeSection::freights: return new FreightsPage(workspace(), parent);
    case HomeSection::warehouses: return new WarehousesPage(workspace(), parent);
    // The chats page takes its two controllers directly rather than the whole workspace.
    case HomeSection::chats: return new ChatsPage(_controllers.home, _controllers.chats, parent);
    case HomeSection::complaints: return new ComplaintsPage(workspace(), parent);
    }
    // Reached only for a value outside the five enumerators.
    return nullptr;
}
