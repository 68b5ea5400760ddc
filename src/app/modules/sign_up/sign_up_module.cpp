/*
 * Registers the sign-up services and page with the router's injector: the repository as a
 * singleton over fresh FiredartRefs and the shared authentication instance, the controller as a
 * singleton built from that repository, and the sign-up page at "/" given that controller.
 */
#include "app/modules/sign_up/sign_up_module.h"

#include "app/modules/sign_up/controller/sign_up_controller.h"
#include "app/modules/sign_up/pages/sign_up_page.h"
#include "app/modules/sign_up/repository/sign_up_repository.h"
#include "core/database/references.h"
#include "platform/auth/firebase_auth.h"
#include "platform/router/injector.h"

using platform::router::Injector;

SignUpModule::SignUpModule() {
    singleton<SignUpRepository>([](Injector &) {
        return std::make_shared<SignUpRepository>(FiredartRefs(), platform::auth::FirebaseAuth::instance());
    });
    singleton<SignUpController>([](Injector &i) { return std::make_shared<SignUpController>(i.get<SignUpRepository>()); });
    page(QStringLiteral("/"), [](Injector &i) -> QObject * { return new SignUpPage(i.get<SignUpController>()); });
}
