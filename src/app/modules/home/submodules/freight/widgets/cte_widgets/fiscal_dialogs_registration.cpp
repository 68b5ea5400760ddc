/*
 * Installs the CT-e and MDF-e dialog openers into the shared ProgressCardSeams, so code that holds
 * only the seams can open these stepper dialogs. Each opener looks up the current router's
 * HomeController and FreightController and passes them to the dialog as its Dependencies. When no
 * router is current, the request is dropped.
 */
#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/dialogs/progress_card_seams.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/fiscal_dialog_parts.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/stepper_widget.h"
#include "app/modules/home/submodules/freight/widgets/mdfe_widgets/mdfe_stepper.h"
#include "platform/router/router.h"

namespace fiscal_dialogs {

namespace {
// Returns nullopt when no router is current. Otherwise it builds Dependencies from whatever the
// router's get returns for the two controllers.
std::optional<Dependencies> running() {
    auto *router = platform::router::Router::current();
    if (!router) return std::nullopt;
    return Dependencies{router->get<HomeController>(), router->get<FreightController>()};
}
} // namespace

void registerFiscalDialogs() {
    ProgressCardSeams::current().openCteDialog = [](QWidget *context, const core::FreightModel &freight,
                                                    const core::CompanyModel &company, const QString &driverId,
                                                    std::function<void(QString)> onCteKey,
                                                    ProgressCardSeams::Closed onClosed) {
        // When there is no router, the opener returns before opening anything, so onClosed is
        // never called for this request.
        auto deps = running();
        if (!deps) return;
        // The braces follow the field order of StepperWidget::Inputs: onCteKey, freight, company,
        // driverId.
        StepperWidget::open(context, {std::move(onCteKey), freight, company, driverId}, std::move(*deps),
                            std::move(onClosed));
    };
    ProgressCardSeams::current().openMdfeDialog = [](QWidget *context, const QString &cteKey,
                                                     const core::FreightModel &freight,
                                                     const core::CompanyModel &company,
                                                     ProgressCardSeams::Closed onClosed) {
        // As for the CT-e opener, a missing router drops the request and onClosed never fires.
        auto deps = running();
        if (!deps) return;
        MdfeStepper::open(context, {cteKey, freight, company}, std::move(*deps), std::move(onClosed));
    };
}

} // namespace fiscal_dialogs
