#pragma once

#include "sandbox/server/route.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace sandbox {
class Services;

// How long each peer waits before it does its part, in milliseconds.
struct AutopilotDelays {
    int interest = 4000;     // a driver asks for a new freight
    int confirm = 5000;      // the linked driver confirms
    int arrive = 6000;       // the driver reaches the warehouse
    int pickup = 6000;       // the driver reports the pickup
    int storeOrder = 3000;   // the back end stores an order that reached the payment service
    int pay = 8000;          // the back end records the payment
    int deliver = 8000;      // the driver reports the delivery
    int payout = 10000;      // the back end pays the driver out
    int approve = 5000;      // the review desk approves a company sent for review
    int readChat = 2000;     // the driver reads the company's messages
    int replyChat = 4000;    // the driver answers

    static AutopilotDelays uniform(int ms);
};

// Plays the drivers' application, the back end and the review desk on its
// own: on every tick it looks at the shared documents, notes each thing a
// peer could do next, and does it once it has waited that peer's delay.
// Off unless started.
class Autopilot : public QObject {
public:
    explicit Autopilot(Services &services, AutopilotDelays delays = {}, int tickMs = 500, QObject *parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    // One look at the documents; the timer calls it, tests may too.
    void tick();

    // Milliseconds on a monotonic clock; tests may give their own.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    int actionsTaken() const { return m_actions; }

    // Told of every step taken and every step refused.
    std::function<void(const QString &action, const Json &result)> onActed;
    std::function<void(const QString &action, const QString &message)> onFailed;

private:
    struct Chance {
        QString key;    // what and on which document, so each is done once
        QString action; // a peer action name
        Json args;
        int delayMs;
    };
    QList<Chance> lookAround();

    Services &m_services;
    AutopilotDelays m_delays;
    QTimer m_timer;
    std::function<qint64()> m_clock;
    QHash<QString, qint64> m_seenAt;
    int m_actions = 0;
};

} // namespace sandbox
