/*
 * Router module named signUp; its constructor registers the sign-up services and page.
 */
#pragma once

#include "platform/router/module.h"

class SignUpModule : public platform::router::Module {
public:
    SignUpModule();
    QString name() const override { return QStringLiteral("signUp"); }
};
