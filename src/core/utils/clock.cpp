/*
 * Keeps one replaceable clock function in a function-local static; now() calls it when one is set
 * and otherwise reads the system's local time.
 */
#include "core/utils/clock.h"

namespace core::clock {

namespace {
std::function<QDateTime()> &current() {
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

QDateTime now() { return current() ? current()() : QDateTime::currentDateTime(); }

void set(std::function<QDateTime()> clock) { current() = std::move(clock); }

} // namespace core::clock
