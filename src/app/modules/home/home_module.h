#pragma once

#include "app/modules/home/workspace.h"
#include "platform/router/module.h"

#include <functional>

class HomeModule : public platform::router::Module {
public:
    // Makes the workspace from its controllers; the program's navigator
    // (programWorkspace) when not given. Tests watch what screens open this way.
    using Screens = std::function<Workspace(Workspace controllers)>;

    explicit HomeModule(Screens screens = {});
    QString name() const override { return QStringLiteral("home"); }
};
