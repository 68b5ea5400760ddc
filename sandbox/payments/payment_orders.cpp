/*
 * Keeps payment orders, idempotency keys and known recipients in three database tables. Each table
 * is created on first use by ensure, which each function that touches the tables calls first. An
 * order row holds a few searchable columns beside the full order JSON. The autoincrement seq keeps
 * insertion order for listing and for finding a freight's latest order. An idempotency key maps to
 * an order id for 24 hours. markPaid rewrites both the status column and the stored JSON.
 */
#include "sandbox/payments/payment_orders.h"

#include "sandbox/server/services.h"

namespace sandbox::payments {

namespace {

// id is UNIQUE, so storing a second order with an existing id violates the constraint instead of
// replacing the first.
const char *kOrders = "CREATE TABLE IF NOT EXISTS payment_orders ("
                      " seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, freight_id TEXT NOT NULL,"
                      " status TEXT NOT NULL, charge_id TEXT NOT NULL, transaction_id TEXT NOT NULL,"
                      " qr_code TEXT NOT NULL, body TEXT NOT NULL)";
const char *kKeys = "CREATE TABLE IF NOT EXISTS payment_idempotency_keys ("
                    " key TEXT PRIMARY KEY, order_id TEXT NOT NULL, created_seconds INTEGER NOT NULL)";
constexpr qint64 kKeySeconds = 24 * 3600;
const char *kRecipients = "CREATE TABLE IF NOT EXISTS payment_recipients ("
                          " id TEXT PRIMARY KEY, name TEXT NOT NULL)";

// The IF NOT EXISTS in each statement lets this run before every query.
void ensure(Services &services) {
    services.db().ensureSchema(QStringLiteral("payment_orders"), kOrders);
    services.db().ensureSchema(QStringLiteral("payment_recipients"), kRecipients);
    services.db().ensureSchema(QStringLiteral("payment_idempotency_keys"), kKeys);
}

const char *kColumns = "SELECT id, freight_id, status, charge_id, transaction_id, qr_code, body FROM payment_orders ";

// The column indexes follow the order in kColumns. The body is parsed without exceptions, so a
// damaged body yields a discarded JSON value and not a throw.
StoredOrder fromRow(const Statement &s) {
    StoredOrder o;
    o.id = s.text(0);
    o.freightId = s.text(1);
    o.status = s.text(2);
    o.chargeId = s.text(3);
    o.transactionId = s.text(4);
    o.qrCode = s.text(5);
    o.order = Json::parse(s.text(6).toStdString(), nullptr, false);
    return o;
}

std::optional<StoredOrder> one(Services &services, const QString &where, const QString &value) {
    ensure(services);
    // The trailing blank in kColumns separates it from the WHERE text. Only the first row is read.
    const QByteArray sql = QByteArray(kColumns) + where.toLatin1();
    Statement s = services.db().prepare(sql.constData());
    s.bind(1, value);
    if (!s.next()) return std::nullopt;
    return fromRow(s);
}

} // namespace

void storeOrder(Services &services, const StoredOrder &o) {
    ensure(services);
    services.db().run("INSERT INTO payment_orders(id, freight_id, status, charge_id, transaction_id, qr_code, body)"
                      " VALUES(?, ?, ?, ?, ?, ?, ?)",
                      {o.id, o.freightId, o.status, o.chargeId, o.transactionId, o.qrCode,
                       QString::fromStdString(o.order.dump())});
}

std::optional<StoredOrder> findOrder(Services &services, const QString &orderId) {
    return one(services, QStringLiteral("WHERE id = ?"), orderId);
}

std::optional<StoredOrder> findOrderByFreightId(Services &services, const QString &freightId) {
    // A freight with several orders resolves to the most recently stored one.
    return one(services, QStringLiteral("WHERE freight_id = ? ORDER BY seq DESC LIMIT 1"), freightId);
}

std::optional<StoredOrder> findOrderByKey(Services &services, const QString &key) {
    if (key.isEmpty()) return std::nullopt;
    ensure(services);
    Statement s = services.db().prepare("SELECT order_id, created_seconds FROM payment_idempotency_keys WHERE key = ?");
    s.bind(1, key);
    if (!s.next()) return std::nullopt;
    const QString orderId = s.text(0);
    // A key expires exactly 24 hours after it was stored. For example, stored at 1000 and read at
    // 87400, the difference of 86400 is not less than kKeySeconds, so the lookup misses.
    if (services.nowSeconds() - s.integer(1) >= kKeySeconds) return std::nullopt;
    return findOrder(services, orderId);
}

void rememberKey(Services &services, const QString &key, const QString &orderId) {
    if (key.isEmpty()) return;
    ensure(services);
    // REPLACE rebinds an existing key to the new order and restarts its 24-hour window.
    services.db().run("INSERT OR REPLACE INTO payment_idempotency_keys(key, order_id, created_seconds) VALUES(?, ?, ?)",
                      {key, orderId, services.nowSeconds()});
}

std::optional<StoredOrder> findByTransactionId(Services &services, const QString &transactionId) {
    return one(services, QStringLiteral("WHERE transaction_id = ?"), transactionId);
}

QList<StoredOrder> listOrders(Services &services) {
    ensure(services);
    QList<StoredOrder> out;
    const QByteArray sql = QByteArray(kColumns) + "ORDER BY seq";
    Statement s = services.db().prepare(sql.constData());
    while (s.next()) out.append(fromRow(s));
    return out;
}

bool markPaid(Services &services, const QString &orderId) {
    auto o = findOrder(services, orderId);
    // Only a pending order moves to paid. A second call, or a missing id, returns false and writes
    // nothing.
    if (!o || o->status != QLatin1String("pending")) return false;
    // The timestamp is built from whole seconds scaled to microseconds, so its fraction is always
    // zero.
    const std::string now = formatTimestamp(services.nowSeconds() * 1000000).toStdString();
    Json &order = o->order;
    order["status"] = "paid";
    order["updated_at"] = now;
    if (order.contains("charges") && order["charges"].is_array()) {
        for (Json &charge : order["charges"]) {
            charge["status"] = "paid";
            charge["paid_at"] = now;
            // paid_amount copies each charge's amount, or 0 when the charge has none.
            charge["paid_amount"] = charge.value("amount", 0);
            charge["updated_at"] = now;
            if (charge.contains("last_transaction")) {
                charge["last_transaction"]["status"] = "paid";
                charge["last_transaction"]["updated_at"] = now;
            }
        }
    }
    services.db().run("UPDATE payment_orders SET status = ?, body = ? WHERE id = ?",
                      {QStringLiteral("paid"), QString::fromStdString(order.dump()), orderId});
    return true;
}

void registerRecipient(Services &services, const QString &recipientId, const QString &name) {
    ensure(services);
    services.db().run("INSERT OR REPLACE INTO payment_recipients(id, name) VALUES(?, ?)", {recipientId, name});
}

bool isKnownRecipient(Services &services, const QString &recipientId) {
    // The empty check comes first, so an empty id is refused even when the configured platform
    // recipient id is empty too. The platform recipient is known without a table row.
    if (recipientId.isEmpty()) return false;
    if (recipientId == services.credentials().paymentPlatformRecipientId()) return true;
    ensure(services);
    Statement s = services.db().prepare("SELECT 1 FROM payment_recipients WHERE id = ?");
    s.bind(1, recipientId);
    return s.next();
}

} // namespace sandbox::payments
