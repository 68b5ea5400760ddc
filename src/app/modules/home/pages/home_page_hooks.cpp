/*
 * Builds the program's default hooks, each of which looks up the home or freight controller from
 * the current router when it is called, and does nothing or gives an empty result when there is no
 * router or controller. Reads of the freight state go through existingFreightController, so they
 * never create the freight controller. Loads and the watch go through freightController, which may
 * create it. current() keeps one process-wide table, made from programDefaults on first use and
 * handed out by reference so tests can overwrite its members.
 */
#include "app/modules/home/pages/home_page_hooks.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/pages/company_under_review_dialog.h"
#include "app/modules/home/pages/incomplete_data_dialog.h"
#include "app/modules/home/pages/notifications_panel.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/dialogs/freight_details_dialog.h"
#include "app/modules/home/submodules/freight/dialogs/freight_details_dialog.h"
#include "platform/router/router.h"

namespace {

// Looked up at each call rather than captured, so a hook follows whichever router is current when
// it runs; null when there is no router.
std::shared_ptr<HomeController> homeController() {
    auto *router = platform::router::Router::current();
    return router ? router->get<HomeController>() : nullptr;
}

// The freight state when it exists now; it is never created just to be read.
std::shared_ptr<FreightController> existingFreightController() {
    auto *router = platform::router::Router::current();
    return router && router->has<FreightController>() ? router->get<FreightController>() : nullptr;
}

// Unlike existingFreightController, this calls get without checking has, so the freight state may
// be made here; only the hooks that load, watch or fetch use it.
std::shared_ptr<FreightController> freightController() {
    auto *router = platform::router::Router::current();
    return router ? router->get<FreightController>() : nullptr;
}

} // namespace

HomePageHooks HomePageHooks::programDefaults() {
    HomePageHooks hooks;
    hooks.openCompanyInAnalisysDialog = [](QWidget *context) {
        if (auto controller = homeController()) showCompanyInAnalisysDialog(context, controller);
    };
    hooks.openCompanyIncompleteDataDialog = [](QWidget *context) {
        if (auto controller = homeController()) showCompanyIncompleteDataDialog(context, controller);
    };
    // Gives nullptr without a home controller; closeDrawer is handed to the panel so the panel can
    // close its own drawer.
    hooks.buildNotificationsPanel = [](QWidget *parent, std::function<void()> closeDrawer) -> QWidget * {
        auto controller = homeController();
        if (!controller) return nullptr;
        NotificationsPanel::Inputs inputs;
        inputs.closeDrawer = std::move(closeDrawer);
        return new NotificationsPanel(controller, std::move(inputs), parent);
    };
    hooks.updateFreightList = [](QString companyId) -> QCoro::Task<void> {
        if (auto freights = freightController()) co_await freights->updateFreightList(companyId);
    };
    hooks.updateCompanyRating = [](QString companyId) -> QCoro::Task<void> {
        if (auto freights = freightController()) co_await freights->updateCompanyRating(companyId);
    };
    // With no freight state yet, the rating reads 0.0 and the count below reads 0, and no freight
    // state is created for the read.
    hooks.companyRating = [] {
        auto freights = existingFreightController();
        return freights ? freights->companyRating() : 0.0;
    };
    hooks.totalCompanyEvaliations = [] {
        auto freights = existingFreightController();
        return freights ? freights->totalCompanyEvaliations() : 0;
    };
    // receiver is the connection's context object, so onChange stops running once receiver is
    // destroyed; without a router nothing is connected.
    hooks.watchFreightState = [](QObject *receiver, std::function<void()> onChange) {
        if (auto freights = freightController())
            QObject::connect(freights.get(), &FreightController::changed, receiver, std::move(onChange));
    };
    // Scans the freights in list order and returns the first match, so of two freights sharing a
    // protocol the earlier one wins.
    hooks.freightWithProtocol = [](const QString &protocol) -> std::optional<core::FreightModel> {
        if (auto freights = existingFreightController())
            for (const core::FreightModel &freight : freights->freights())
                if (freight.protocolo == protocol) return freight;
        return std::nullopt;
    };
    hooks.loadedProtocols = [] {
        QSet<QString> protocols;
        if (auto freights = existingFreightController())
            for (const core::FreightModel &freight : freights->freights()) protocols.insert(freight.protocolo);
        return protocols;
    };
    // Without a freight controller the loaded copy comes back unchanged; a fetched freight with an
    // empty id is taken as gone and gives nothing.
    hooks.storedFreight = [](core::FreightModel loaded) -> QCoro::Task<std::optional<core::FreightModel>> {
        auto freights = freightController();
        if (!freights) co_return loaded;
        core::FreightModel freight = co_await freights->getFreight(loaded.id);
        if (freight.id.isEmpty()) co_return std::nullopt;
        co_return freight;
    };
    hooks.openFreightDetails = openFreightDetailsDialog;
    return hooks;
}

// A function-local static built from programDefaults once, on the first call, and returned by
// reference so assignments to its members last for the rest of the process.
HomePageHooks &HomePageHooks::current() {
    static HomePageHooks hooks = programDefaults();
    return hooks;
}
