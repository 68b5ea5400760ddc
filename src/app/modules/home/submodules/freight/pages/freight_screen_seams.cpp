/*
 * Holds the single process-wide table of freight dialog openers and routes each call to the entry
 * that is set. Only freight details falls back to the home page hooks.
 */
#include "app/modules/home/submodules/freight/pages/freight_screen_seams.h"

#include "app/modules/home/pages/home_page_hooks.h"

// A function-local static, created on first use and shared by every caller.
FreightScreenSeams &FreightScreenSeams::current() {
    static FreightScreenSeams seams;
    return seams;
}

// Tries its own entry first, then the home page hook. With neither set, nothing opens and onClosed
// is never run.
void FreightScreenSeams::freightDetails(QWidget *context, const core::FreightModel &freight, Closed onClosed) {
    if (const auto &open = current().openFreightDetails) open(context, freight, std::move(onClosed));
    else if (const auto &hook = HomePageHooks::current().openFreightDetails) hook(context, freight, std::move(onClosed));
}

// No fallback: an unset entry does nothing.
void FreightScreenSeams::driverDetails(QWidget *context, const core::DriverModel &driver, Closed onClosed) {
    if (const auto &open = current().openDriverDetails) open(context, driver, std::move(onClosed));
}

void FreightScreenSeams::linkDriver(QWidget *context, const core::FreightModel &freight, Closed onClosed) {
    if (const auto &open = current().openLinkDriver) open(context, freight, std::move(onClosed));
}
