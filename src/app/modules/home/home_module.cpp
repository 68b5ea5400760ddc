#include "app/modules/home/home_module.h"

#include "app/empty_page.h"

HomeModule::HomeModule() {
    page(QStringLiteral("/"), [](platform::router::Injector &) { return new EmptyPage(QStringLiteral("HomePage")); });
}
