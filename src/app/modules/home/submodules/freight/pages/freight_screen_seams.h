#pragma once

#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"

#include <functional>

class QWidget;

// The freight dialogs the freight lists open but that are built elsewhere:
// the freight details, the driver details and the driver linking. Each one
// plugs itself in by setting its entry once (in the home module):
//
//   FreightScreenSeams::current().openLinkDriver = [](QWidget *context, const core::FreightModel &f,
//                                                     std::function<void()> onClosed) { ... };
//
// An entry that is not set shows nothing and never calls onClosed. onClosed
// runs when the dialog closes, however it closes.
struct FreightScreenSeams {
    using Closed = std::function<void()>;

    // FreightDetailsDialog for the freight; a tap outside closes it. Falls
    // back to the workspace's own freight-details hook when this is not set.
    std::function<void(QWidget *context, const core::FreightModel &freight, Closed onClosed)> openFreightDetails;
    // DriverDetailsDialog for the driver; a tap outside closes it.
    std::function<void(QWidget *context, const core::DriverModel &driver, Closed onClosed)> openDriverDetails;
    // LinkDriverToFreightDialog for the freight; a tap outside does not close it.
    std::function<void(QWidget *context, const core::FreightModel &freight, Closed onClosed)> openLinkDriver;

    static FreightScreenSeams &current();

    // Calls the entry when it is set; otherwise nothing happens.
    static void freightDetails(QWidget *context, const core::FreightModel &freight, Closed onClosed = {});
    static void driverDetails(QWidget *context, const core::DriverModel &driver, Closed onClosed = {});
    static void linkDriver(QWidget *context, const core::FreightModel &freight, Closed onClosed = {});
};
