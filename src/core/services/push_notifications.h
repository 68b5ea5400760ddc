#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace core {

class FreightModel;

// Push messages to one driver's device through the legacy HTTP send of
// Firebase Cloud Messaging. The answer is not read: a refused message (a
// stale token, say) goes unnoticed; only a connection failure fails a send.
class PushNotifications {
public:
    // The send endpoint of the settings.
    PushNotifications();
    explicit PushNotifications(QUrl endpoint);

    static QUrl defaultEndpoint();
    QUrl endpoint() const { return _endpoint; }

    QCoro::Task<void> sendNotification(QString body, QString token, QString title) const;
    // The same send, failing also when the service answers with an error,
    // for a caller that tries again.
    QCoro::Task<void> sendNotificationOrFail(QString body, QString token, QString title) const;
    QCoro::Task<void> sendDriverLinkedNotification(QString body, QString token) const;
    QCoro::Task<void> sendDriverRemovedNotification(const FreightModel &freight, QString token) const;

    // Starts a send that nobody waits for. Every failure is caught and written
    // to the debug console without the server key, so it can never end the
    // program. Use it for every send whose outcome is ignored.
    static void sendInBackground(QCoro::Task<void> send);

    // The request body of each kind, keys in the order sent.
    static nlohmann::ordered_json genericMessage(const QString &body, const QString &token, const QString &title);
    static nlohmann::ordered_json driverLinkedMessage(const QString &body, const QString &token);
    static nlohmann::ordered_json driverRemovedMessage(const FreightModel &freight, const QString &token);

private:
    QUrl _endpoint;
};

} // namespace core
