#include "app/modules/login/login_module.h"

#include "app/empty_page.h"

LoginModule::LoginModule() {
    page(QStringLiteral("/"), [](platform::router::Injector &) { return new EmptyPage(QStringLiteral("LoginPage")); });
}
