/*
 * Registers the workspace's repositories and controllers as lazy singletons, builds the Workspace
 * from them, and maps "/" to the HomePage that shows it. FreightController and HomeController are
 * linked only through weak pointers, so neither one keeps the other alive. The freight side asks
 * home for the current company id whenever it needs it. The home side reads the freights the
 * freight controller holds and is told when they change. The Workspace is created once and shared.
 */
#include "app/modules/home/home_module.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/pages/home_page.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "app/modules/home/submodules/warehouses/repository/warehouse_repository.h"
#include "app/modules/home/workspace_screens.h"
#include "core/database/references.h"
#include "platform/router/injector.h"

using platform::router::Injector;

HomeModule::HomeModule(Screens screens) {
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
        // The id is read each time the callback runs, not once when the controller is built, so it
        // follows sign-outs and company changes. Once HomeController is gone, the callback gives
        // an empty id.
        freights->limitToCompany([home] {
            const auto controller = home.lock();
            return controller ? controller->currentCompany().id : QString();
        });
        // The dashboard counts the freights the workspace follows instead of
        // reading them again.
        if (const auto controller = home.lock()) {
            // The link is weak so that HomeController, which owns this callback, does not own
            // FreightController and create a cycle.
            std::weak_ptr<FreightController> held = freights;
            controller->setHeldFreights([held](const QString &companyId) -> const QList<core::FreightModel> * {
                const auto f = held.lock();
                return f ? f->heldFreights(companyId) : nullptr;
            });
            // Passing the controller as context means Qt drops this connection when either object
            // is destroyed.
            QObject::connect(freights.get(), &FreightController::heldFreightsChanged, controller.get(),
                             &HomeController::noteFreightsChanged);
        }
        return freights;
    });

    lazySingleton<ComplaintsController>(
        [](Injector &i) { return std::make_shared<ComplaintsController>(i.get<ComplaintsRepository>()); });
    lazySingleton<ComplaintsRepository>([](Injector &) { return std::make_shared<ComplaintsRepository>(FiredartRefs()); });

    // The workspace every screen after login works with, built once.
    lazySingleton<Workspace>([screens = std::move(screens)](Injector &i) {
        // The last member is left null here; the screens function or programWorkspace receives the
        // set as it is.
        Workspace controllers{i.get<HomeController>(), i.get<FreightController>(),    i.get<WarehouseController>(),
                              i.get<ChatController>(), i.get<ComplaintsController>(), nullptr};
        // Tests pass screens to watch what opens; the program's own navigator is used when none is
        // given.
        return std::make_shared<Workspace>(screens ? screens(controllers) : programWorkspace(controllers));
    });
    page(QStringLiteral("/"), [](Injector &i) { return new HomePage(*i.get<Workspace>()); });
}
