#pragma once

#include "core/models/apps/freight_model.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QObject;
class QWidget;

// The screens and the freight state that the workspace shows but that live
// elsewhere: the company-status dialogs, the notifications panel, the
// freight list loaded at opening, the company rating and the freight-details
// dialog. Each hook that is not set does nothing (a freight hook gives
// nothing found), so the workspace opens without them; tests set their own.
struct HomePageHooks {
    // Company-status dialogs, each a layer that a tap outside does not close.
    std::function<void(QWidget *context)> openCompanyInAnalisysDialog;
    std::function<void(QWidget *context)> openCompanyIncompleteDataDialog;
    // The content of the end drawer, built anew at each opening; closeDrawer
    // closes the drawer.
    std::function<QWidget *(QWidget *parent, std::function<void()> closeDrawer)> buildNotificationsPanel;

    // The company's freights into the freight state (for the search).
    std::function<QCoro::Task<void>(QString companyId)> updateFreightList;
    // The company's average rating and number of ratings (for the main menu).
    std::function<QCoro::Task<void>(QString companyId)> updateCompanyRating;
    std::function<double()> companyRating;
    std::function<int()> totalCompanyEvaliations;
    // Runs onChange, in receiver's lifetime, whenever the freight state changes.
    std::function<void(QObject *receiver, std::function<void()> onChange)> watchFreightState;
    // The first loaded freight with that protocol.
    std::function<std::optional<core::FreightModel>(const QString &protocol)> freightWithProtocol;
    // The protocols of the loaded freights.
    std::function<QSet<QString>()> loadedProtocols;
    // The loaded freight as stored now; nothing when it no longer exists.
    std::function<QCoro::Task<std::optional<core::FreightModel>>(core::FreightModel loaded)> storedFreight;
    // Opens the freight-details dialog; onClosed runs when it closes.
    std::function<void(QWidget *context, const core::FreightModel &freight, std::function<void()> onClosed)>
        openFreightDetails;

    // The hooks in use (the program's own unless a test replaced them).
    static HomePageHooks &current();
    // The program's own hooks, wired to the screens that are part of the build.
    static HomePageHooks programDefaults();
};
