#pragma once

#include <QCoroTask>
#include <functional>

namespace design {

// A caller's action that a component starts and, where it says so, awaits.
using Callback = std::function<void()>;
using AsyncCallback = std::function<QCoro::Task<void>()>;
using FlagCallback = std::function<void(bool)>;
using TextCallback = std::function<void(const QString &)>;

} // namespace design
