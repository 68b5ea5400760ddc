/*
 * Wraps WorkspaceScreens for tests. Each public std::function member, when set, takes over the
 * matching open or build call with the same arguments; when left empty, the call falls through to
 * the base class. A test creates one with over, assigns only the hooks it needs, and hands it to
 * the workspace as its navigator.
 */
#pragma once

// The program's navigator with the openers a test replaces: an opener the
// test leaves empty opens the program's own screen.

#include "app/modules/home/workspace_screens.h"

#include <functional>
#include <memory>

namespace home_testing {

class WatchedScreens : public WorkspaceScreens {
public:
    using WorkspaceScreens::WorkspaceScreens;

    // The workspace over these controllers with a WatchedScreens as its navigator.
    static std::shared_ptr<WatchedScreens> over(Workspace controllers) {
        return std::make_shared<WatchedScreens>(std::move(controllers));
    }

    // Each hook receives the callbacks as they are, so a replacement decides itself whether and
    // when to call onClosed.
    std::function<void(QWidget *, const core::FreightModel &, Closed)> freightDetails;
    std::function<void(QWidget *, const core::DriverModel &, Closed)> driverDetails;
    std::function<void(QWidget *, const core::FreightModel &, Closed)> linkDriver;
    // Its std::function<void(QString)> argument is the onCteKey callback of openCte, passed on
    // unchanged.
    std::function<void(QWidget *, const core::FreightModel &, const core::CompanyModel &, const QString &,
                       std::function<void(QString)>, Closed)>
        cte;
    std::function<void(QWidget *, const QString &, const core::FreightModel &, const core::CompanyModel &, Closed)> mdfe;
    std::function<void(QWidget *, const core::FreightModel &, std::function<void()>)> newComplaint;
    // A replacement must return a coroutine task, not a plain list, since findOpenComplaints
    // returns one.
    std::function<QCoro::Task<QList<core::ComplaintModel>>(QString)> openComplaints;
    // Receives every HomeSection, so a hook that means to replace one section must still return
    // something for the others.
    std::function<QWidget *(HomeSection, QWidget *)> section;

    void openFreightDetails(QWidget *context, const core::FreightModel &freight, Closed onClosed) override {
        // The callback is moved on whichever branch runs, so it is handed on exactly once.
        if (freightDetails) freightDetails(context, freight, std::move(onClosed));
        else WorkspaceScreens::openFreightDetails(context, freight, std::move(onClosed));
    }
    void openDriverDetails(QWidget *context, const core::DriverModel &driver, Closed onClosed) override {
        if (driverDetails) driverDetails(context, driver, std::move(onClosed));
        else WorkspaceScreens::openDriverDetails(context, driver, std::move(onClosed));
    }
    void openLinkDriver(QWidget *context, const core::FreightModel &freight, Closed onClosed) override {
        if (linkDriver) linkDriver(context, freight, std::move(onClosed));
        else WorkspaceScreens::openLinkDriver(context, freight, std::move(onClosed));
    }
    void openCte(QWidget *context, const core::FreightModel &freight, const core::CompanyModel &company,
                 const QString &driverId, std::function<void(QString)> onCteKey, Closed onClosed) override {
        if (cte) cte(context, freight, company, driverId, std::move(onCteKey), std::move(onClosed));
        else WorkspaceScreens::openCte(context, freight, company, driverId, std::move(onCteKey), std::move(onClosed));
    }
    void openMdfe(QWidget *context, const QString &cteKey, const core::FreightModel &freight,
                  const core::CompanyModel &company, Closed onClosed) override {
        if (mdfe) mdfe(context, cteKey, freight, company, std::move(onClosed));
        else WorkspaceScreens::openMdfe(context, cteKey, freight, company, std::move(onClosed));
    }
    void openNewComplaint(QWidget *context, const core::FreightModel &freight, std::function<void()> onCreated) override {
        if (newComplaint) newComplaint(context, freight, std::move(onCreated));
        else WorkspaceScreens::openNewComplaint(context, freight, std::move(onCreated));
    }
    QCoro::Task<QList<core::ComplaintModel>> findOpenComplaints(QString freightId) override {
        // The freight id is moved into whichever call runs.
        if (openComplaints) return openComplaints(std::move(freightId));
        return WorkspaceScreens::findOpenComplaints(std::move(freightId));
    }
    QWidget *buildSection(HomeSection which, QWidget *parent) override {
        // Returns whatever the hook returns, null included.
        if (section) return section(which, parent);
        return WorkspaceScreens::buildSection(which, parent);
    }
};

} // namespace home_testing
