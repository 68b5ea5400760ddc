/*
 * Builds Firebase Cloud Messaging legacy send bodies and posts them to one endpoint, which is
 * fixed when the object is made. The server key and the click action are read from the settings at
 * each send. Every message has the same shape: the kind's notification, high priority, a fixed
 * data part and the device token under "to". The plain sends ignore the returned status.
 * sendNotificationOrFail turns a non-2xx status into a NetworkError. sendInBackground wraps a send
 * so that its failure is only logged.
 */
#include "core/services/push_notifications.h"

#include "core/models/apps/freight_model.h"
#include "core/services/service_errors.h"
#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "platform/http/redaction.h"
#include "platform/settings/settings.h"

#include <QDebug>

namespace core {

using json = nlohmann::ordered_json;

namespace {

// The data part is the same for every kind. Only click_action varies, taken from the settings at
// each build. ordered_json keeps the keys in the order written here.
json message(json notification, const QString &token) {
    const QString clickAction = platform::Settings::current().value(platform::keys::fcmClickAction);
    return json{
        {"notification", std::move(notification)},
        {"priority", "high"},
        {"data",
         json{
             {"click_action", clickAction.toStdString()},
             {"sound", "default"},
             {"status", "done"},
             {"route", "/home"},
         }},
        {"to", token.toStdString()},
    };
}

QString serverKey() { return platform::Settings::current().value(platform::keys::fcmServerKey); }

// Takes everything by value: callers often let the PushNotifications go
// before the service answers. Gives the answer's HTTP status.
QCoro::Task<int> post(QUrl endpoint, json body) {
    // The key is read again on every send, so a changed setting applies to the next one. It also
    // serves to scrub the same key out of any error text below.
    const QString key = serverKey();
    platform::HttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    // The body is sent as raw bytes, so the JSON content type has to be set by hand. The legacy
    // API wants the server key as "key=<server key>".
    request.headers = {{"content-type", "application/json"}, {"Authorization", "key=" + key.toUtf8()}};
    request.body = platform::toJsonBytes(body);
    try {
        const platform::HttpResponse reply = co_await platform::HttpClient::shared().send(std::move(request));
        // A refusal logs only the status and the redacted endpoint. The reply body is never
        // printed.
        if (!reply.isSuccess()) qDebug().noquote() << "push: HTTP" << reply.status << platform::redactUrl(endpoint);
        // Any status is returned as is; only failures raised by the send itself become a
        // NetworkError below. An exception that is not a PlatformError passes through untouched.
        co_return reply.status;
    } catch (const platform::PlatformError &e) {
        // The error text is scrubbed before it travels: the caller may log it.
        throw platform::NetworkError(services::withoutSecret(e.message(), key), e.httpStatus());
    }
}

// Awaits the task and catches everything. A std::exception's text is scrubbed of the server key as
// it stands now. Any other throw is logged without text, because there is none to show.
QCoro::Task<void> runQuietly(QCoro::Task<void> send) {
    try {
        co_await std::move(send);
    } catch (const std::exception &e) {
        qDebug().noquote() << "push: send failed:" << services::withoutSecret(QString::fromUtf8(e.what()), serverKey());
    } catch (...) {
        qDebug().noquote() << "push: send failed";
    }
}

} // namespace

PushNotifications::PushNotifications() : _endpoint(defaultEndpoint()) {}
PushNotifications::PushNotifications(QUrl endpoint) : _endpoint(std::move(endpoint)) {}

// Trailing slashes are trimmed, so a base ending in "//" still gets a single slash before
// "fcm/send".
QUrl PushNotifications::defaultEndpoint() {
    QString base = platform::Settings::current().value(platform::keys::fcmBaseUrl);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + QStringLiteral("/fcm/send"));
}

json PushNotifications::genericMessage(const QString &body, const QString &token, const QString &title) {
    return message(json{{"body", body.toStdString()}, {"title", title.toStdString()}}, token);
}

json PushNotifications::driverLinkedMessage(const QString &body, const QString &token) {
    return message(json{{"title", "Parabéns, você foi contratado!"},
                        {"body", body.toStdString()},
                        {"color", "#263A96FF"},
                        {"tag", "drovana"}},
                   token);
}

// For example, protocolo "123" and cidade "Recife" give "Você foi desvinculado do frete 123 com
// destino para Recife.".
json PushNotifications::driverRemovedMessage(const FreightModel &freight, const QString &token) {
    const QString body = QStringLiteral("Você foi desvinculado do frete ") + freight.protocolo
        + QStringLiteral(" com destino para ") + freight.enderecoDestino.cidade + QStringLiteral(".");
    return message(json{{"title", "Não foi dessa vez!"}, {"body", body.toStdString()}}, token);
}

QCoro::Task<void> PushNotifications::sendNotification(QString body, QString token, QString title) const {
    co_await post(_endpoint, genericMessage(body, token, title));
}

QCoro::Task<void> PushNotifications::sendNotificationOrFail(QString body, QString token, QString title) const {
    // The range is half-open: 204 passes, while 199, 300 and 401 all throw with that status
    // attached.
    const int status = co_await post(_endpoint, genericMessage(body, token, title));
    if (status < 200 || status >= 300)
        throw platform::NetworkError(QStringLiteral("o serviço de mensagens recusou o envio (HTTP %1)").arg(status), status);
}

QCoro::Task<void> PushNotifications::sendDriverLinkedNotification(QString body, QString token) const {
    co_await post(_endpoint, driverLinkedMessage(body, token));
}

QCoro::Task<void> PushNotifications::sendDriverRemovedNotification(const FreightModel &freight, QString token) const {
    co_await post(_endpoint, driverRemovedMessage(freight, token));
}

void PushNotifications::sendInBackground(QCoro::Task<void> send) {
    // The task runs on its own and frees itself when it ends.
    runQuietly(std::move(send));
}

} // namespace core
