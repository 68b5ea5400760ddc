// Pagar.me core v5 orders with a Pix payment and a split: POST /core/v5/orders,
// GET /core/v5/orders/{id}, and the Pix QR image each transaction links to.
#include "sandbox/payments/payment_orders.h"
#include "sandbox/payments/pix_code.h"
#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"

#include <QMap>

namespace sandbox {

namespace {


// The longest Pix validity accepted is ten 365-day years: 10 × 365 × 24 × 3600 = 315360000
// seconds, the bound quoted in the expires_in error.
constexpr qint64 kMaxPixSeconds = 10LL * 365 * 24 * 3600;

// Every credential failure gets this same 401 body, whatever went wrong; requireSecretKey throws
// it wrapped in HttpError.
Response unauthorized() {
    return Response::json(Json{{"message", "Authorization has been denied for this request."}}, 401);
}

// Accepts HTTP Basic credentials whose user part equals the configured payment secret key. A
// normal return means the key matched; any other case throws the 401.
void requireSecretKey(const Request &req, Services &services) {
    const QByteArray auth = req.header("authorization").trimmed();
    if (!auth.startsWith("Basic ")) throw HttpError(unauthorized());
    // With AbortOnBase64DecodingErrors, malformed base64 decodes to nothing, and that empty user
    // then fails the comparison below.
    const QByteArray decoded = QByteArray::fromBase64(auth.mid(6).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype colon = decoded.indexOf(':');
    // With no colon the whole decoded text is the user, so "sk_x" and "sk_x:" authenticate alike.
    const QByteArray user = colon < 0 ? decoded : decoded.left(colon); // any password will do
    const QByteArray key = services.credentials().paymentSecretKey().toUtf8();
    // When no secret key is configured, every request is refused.
    if (key.isEmpty() || !crypto::constantTimeEquals(user, key)) throw HttpError(unauthorized());
}

// The field errors of one request, as the service lists them.
class Problems {
public:
    // A field may collect several messages, appended in call order.
    void add(const QString &field, const QString &message) { m_errors[field].append(message); }
    bool empty() const { return m_errors.isEmpty(); }
    // Builds the 422 body: "errors" maps each field path to its list of messages, and the request
    // body is echoed under "request". Because m_errors is a QMap, fields come out sorted by path,
    // e.g. "order.customer.name" before "order.items".
    Response response(const Json &request) const {
        Json errors = Json::object();
        for (auto it = m_errors.begin(); it != m_errors.end(); ++it) {
            Json list = Json::array();
            for (const QString &m : it.value()) list.push_back(jsonText(m));
            errors[jsonText(it.key())] = list;
        }
        return Response::json(Json{{"message", "The request is invalid."}, {"errors", errors}, {"request", request}}, 422);
    }

private:
    QMap<QString, QStringList> m_errors;
};

// An empty string counts as not all digits.
bool allDigits(const QString &t) {
    if (t.isEmpty()) return false;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Reached only after the size checks, so the string is never empty here. Rejects repeated-digit
// numbers such as eleven 1s, whose check digits would otherwise work out.
bool allSame(const QString &t) { return t.count(t.front()) == t.size(); }

// Computes a modulo-11 check digit. Each digit is multiplied by a descending weight; a remainder
// of 0 or 1 gives 0, and any other remainder r gives 11 − r. For CNPJ the weight wraps from 2 back
// to 9, so twelve digits starting at 5 use 5,4,3,2,9,8,7,6,5,4,3,2. Example: a sum of 295 leaves
// remainder 9, giving check digit 2.
int checkDigit(const QString &digits, int firstWeight, bool cnpj) {
    int sum = 0;
    int weight = firstWeight;
    for (QChar c : digits) {
        sum += c.digitValue() * weight;
        weight = cnpj && weight == 2 ? 9 : weight - 1;
    }
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

// A CPF is eleven digits: the tenth checks the first nine (weights 10 down to 2), and the eleventh
// checks the first ten (weights 11 down to 2). Punctuated forms such as "123.456.789-09" fail
// allDigits.
bool validCpf(const QString &d) {
    if (d.size() != 11 || !allDigits(d) || allSame(d)) return false;
    return checkDigit(d.left(9), 10, false) == d[9].digitValue() && checkDigit(d.left(10), 11, false) == d[10].digitValue();
}

// A CNPJ is fourteen digits: the last two check the first twelve (weights from 5) and thirteen
// (weights from 6), using the wrapping weights of checkDigit.
bool validCnpj(const QString &d) {
    if (d.size() != 14 || !allDigits(d) || allSame(d)) return false;
    return checkDigit(d.left(12), 5, true) == d[12].digitValue() && checkDigit(d.left(13), 6, true) == d[13].digitValue();
}

// Gives an empty QString when j is not an object, lacks the key, or holds a non-string there, so
// callers treat missing and wrongly typed members alike.
QString text(const Json &j, const char *key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? QString::fromStdString(j[key].get<std::string>()) : QString();
}

// Records item errors into p and returns the order total in cents. Only items with a valid amount
// and quantity add amount × quantity, e.g. {1500, 2} and {500, 1} give 3500. A missing or empty
// items list adds one error and returns 0.
qint64 validateItems(const Json &body, Problems &p) {
    if (!body.contains("items") || !body["items"].is_array() || body["items"].empty()) {
        p.add(QStringLiteral("order.items"), QStringLiteral("The items field is required."));
        return 0;
    }
    qint64 total = 0;
    for (size_t i = 0; i < body["items"].size(); ++i) {
        const Json &item = body["items"][i];
        // Paths are zero-based, e.g. "order.items[1].quantity".
        const QString path = QStringLiteral("order.items[%1]").arg(i);
        if (!item.is_object()) {
            p.add(path, QStringLiteral("The item must be an object."));
            continue;
        }
        const bool amountOk = item.contains("amount") && item["amount"].is_number_integer() && item["amount"].get<qint64>() >= 1;
        const bool quantityOk = item.contains("quantity") && item["quantity"].is_number_integer() && item["quantity"].get<qint64>() >= 1;
        if (!amountOk) p.add(path + QStringLiteral(".amount"), QStringLiteral("The field amount must be an integer greater than 0."));
        if (!quantityOk) p.add(path + QStringLiteral(".quantity"), QStringLiteral("The field quantity must be an integer greater than 0."));
        // A description made only of spaces counts as missing.
        if (text(item, "description").trimmed().isEmpty())
            p.add(path + QStringLiteral(".description"), QStringLiteral("The description field is required."));
        if (amountOk && quantityOk) total += item["amount"].get<qint64>() * item["quantity"].get<qint64>();
    }
    return total;
}

// A company's document is checked as a CNPJ; any other type, even an invalid one, is checked as a
// CPF. Email is optional and only needs an '@' that is neither first nor last.
void validateCustomer(const Json &body, Problems &p) {
    if (!body.contains("customer") || !body["customer"].is_object()) {
        p.add(QStringLiteral("order.customer"), QStringLiteral("The customer field is required."));
        return;
    }
    const Json &c = body["customer"];
    if (text(c, "name").trimmed().isEmpty()) p.add(QStringLiteral("order.customer.name"), QStringLiteral("The name field is required."));
    const QString type = text(c, "type");
    if (type != QLatin1String("individual") && type != QLatin1String("company"))
        p.add(QStringLiteral("order.customer.type"), QStringLiteral("The type field must be individual or company."));
    const QString document = text(c, "document");
    if (document.isEmpty())
        p.add(QStringLiteral("order.customer.document"), QStringLiteral("The document field is required."));
    else if (!(type == QLatin1String("company") ? validCnpj(document) : validCpf(document)))
        p.add(QStringLiteral("order.customer.document"), QStringLiteral("The document field is not a valid number."));
    const QString email = text(c, "email");
    if (!email.isEmpty() && (!email.contains(QLatin1Char('@')) || email.startsWith(QLatin1Char('@')) || email.endsWith(QLatin1Char('@'))))
        p.add(QStringLiteral("order.customer.email"), QStringLiteral("The email field is not a valid e-mail address."));
}

// The seconds the Pix code stays valid.
qint64 validatePix(const Json &payment, Problems &p, const QString &path) {
    // Returns 0 whenever pix or its expires_in is missing or out of range. Each of those cases
    // also adds a problem, so createOrder never builds an order with 0 seconds.
    if (!payment.contains("pix") || !payment["pix"].is_object()) {
        p.add(path + QStringLiteral(".pix"), QStringLiteral("The pix field is required."));
        return 0;
    }
    const Json &pix = payment["pix"];
    qint64 seconds = 0;
    // expires_in may be an integer or a decimal string: 3600 and "3600" both give 3600 seconds,
    // while "1h", 0 and 315360001 are rejected.
    if (pix.contains("expires_in")) {
        const Json &e = pix["expires_in"];
        bool ok = false;
        if (e.is_number_integer()) {
            seconds = e.get<qint64>();
            ok = true;
        } else if (e.is_string()) {
            seconds = QString::fromStdString(e.get<std::string>()).toLongLong(&ok);
        }
        if (!ok || seconds < 1 || seconds > kMaxPixSeconds) {
            p.add(path + QStringLiteral(".pix.expires_in"), QStringLiteral("The field expires_in must be between 1 and 315360000."));
            return 0;
        }
    } else {
        p.add(path + QStringLiteral(".pix.expires_in"), QStringLiteral("The expires_in or expires_at field is required."));
    }
    // additional_information is optional. When present it must be an array whose entries all have
    // a string name and a string value; an empty array passes.
    if (pix.contains("additional_information")) {
        const Json &info = pix["additional_information"];
        bool ok = info.is_array();
        if (ok)
            for (const Json &i : info) ok = ok && i.is_object() && i.contains("name") && i["name"].is_string() && i.contains("value") && i["value"].is_string();
        if (!ok)
            p.add(path + QStringLiteral(".pix.additional_information"), QStringLiteral("Each item needs a name and a value."));
    }
    return seconds;
}

// Splits are optional. When present, every rule needs a registered recipient and all rules must
// share one type. Percentage amounts must total exactly 100, and flat amounts exactly the order
// total in cents. Example: with a total of 3500, flat rules of 3000 and 500 pass, while 3000 and
// 400 fail. A rule with a bad type or amount adds to neither sum.
void validateSplit(const Json &payment, qint64 total, Problems &p, const QString &path, Services &services) {
    if (!payment.contains("split")) return;
    const Json &split = payment["split"];
    if (!split.is_array() || split.empty()) {
        p.add(path + QStringLiteral(".split"), QStringLiteral("The split field must be a non-empty list."));
        return;
    }
    qint64 percentage = 0, flat = 0;
    bool anyPercentage = false, anyFlat = false;
    for (size_t i = 0; i < split.size(); ++i) {
        const Json &rule = split[i];
        const QString rp = path + QStringLiteral(".split[%1]").arg(i);
        if (!rule.is_object()) {
            p.add(rp, QStringLiteral("The split rule must be an object."));
            continue;
        }
        const QString type = text(rule, "type");
        if (type != QLatin1String("percentage") && type != QLatin1String("flat"))
            p.add(rp + QStringLiteral(".type"), QStringLiteral("The type field must be percentage or flat."));
        if (!rule.contains("amount") || !rule["amount"].is_number_integer() || rule["amount"].get<qint64>() < 0) {
            p.add(rp + QStringLiteral(".amount"), QStringLiteral("The field amount must be a non-negative integer."));
        } else if (type == QLatin1String("percentage")) {
            percentage += rule["amount"].get<qint64>();
            anyPercentage = true;
        } else if (type == QLatin1String("flat")) {
            flat += rule["amount"].get<qint64>();
            anyFlat = true;
        }
        // An id not registered through payments::registerRecipient yields "Recipient not found."
        const QString recipient = text(rule, "recipient_id");
        if (recipient.isEmpty())
            p.add(rp + QStringLiteral(".recipient_id"), QStringLiteral("The recipient_id field is required."));
        else if (!payments::isKnownRecipient(services, recipient))
            p.add(rp + QStringLiteral(".recipient_id"), QStringLiteral("Recipient not found."));
        // Only the three listed keys are type-checked; any other key inside options is accepted
        // untouched.
        if (rule.contains("options")) {
            const Json &o = rule["options"];
            bool ok = o.is_object();
            for (const char *k : {"liable", "charge_processing_fee", "charge_remainder_fee"})
                ok = ok && (!o.contains(k) || o[k].is_boolean());
            if (!ok) p.add(rp + QStringLiteral(".options"), QStringLiteral("The options must be true or false."));
        }
    }
    // When no rule had a usable type and amount, no sum check runs, since the per-rule errors
    // already reject the request.
    if (anyPercentage && anyFlat)
        p.add(path + QStringLiteral(".split"), QStringLiteral("The split rules must all be of the same type."));
    else if (anyPercentage && percentage != 100)
        p.add(path + QStringLiteral(".split"), QStringLiteral("The sum of the split amounts must be 100."));
    else if (anyFlat && flat != total)
        p.add(path + QStringLiteral(".split"), QStringLiteral("The sum of the split amounts must equal the order amount."));
}

// An id is the prefix plus 16 random characters from crypto::randomAlnum.
QString newId(const char *prefix) { return QString::fromLatin1(prefix) + crypto::randomAlnum(16); }

// Derives a Pix key from the first 32 hex digits of the recipient's SHA-256, laid out in
// 8-4-4-4-12 groups, so one recipient always maps to the same key.
QString pixKeyFor(const QString &recipient) {
    const QByteArray h = crypto::sha256(recipient.toUtf8()).toHex().left(32);
    return QString::fromLatin1(h.left(8) + '-' + h.mid(8, 4) + '-' + h.mid(12, 4) + '-' + h.mid(16, 4) + '-' + h.mid(20, 12));
}

// Echoes the request's customer under a fresh "cus_" id on each call. Absent strings become "",
// and document_type defaults to CNPJ for companies and CPF otherwise. A given address gets its own
// id, with missing lines set to "".
Json customerReply(const Json &c, const std::string &now) {
    Json out;
    out["id"] = jsonText(newId("cus_"));
    out["name"] = c.value("name", std::string());
    out["email"] = c.value("email", std::string());
    if (c.contains("code")) out["code"] = c["code"];
    out["document"] = c.value("document", std::string());
    out["document_type"] = c.value("document_type", std::string(text(c, "type") == QLatin1String("company") ? "CNPJ" : "CPF"));
    out["type"] = c.value("type", std::string());
    out["delinquent"] = false;
    if (c.contains("address") && c["address"].is_object()) {
        const Json &a = c["address"];
        Json addr;
        addr["id"] = jsonText(newId("addr_"));
        for (const char *k : {"line_1", "line_2", "zip_code", "city", "state", "country"})
            addr[k] = a.contains(k) && a[k].is_string() ? a[k] : Json("");
        addr["status"] = "active";
        addr["created_at"] = now;
        addr["updated_at"] = now;
        out["address"] = addr;
    }
    out["created_at"] = now;
    out["updated_at"] = now;
    if (c.contains("phones")) out["phones"] = c["phones"];
    if (c.contains("metadata")) out["metadata"] = c["metadata"];
    return out;
}

// Runs in a fixed order: credentials, JSON parsing (400), all validation (422), then the
// idempotency lookup. So a repeated key with an invalid body still gets 422, not the earlier
// order. Only after that are ids, the Pix code and the reply built, stored, and the key
// remembered.
Response createOrder(const Request &req, Services &services) {
    requireSecretKey(req, services);
    const auto parsed = req.json();
    if (!parsed || !parsed->is_object())
        return Response::json(Json{{"message", "The request is invalid."},
                                   {"errors", Json{{"order", Json::array({"The request body is not valid JSON."})}}}},
                              400);
    const Json &body = *parsed;
    Problems problems;
    const qint64 total = validateItems(body, problems);
    validateCustomer(body, problems);
    qint64 pixSeconds = 0;
    // When the payments list itself is wrong, the pix and split checks are skipped, so their
    // errors appear only once exactly one payment is sent.
    if (!body.contains("payments") || !body["payments"].is_array() || body["payments"].size() != 1) {
        problems.add(QStringLiteral("order.payments"), QStringLiteral("Exactly one payment is required."));
    } else {
        const Json &payment = body["payments"][0];
        const QString path = QStringLiteral("order.payments[0]");
        if (!payment.is_object() || text(payment, "payment_method") != QLatin1String("pix")) {
            problems.add(path + QStringLiteral(".payment_method"), QStringLiteral("Only pix payments are accepted."));
        } else {
            pixSeconds = validatePix(payment, problems, path);
            validateSplit(payment, total, problems, path, services);
        }
    }
    if (body.contains("closed") && !body["closed"].is_boolean())
        problems.add(QStringLiteral("order.closed"), QStringLiteral("The closed field must be true or false."));
    if (body.contains("metadata") && !body["metadata"].is_object())
        problems.add(QStringLiteral("order.metadata"), QStringLiteral("The metadata field must be an object."));
    if (!problems.empty()) return problems.response(body);
    // The same key within a day answers with the order it first created.
    const QString key = QString::fromUtf8(req.header("idempotency-key").trimmed());
    // A repeat answers with the stored order as it stands now, possibly already paid, and creates
    // nothing new.
    if (const auto earlier = payments::findOrderByKey(services, key)) return Response::json(earlier->order);

    const qint64 nowSeconds = services.nowSeconds();
    // formatTimestamp takes microseconds, hence the × 1000000; expiresAt lies pixSeconds after
    // now, e.g. 3600 seconds later.
    const std::string now = formatTimestamp(nowSeconds * 1000000).toStdString();
    const std::string expiresAt = formatTimestamp((nowSeconds + pixSeconds) * 1000000).toStdString();
    payments::StoredOrder stored;
    stored.id = newId("or_");
    stored.chargeId = newId("ch_");
    stored.transactionId = newId("tran_");
    // freightId is the link findOrderByFreightId uses, so the back end can attach this order to
    // its freight.
    stored.freightId = body.contains("metadata") ? text(body["metadata"], "freight_id") : QString();
    stored.status = QStringLiteral("pending");
    // The Pix key comes from the platform's recipient id, so every order is payable to the same
    // key whatever the split says.
    const pix::Payee payee{pixKeyFor(services.credentials().paymentPlatformRecipientId()), QStringLiteral("Drovana"),
                           QStringLiteral("Sao Paulo")};
    // The transaction id minus its underscore becomes the txid: "tran_" plus 16 characters gives a
    // 20-character txid of letters and digits, within the 25 brCode keeps.
    stored.qrCode = pix::brCode(payee, total, QString(stored.transactionId).remove(QLatin1Char('_')));
    // The URL points at the qrCode route registered below, which looks the transaction up by this
    // same id.
    const QString qrUrl = services.baseUrl().toString() + QStringLiteral("/core/v5/transactions/") + stored.transactionId
        + QStringLiteral("/qrcode?payment_method=pix");

    // Validation has passed, so body["customer"] is an object and body["items"] a non-empty array
    // of complete items.
    const Json customer = customerReply(body["customer"], now);
    const bool closed = body.value("closed", false);
    Json items = Json::array();
    for (const Json &i : body["items"]) {
        Json item;
        item["id"] = jsonText(newId("oi_"));
        item["type"] = "product";
        item["description"] = i["description"];
        item["amount"] = i["amount"];
        item["quantity"] = i["quantity"];
        item["status"] = "active";
        item["created_at"] = now;
        item["updated_at"] = now;
        if (i.contains("code")) item["code"] = i["code"];
        items.push_back(item);
    }
    const Json &pixRequest = body["payments"][0]["pix"];
    Json transaction;
    transaction["id"] = jsonText(stored.transactionId);
    transaction["transaction_type"] = "pix";
    // One random gateway_id is shared by the transaction and the charge, and the charge's code is
    // reused below as the order code.
    transaction["gateway_id"] = jsonText(crypto::randomDigits(10));
    transaction["amount"] = total;
    transaction["status"] = "waiting_payment";
    transaction["success"] = true;
    transaction["qr_code"] = jsonText(stored.qrCode);
    transaction["qr_code_url"] = jsonText(qrUrl);
    transaction["expires_at"] = expiresAt;
    // The request's Pix additional_information is echoed back, or an empty array when none was
    // given.
    transaction["additional_information"] = pixRequest.value("additional_information", Json::array());
    transaction["created_at"] = now;
    transaction["updated_at"] = now;
    transaction["gateway_response"] = Json::object();
    transaction["antifraud_response"] = Json::object();
    transaction["metadata"] = Json::object();

    Json charge;
    charge["id"] = jsonText(stored.chargeId);
    charge["code"] = jsonText(crypto::randomAlnum(10).toUpper());
    charge["gateway_id"] = transaction["gateway_id"];
    charge["amount"] = total;
    charge["status"] = "pending";
    charge["currency"] = "BRL";
    charge["payment_method"] = "pix";
    charge["created_at"] = now;
    charge["updated_at"] = now;
    charge["customer"] = customer;
    charge["last_transaction"] = transaction;

    Json order;
    order["id"] = jsonText(stored.id);
    order["code"] = charge["code"];
    order["amount"] = total;
    order["currency"] = "BRL";
    order["closed"] = closed;
    order["items"] = items;
    order["customer"] = customer;
    order["status"] = "pending";
    order["created_at"] = now;
    order["updated_at"] = now;
    // closed_at appears only when the order was sent closed.
    if (closed) order["closed_at"] = now;
    order["charges"] = Json::array({charge});
    if (body.contains("shipping")) order["shipping"] = body["shipping"];
    order["metadata"] = body.value("metadata", Json::object());
    stored.order = order;
    // The order is stored before the key is remembered, so a remembered key always names a stored
    // order.
    payments::storeOrder(services, stored);
    payments::rememberKey(services, key, stored.id);
    return Response::json(order);
}

// segments[3] is the {id} of /core/v5/orders/{id}; an unknown id answers 404.
Response getOrder(const Request &req, Services &services) {
    requireSecretKey(req, services);
    const auto o = payments::findOrder(services, req.segments.value(3));
    if (!o) return Response::json(Json{{"message", "Order not found."}}, 404);
    return Response::json(o->order);
}

// Unlike the other two handlers this one checks no credentials, so qr_code_url works as a plain
// image link. segments[3] is the transaction id, and a failed drawing answers 500.
Response qrCode(const Request &req, Services &services) {
    const auto o = payments::findByTransactionId(services, req.segments.value(3));
    if (!o) return Response::json(Json{{"message", "Transaction not found."}}, 404);
    const QByteArray png = pix::qrPng(o->qrCode);
    if (png.isEmpty()) return Response::json(Json{{"message", "Could not draw the QR code."}}, 500);
    return Response::text(png, 200, "image/png");
}

} // namespace

// Each "*" matches one path segment, the one getOrder and qrCode read as segments[3].
void registerPaymentRoutes(RouteTable &table) {
    const QString core = QStringLiteral("core"), v5 = QStringLiteral("v5");
    table.add({QStringLiteral("payments.createOrder"), {core, v5, QStringLiteral("orders")}, {"POST"}, createOrder, {}});
    table.add({QStringLiteral("payments.getOrder"), {core, v5, QStringLiteral("orders"), QStringLiteral("*")}, {"GET"}, getOrder, {}});
    table.add({QStringLiteral("payments.qrCode"),
               {core, v5, QStringLiteral("transactions"), QStringLiteral("*"), QStringLiteral("qrcode")},
               {"GET"},
               qrCode,
               {}});
}

} // namespace sandbox
