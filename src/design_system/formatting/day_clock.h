#pragma once

// The calendar day of the screens: labels that depend on today ("hoje - 23:56")
// follow dayChanged, which fires at each local midnight. Tests give it a
// fake time source.

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

namespace design {

class DayClock : public QObject {
    Q_OBJECT
public:
    using Source = std::function<QDateTime()>;

    static DayClock &instance();

    QDateTime now() const;
    QDate today() const { return now().toLocalTime().date(); }
    // Tests: where the time comes from (empty: the system clock). The day is checked again at once.
    void setSource(Source source);

Q_SIGNALS:
    void dayChanged();

private:
    DayClock();
    void arm();
    void check();

    Source m_source;
    QDate m_day;
    QTimer m_timer;
};

} // namespace design
