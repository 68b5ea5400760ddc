#pragma once

#include "core/models/payments/order_model.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace core {

// What createOrder hands back: the service's order, or the empty order when
// the service refused it, together with the answer's status and message so
// the screen can tell the user why.
struct PagarMeOrderResult {
    OrderModel order = OrderModel::create();
    int status = 0;  // HTTP status of the answer
    QString message; // the service's message when it refused the order

    bool accepted() const { return status == 200; }
};

// The payment service's order client. Stateless: the host, the secret key
// and the platform's recipient come from the settings at each call.
class PagarMeApi {
public:
    static const PagarMeApi &instance();

    // "Basic " + Base64 of "<secret key>:x".
    QString getAuth() const;

    // Posts order.toApiMap() to "/core/v5/orders/<id>". A 200 answer is read as
    // the service's order (a reply that is not a JSON object, or whose
    // transaction lacks a key, fails); any other status gives the empty order
    // with that status. A connection failure throws NetworkError.
    QCoro::Task<PagarMeOrderResult> createOrder(OrderModel order) const;

    static QUrl ordersUrl(const QString &orderId);
    // Reads a 200 answer's body.
    static OrderModel orderFromReply(const QByteArray &body);
};

} // namespace core
