/*
 * Root module setup. It registers HomeRepository over the Firedart references and the shared
 * FirebaseAuth instance, and HomeController over the injected repository. It then mounts the
 * login, sign-up and home modules at /, /signUp and /home.
 */
#include "app/app_module.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/home_module.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/login/login_module.h"
#include "app/modules/sign_up/sign_up_module.h"
#include "core/database/references.h"
#include "platform/router/injector.h"
#include "platform/auth/firebase_auth.h"

using platform::router::Injector;

AppModule::AppModule(HomeModule::Screens screens) {
    // The controller gets its repository through the injector rather than building its own.
    lazySingleton<HomeController>(
        [](Injector &i) { return std::make_shared<HomeController>(i.get<HomeRepository>()); });
    lazySingleton<HomeRepository>([](Injector &) {
        return std::make_shared<HomeRepository>(FiredartRefs(), platform::auth::FirebaseAuth::instance());
    });
    mount(QStringLiteral("/"), std::make_shared<LoginModule>());
    mount(QStringLiteral("/signUp"), std::make_shared<SignUpModule>());
    mount(QStringLiteral("/home"), std::make_shared<HomeModule>(std::move(screens)));
}
