#include "app/modules/home/home_module.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/pages/home_page.h"
#include "app/modules/home/pages/home_page_sections.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/pages/complaints_page.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/dashboard/pages/dashboard_page.h"
#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "app/modules/home/submodules/chats/pages/chats_page.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/linking/link_driver_dialog.h"
#include "app/modules/home/submodules/freight/payment/pix_payment_dialog.h"
#include "app/modules/home/submodules/freight/pages/freights_page.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/fiscal_dialog_parts.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "app/modules/home/submodules/warehouses/pages/warehouses_page.h"
#include "app/modules/home/submodules/warehouses/repository/warehouse_repository.h"
#include "core/database/references.h"
#include "platform/router/injector.h"

using platform::router::Injector;

HomeModule::HomeModule() {
    lazySingleton<ChatRepository>([](Injector &) { return std::make_shared<ChatRepository>(FiredartRefs()); });
    lazySingleton<ChatController>([](Injector &) { return std::make_shared<ChatController>(); });
    lazySingleton<WarehouseRepository>([](Injector &) { return std::make_shared<WarehouseRepository>(FiredartRefs()); });
    lazySingleton<WarehouseController>(
        [](Injector &i) { return std::make_shared<WarehouseController>(i.get<WarehouseRepository>()); });
    lazySingleton<FreightRepository>([](Injector &) { return std::make_shared<FreightRepository>(FiredartRefs()); });
    lazySingleton<FreightController>([](Injector &i) {
        auto freights = std::make_shared<FreightController>(i.get<FreightRepository>());
        // Ids that other programs write (notifications, complaints, a driver's
        // copies) open only the signed-in company's own freights.
        std::weak_ptr<HomeController> home = i.get<HomeController>();
        freights->limitToCompany([home] {
            const auto controller = home.lock();
            return controller ? controller->currentCompany().id : QString();
        });
        // The dashboard counts the freights the workspace follows instead of
        // reading them again.
        if (const auto controller = home.lock()) {
            std::weak_ptr<FreightController> held = freights;
            controller->setHeldFreights([held](const QString &companyId) -> const QList<core::FreightModel> * {
                const auto f = held.lock();
                return f ? f->heldFreights(companyId) : nullptr;
            });
            QObject::connect(freights.get(), &FreightController::heldFreightsChanged, controller.get(),
                             &HomeController::noteFreightsChanged);
        }
        return freights;
    });

    lazySingleton<ComplaintsController>(
        [](Injector &i) { return std::make_shared<ComplaintsController>(i.get<ComplaintsRepository>()); });
    lazySingleton<ComplaintsRepository>([](Injector &) { return std::make_shared<ComplaintsRepository>(FiredartRefs()); });
    complaints::registerComplaintDialogs();
    // The progress cards' CT-e and MDF-e issuing dialogs.
    fiscal_dialogs::registerFiscalDialogs();

    // The freight lists' linking and driver-details dialogs, and the progress cards' Pix payment.
    linking::registerLinkingDialogs();
    pix::registerPixPayment();

    // The workspace's sections; a section not defined here shows an empty page.
    HomeSections::define(HomeSection::dashboard,
                         [](Injector &i, QWidget *parent) { return new DashboardPage(i.get<HomeController>(), parent); });

    HomeSections::define(HomeSection::warehouses, [](Injector &i, QWidget *parent) {
        return new WarehousesPage({i.get<WarehouseController>(), i.get<HomeController>()}, parent);
    });
    HomeSections::define(HomeSection::freights, [](Injector &i, QWidget *parent) {
        return new FreightsPage({i.get<HomeController>(), i.get<FreightController>(), i.get<WarehouseController>()}, parent);
    });

    HomeSections::define(HomeSection::chats, [](Injector &i, QWidget *parent) {
        return new ChatsPage(i.get<HomeController>(), i.get<ChatController>(), parent);
    });

    HomeSections::define(HomeSection::complaints, [](Injector &, QWidget *parent) {
        return new ComplaintsPage(ComplaintScreens::fromContainer(), parent);
    });

    page(QStringLiteral("/"), [](Injector &i) { return new HomePage(i.get<HomeController>()); });
}
