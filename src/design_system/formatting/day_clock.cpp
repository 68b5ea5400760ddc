#include "design_system/formatting/day_clock.h"

#include <QTimeZone>
#include <algorithm>

namespace design {

namespace {
// A fake clock does not move with the timer: it is looked at again this often near midnight.
constexpr qint64 kNearMidnightMs = 50;
// Timers drift and the system clock may be set: never wait longer than this.
constexpr qint64 kLongestWaitMs = 60 * 60 * 1000;
} // namespace

DayClock &DayClock::instance() {
    // Never destroyed: cards may ask for the day while the program exits.
    static auto *clock = new DayClock;
    return *clock;
}

DayClock::DayClock() {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DayClock::check);
    m_day = today();
    arm();
}

QDateTime DayClock::now() const { return m_source ? m_source() : QDateTime::currentDateTime(); }

void DayClock::setSource(Source source) {
    m_source = std::move(source);
    check();
}

void DayClock::arm() {
    const QDateTime current = now().toLocalTime();
    const QDateTime midnight(current.date().addDays(1), QTime(0, 0), current.timeZone());
    const qint64 wait = std::clamp<qint64>(current.msecsTo(midnight), kNearMidnightMs, kLongestWaitMs);
    m_timer.start(int(wait));
}

void DayClock::check() {
    const QDate day = today();
    if (day != m_day) {
        m_day = day;
        Q_EMIT dayChanged();
    }
    arm();
}

} // namespace design
