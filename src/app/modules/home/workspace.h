#pragma once

#include "core/models/apps/company_model.h"
#include "core/models/apps/complaint_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/warehouse_model.h"
#include "design_system/overlay/overlay_host.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>

class ChatController;
class ComplaintsController;
class FreightController;
class HomeController;
class QWidget;
class WarehouseController;

// The workspace's five sections, in the order of the main menu.
enum class HomeSection { dashboard = 0, freights = 1, warehouses = 2, chats = 3, complaints = 4 };
inline constexpr int kHomeSectionCount = 5;

// How a screen reaches a screen of another area: one named opener each, so
// a screen names what it opens and never includes the other area's pages.
// Every dialog is a layer over the window of context; onClosed runs once it
// closed, however it closes. The program's openers are WorkspaceScreens;
// tests give their own.
class Navigator {
public:
    using Closed = std::function<void()>;
    virtual ~Navigator() = default;

    // FreightDetailsDialog; a tap outside closes it.
    virtual void openFreightDetails(QWidget *context, const core::FreightModel &freight, Closed onClosed) = 0;
    // DriverDetailsDialog; a tap outside closes it.
    virtual void openDriverDetails(QWidget *context, const core::DriverModel &driver, Closed onClosed) = 0;
    // LinkDriverToFreightDialog; a tap outside does not close it.
    virtual void openLinkDriver(QWidget *context, const core::FreightModel &freight, Closed onClosed) = 0;
    // The whole "Pagar com Pix" flow: re-reading the freight and the driver,
    // creating the order when needed and showing the payment dialog.
    virtual void openPixPayment(QWidget *context, const core::FreightModel &freight) = 0;
    // The CT-e stepper; onCteKey receives the access key of an issued CT-e.
    virtual void openCte(QWidget *context, const core::FreightModel &freight, const core::CompanyModel &company,
                         const QString &driverId, std::function<void(QString)> onCteKey, Closed onClosed) = 0;
    // The MDF-e stepper; cteKey is "" when no CT-e was issued from the card.
    virtual void openMdfe(QWidget *context, const QString &cteKey, const core::FreightModel &freight,
                          const core::CompanyModel &company, Closed onClosed) = 0;
    // NewComplaintDialog. Once the complaint is saved the dialog closes its
    // saving indicator and itself, then calls onCreated.
    virtual void openNewComplaint(QWidget *context, const core::FreightModel &freight,
                                  std::function<void()> onCreated) = 0;
    // ComplaintDetailsDialog over the complaints, with the chat button shown
    // when showChat; onChat opens the chat with the driver.
    virtual void openComplaintDetails(QWidget *context, const QList<core::ComplaintModel> &complaints,
                                      const core::DriverModel &driver, bool showChat, std::function<void()> onChat,
                                      Closed onClosed) = 0;
    // The freight's complaints whose "resolvido" step is not done.
    virtual QCoro::Task<QList<core::ComplaintModel>> findOpenComplaints(QString freightId) = 0;
    // The current company's chat with the driver, created when there is none,
    // selected and shown in the messages dialog. Returns once the dialog is
    // open; a failed read or write reaches the caller and opens nothing.
    virtual QCoro::Task<design::LayerHandle> openChat(QPointer<QWidget> context, core::DriverModel driver) = 0;
    // NewWarehouseDialog for a new warehouse of the current company.
    virtual void openNewWarehouse(QWidget *context, bool dismissible, Closed onClosed) = 0;
    // The warehouse's QR code.
    virtual void openWarehouseQrCode(QWidget *context, const core::WarehouseModel &warehouse) = 0;
    // The company-status dialogs, layers that a tap outside does not close.
    virtual void openCompanyUnderReview(QWidget *context) = 0;
    virtual void openCompanyIncompleteData(QWidget *context) = 0;
    // The content of the notifications drawer, built anew at each opening;
    // closeDrawer closes the drawer.
    virtual QWidget *buildNotificationsPanel(QWidget *parent, std::function<void()> closeDrawer) = 0;
    // The section's page, built each time it is shown; nullptr when the
    // section has none (the workspace shows an empty page).
    virtual QWidget *buildSection(HomeSection section, QWidget *parent) = 0;
};

// What every screen after login works with: the controllers of the areas
// and the navigator. The home module builds one; pages and dialogs take it
// by reference in their constructors and keep what they use.
struct Workspace {
    std::shared_ptr<HomeController> home;
    std::shared_ptr<FreightController> freights;
    std::shared_ptr<WarehouseController> warehouses;
    std::shared_ptr<ChatController> chats;
    std::shared_ptr<ComplaintsController> complaints;
    std::shared_ptr<Navigator> navigator;

    Navigator &go() const { return *navigator; }
};
