#pragma once

#include "app/modules/home/home_module.h"
#include "platform/router/module.h"

// The root module: the workspace state that outlives a sign-out, and the
// three areas of the program.
class AppModule : public platform::router::Module {
public:
    // screens: how the home module makes its workspace (tests watch what opens).
    explicit AppModule(HomeModule::Screens screens = {});
    QString name() const override { return QStringLiteral("app"); }
};
