#pragma once

#include "sandbox/server/route.h"

#include <QList>
#include <QString>
#include <optional>

namespace sandbox {

class Services;

// The orders the payment stand-in created, kept in the sandbox database so
// the back end's side of the sandbox can find an order by its freight and
// mark it paid.
namespace payments {

struct StoredOrder {
    QString id;            // "or_..."
    QString freightId;     // metadata.freight_id of the request ("" when none)
    QString status;        // "pending", "paid", ...
    QString chargeId;
    QString transactionId;
    QString qrCode;        // the Pix copy-and-paste code
    Json order;            // the order as the service answers it now
};

std::optional<StoredOrder> findOrder(Services &services, const QString &orderId);
// The newest order whose metadata names the freight.
std::optional<StoredOrder> findOrderByFreightId(Services &services, const QString &freightId);
QList<StoredOrder> listOrders(Services &services); // oldest first

// Marks the order, its charge and its Pix transaction paid (paid_at now).
// false when there is no such order or it is not pending.
bool markPaid(Services &services, const QString &orderId);

// Driver recipients the split may name, besides the platform's own.
void registerRecipient(Services &services, const QString &recipientId, const QString &name = {});
bool isKnownRecipient(Services &services, const QString &recipientId);

// Writes a new order (used by the route).
void storeOrder(Services &services, const StoredOrder &order);
// The order first created under an Idempotency-Key, while the key lasts (a
// day from that creation, as the service keeps it).
std::optional<StoredOrder> findOrderByKey(Services &services, const QString &key);
void rememberKey(Services &services, const QString &key, const QString &orderId);
// The order whose Pix transaction has this id.
std::optional<StoredOrder> findByTransactionId(Services &services, const QString &transactionId);

} // namespace payments
} // namespace sandbox
