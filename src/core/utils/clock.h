#pragma once

#include <QDateTime>
#include <functional>

namespace core::clock {

// The local time that new records take (an empty record's dates); the
// system's unless a test has set its own.
QDateTime now();

// Sets the clock now() reads; an empty function puts the system's back.
void set(std::function<QDateTime()> clock);

} // namespace core::clock
