#pragma once

#include "app/modules/home/workspace.h"

#include <memory>

// The program's navigator: each opener builds its screen with the workspace.
// The one place that knows every area's dialogs; a test overrides the openers
// it watches.
class WorkspaceScreens : public Navigator, public std::enable_shared_from_this<WorkspaceScreens> {
public:
    // The controllers of the workspace; its navigator is this object.
    explicit WorkspaceScreens(Workspace controllers);

    // The controllers with this navigator.
    Workspace workspace();

    void openFreightDetails(QWidget *context, const core::FreightModel &freight, Closed onClosed) override;
    void openDriverDetails(QWidget *context, const core::DriverModel &driver, Closed onClosed) override;
    void openLinkDriver(QWidget *context, const core::FreightModel &freight, Closed onClosed) override;
    void openPixPayment(QWidget *context, const core::FreightModel &freight) override;
    void openCte(QWidget *context, const core::FreightModel &freight, const core::CompanyModel &company,
                 const QString &driverId, std::function<void(QString)> onCteKey, Closed onClosed) override;
    void openMdfe(QWidget *context, const QString &cteKey, const core::FreightModel &freight,
                  const core::CompanyModel &company, Closed onClosed) override;
    void openNewComplaint(QWidget *context, const core::FreightModel &freight, std::function<void()> onCreated) override;
    void openComplaintDetails(QWidget *context, const QList<core::ComplaintModel> &complaints,
                              const core::DriverModel &driver, bool showChat, std::function<void()> onChat,
                              Closed onClosed) override;
    QCoro::Task<QList<core::ComplaintModel>> findOpenComplaints(QString freightId) override;
    QCoro::Task<design::LayerHandle> openChat(QPointer<QWidget> context, core::DriverModel driver) override;
    void openNewWarehouse(QWidget *context, bool dismissible, Closed onClosed) override;
    void openWarehouseQrCode(QWidget *context, const core::WarehouseModel &warehouse) override;
    void openCompanyUnderReview(QWidget *context) override;
    void openCompanyIncompleteData(QWidget *context) override;
    QWidget *buildNotificationsPanel(QWidget *parent, std::function<void()> closeDrawer) override;
    QWidget *buildSection(HomeSection section, QWidget *parent) override;

private:
    Workspace _controllers;
};

// A workspace over these controllers whose navigator is the program's.
Workspace programWorkspace(Workspace controllers);
