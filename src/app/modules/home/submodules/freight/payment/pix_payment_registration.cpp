/*
 * Connects the progress card's Pix action to payWithPix by filling the openPixPayment seam. Each
 * call takes both controllers from the current router and does nothing when there is no router.
 */
#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/dialogs/progress_card_seams.h"
#include "app/modules/home/submodules/freight/payment/pix_payment_dialog.h"
#include "platform/router/router.h"

namespace pix {

void registerPixPayment() {
    ProgressCardSeams::current().openPixPayment = [](QWidget *context, const core::FreightModel &freight) {
        auto *router = platform::router::Router::current();
        if (!router) return;
        Dependencies deps{router->get<HomeController>(), router->get<FreightController>(), {}};
        // An empty createOrder selects the service singleton; the returned task is not awaited.
        payWithPix(QPointer<QWidget>(context), freight, std::move(deps));
    };
}

} // namespace pix
