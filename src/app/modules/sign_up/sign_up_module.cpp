#include "app/modules/sign_up/sign_up_module.h"

#include "app/empty_page.h"

SignUpModule::SignUpModule() {
    page(QStringLiteral("/"), [](platform::router::Injector &) { return new EmptyPage(QStringLiteral("SignUpPage")); });
}
