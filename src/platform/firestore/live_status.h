#pragma once

// Whether live data arrives as it changes. While a client's Listen stream is
// away and its live lists are read again at an interval instead, what they
// show may be some seconds late: screens say so beside their lists.

#include <QObject>
#include <QString>
#include <map>

namespace platform::firestore {

class LiveStatus : public QObject {
    Q_OBJECT
public:
    static LiveStatus &instance();

    bool late() const { return !m_late.empty(); }
    // What keeps the data late, for the user; "" while every stream is live.
    QString reason() const { return m_late.empty() ? QString() : m_late.begin()->second; }

    // From a client's stream: late for reason, or live again (reason "").
    void report(const void *source, const QString &reason);

    // The texts a stream reports.
    static QString streamDownText();

Q_SIGNALS:
    void changed();

private:
    std::map<const void *, QString> m_late;
};

} // namespace platform::firestore
