#pragma once

#include "platform/router/module.h"

// The root module: the workspace state that outlives a sign-out, and the
// three areas of the program.
class AppModule : public platform::router::Module {
public:
    AppModule();
    QString name() const override { return QStringLiteral("app"); }
};
