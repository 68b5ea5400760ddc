/*
 * Declares the router module named "login"; its constructor registers everything.
 */
#pragma once

#include "platform/router/module.h"

class LoginModule : public platform::router::Module {
public:
    LoginModule();
    QString name() const override { return QStringLiteral("login"); }
};
