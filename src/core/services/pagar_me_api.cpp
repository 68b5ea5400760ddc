#include "core/services/pagar_me_api.h"

#include "core/services/service_errors.h"
#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "platform/http/json_text.h"
#include "platform/http/redaction.h"
#include "platform/settings/settings.h"

#include <QCryptographicHash>
#include <QDebug>

namespace core {

using json = nlohmann::ordered_json;

namespace {

QString secretKey() { return platform::Settings::current().value(platform::keys::pagarmeSecretKey); }

// The service's message and field errors of a refusal, as one line.
QString refusalMessage(const QByteArray &body) {
    try {
        const json j = platform::parseJson(body);
        if (!j.is_object()) return {};
        QString out = j.contains("message") && j["message"].is_string()
            ? QString::fromStdString(j["message"].get<std::string>())
            : QString();
        if (j.contains("errors") && j["errors"].is_object()) {
            QStringList details;
            for (auto it = j["errors"].begin(); it != j["errors"].end(); ++it) {
                QStringList texts;
                if (it->is_array())
                    for (const json &t : *it)
                        if (t.is_string()) texts << QString::fromStdString(t.get<std::string>());
                details << QString::fromStdString(it.key()) + QStringLiteral(": ") + texts.join(QStringLiteral(" "));
            }
            if (!details.isEmpty()) out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + details.join(QStringLiteral("; "));
        }
        return out;
    } catch (const json::exception &) {
        return {};
    }
}

// The same order asked twice (a second computer pressing at once, a reply
// lost on the way) is answered with the first one instead of a second Pix:
// the service keeps the key for a day, as long as the Pix lasts. A changed
// amount, driver or payer is another order.
QByteArray idempotencyKey(const OrderModel &order) {
    if (order.freightId.isEmpty()) return {};
    const QString parts = QStringList{order.freightId, QString::number(order.item.amount), order.recipientId,
                                      order.customer.document}
                              .join(QLatin1Char('|'));
    return "frete-" + QCryptographicHash::hash(parts.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
}

} // namespace

const PagarMeApi &PagarMeApi::instance() {
    static const PagarMeApi api;
    return api;
}

QString PagarMeApi::getAuth() const {
    return QStringLiteral("Basic ") + QString::fromLatin1((secretKey() + QStringLiteral(":x")).toUtf8().toBase64());
}

QUrl PagarMeApi::ordersUrl(const QString &orderId) {
    QString base = platform::Settings::current().value(platform::keys::pagarmeBaseUrl);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + QStringLiteral("/core/v5/orders/") + QString::fromLatin1(QUrl::toPercentEncoding(orderId)),
                QUrl::StrictMode);
}

OrderModel PagarMeApi::orderFromReply(const QByteArray &body) {
    json reply = platform::parseJson(body);
    if (reply.is_discarded()) throw platform::DecodeError(QStringLiteral("order: resposta não é JSON"));
    // The service puts the Pix transaction under the order's charge; when the
    // order itself has none, read the first charge's.
    if (reply.is_object() && !reply.contains("last_transaction") && reply.contains("charges")
        && reply["charges"].is_array() && !reply["charges"].empty() && reply["charges"][0].is_object()
        && reply["charges"][0].contains("last_transaction"))
        reply["last_transaction"] = reply["charges"][0]["last_transaction"];
    return OrderModel::fromApiMap(reply);
}

QCoro::Task<PagarMeOrderResult> PagarMeApi::createOrder(OrderModel order) const {
    PagarMeOrderResult result;
    const QUrl url = ordersUrl(order.id);
    const QString key = secretKey();
    const json body = order.toApiMap();
    // Without an explicit type Qt would label the JSON body as a form.
    platform::HttpHeaders headers = {{"Authorization", getAuth().toUtf8()}};
    if (const QByteArray once = idempotencyKey(order); !once.isEmpty()) headers.append(qMakePair(QByteArrayLiteral("Idempotency-Key"), once));
    platform::HttpResponse reply;
    try {
        reply = co_await platform::HttpClient::shared().postJson(url, body, headers);
    } catch (const platform::PlatformError &e) {
        const QString message = services::withoutSecret(e.message(), key);
        qDebug().noquote() << "pagar.me:" << message;
        throw platform::NetworkError(message);
    }
    result.status = reply.status;
    if (reply.status == 200) {
        result.order = orderFromReply(reply.body);
        co_return result;
    }
    qDebug().noquote() << "pagar.me:" << reply.status
                       << services::withoutSecret(QString::fromUtf8(reply.body), key);
    result.message = refusalMessage(reply.body);
    co_return result;
}

} // namespace core
