/*
 * Registers the login area with the router: one shared LoginRepository over FiredartRefs() and the
 * FirebaseAuth instance, one LoginController over that repository, and the login page at the
 * module's root path.
 */
#include "app/modules/login/login_module.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/login/controller/login_controller.h"
#include "app/modules/login/pages/login_page.h"
#include "app/modules/login/repository/login_repository.h"
#include "core/database/references.h"
#include "platform/auth/firebase_auth.h"
#include "platform/router/injector.h"

using platform::router::Injector;

LoginModule::LoginModule() {
    singleton<LoginRepository>([](Injector &) {
        return std::make_shared<LoginRepository>(FiredartRefs(), platform::auth::FirebaseAuth::instance());
    });
    singleton<LoginController>([](Injector &i) { return std::make_shared<LoginController>(i.get<LoginRepository>()); });
    // HomeController is looked up from the injector; this module registers none itself.
    page(QStringLiteral("/"), [](Injector &i) -> QObject * {
        return new LoginPage(i.get<LoginController>(), i.get<HomeController>());
    });
}
