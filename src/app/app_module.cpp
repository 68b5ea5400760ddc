#include "app/app_module.h"

#include "app/modules/home/home_module.h"
#include "app/modules/login/login_module.h"
#include "app/modules/sign_up/sign_up_module.h"

AppModule::AppModule() {
    mount(QStringLiteral("/"), std::make_shared<LoginModule>());
    mount(QStringLiteral("/signUp"), std::make_shared<SignUpModule>());
    mount(QStringLiteral("/home"), std::make_shared<HomeModule>());
}
