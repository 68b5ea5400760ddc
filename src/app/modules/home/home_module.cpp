#include "app/modules/home/home_module.h"

#include "app/empty_page.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "app/modules/home/submodules/warehouses/repository/warehouse_repository.h"
#include "core/database/references.h"
#include "platform/router/injector.h"

using platform::router::Injector;

HomeModule::HomeModule() {
    lazySingleton<ChatRepository>([](Injector &) { return std::make_shared<ChatRepository>(FiredartRefs()); });
    lazySingleton<WarehouseRepository>([](Injector &) { return std::make_shared<WarehouseRepository>(FiredartRefs()); });
    lazySingleton<WarehouseController>(
        [](Injector &i) { return std::make_shared<WarehouseController>(i.get<WarehouseRepository>()); });
    page(QStringLiteral("/"), [](Injector &) { return new EmptyPage(QStringLiteral("HomePage")); });
}
