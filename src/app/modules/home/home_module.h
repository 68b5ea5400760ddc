#pragma once

#include "platform/router/module.h"

class HomeModule : public platform::router::Module {
public:
    HomeModule();
    QString name() const override { return QStringLiteral("home"); }
};
