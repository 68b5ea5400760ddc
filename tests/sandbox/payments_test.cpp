/*
 * Tests the sandbox payment-order API at /core/v5/orders together with the back-end helpers that
 * read and change the same orders. Before each test the fixture registers a driver recipient in
 * the shared services. order() then builds a valid Pix order whose 70/30 split names that driver
 * and the platform recipient from the credentials. Tests post this order, or patched variants of
 * it, with Basic auth. They check the error list, the pending order's Pix code and PNG, and that
 * findOrderByFreightId and markPaid act on what the HTTP side created.
 */
#include "sandbox/payments/payment_orders.h"
#include "sandbox/payments/pix_code.h"
#include "sandbox/server/services.h"
#include "sandbox_test_helpers.h"

#include <QImage>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

const char *kDriver = "rp_driver0000000001";

class PaymentsTest : public testing_support::SandboxFixture {
protected:
    // Registration must follow the base SetUp, which provides sandbox(); without it the split's
    // first recipient would be rejected as unknown.
    void SetUp() override {
        SandboxFixture::SetUp();
        sandbox::payments::registerRecipient(sandbox().services(), QString::fromLatin1(kDriver));
    }
    QByteArray basic(const QString &user, const QString &password = QStringLiteral("x")) {
        // Builds a standard Basic header from base64 of "user:password"; the default "x" password
        // is arbitrary because only the user name is checked.
        return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
    }
    // The secret key goes in the user-name slot.
    QByteArray auth() { return basic(sandbox().credentials().paymentSecretKey()); }
    QUrl orders(const QString &suffix = QStringLiteral("/")) {
        return QUrl(baseUrl().toString() + QStringLiteral("/core/v5/orders") + suffix);
    }
    // The JSON uses "PLATFORM" as a placeholder in the second split entry, and the patch swaps in
    // the configured platform recipient id so the split names two registered recipients.
    Json order() {
        const std::string platform = sandbox().credentials().paymentPlatformRecipientId().toStdString();
        return Json::parse(R"({
          "items":[{"amount":150000,"code":"frete-1","description":"Frete 0123456780","quantity":1}],
          "customer":{"name":"Ana Souza","type":"individual","code":"11222333000181","email":"ana@example.com",
            "document":"52998224725","document_type":"CPF",
            "address":{"line_1":"12, Rua A, Centro, ","line_2":"","zip_code":"80010-000","city":"Curitiba","state":"PR","country":"BR"},
            "phones":{"home_phone":{"country_code":"55","number":"33334444","area_code":"41"},
                      "mobile_phone":{"country_code":"55","number":"999998888","area_code":"41"}}},
          "payments":[{"payment_method":"pix",
            "pix":{"expires_in":"86400","additional_information":[{"name":"Quantidade","value":"1"}]},
            "split":[{"amount":70,"recipient_id":"rp_driver0000000001","type":"percentage",
                      "options":{"liable":false,"charge_remainder_fee":false,"charge_processing_fee":false}},
                     {"amount":30,"recipient_id":"PLATFORM","type":"percentage",
                      "options":{"liable":true,"charge_remainder_fee":true,"charge_processing_fee":true}}]}],
          "closed":true,"metadata":{"freight_id":"frete-1"}})")
            .patch(Json::parse(R"([{"op":"replace","path":"/payments/0/split/1/recipient_id","value":")" + platform + R"("}])"));
    }
};

TEST_F(PaymentsTest, OnlyTheSecretKeyAsUserNameIsAccepted) {
    EXPECT_EQ(post(orders(), order(), {{"Authorization", basic(QStringLiteral("sk_wrong"))}}).status, 401);
    EXPECT_EQ(post(orders(), order()).status, 401);
    const auto denied = post(orders(), order(), {{"Authorization", "Bearer abc"}});
    EXPECT_EQ(denied.status, 401);
    EXPECT_EQ(denied.json()["message"], "Authorization has been denied for this request.");
    // Any password will do; the path works with or without the final "/".
    EXPECT_EQ(post(orders(), order(), {{"Authorization", basic(sandbox().credentials().paymentSecretKey(), QString())}}).status, 200);
    // orders(QString()) yields ".../orders" without the trailing slash.
    EXPECT_EQ(post(orders(QString()), order(), {{"Authorization", auth()}}).status, 200);
}

// Each case applies one JSON Patch to the valid order and names the key that must appear in
// "errors".
TEST_F(PaymentsTest, InvalidOrdersGetTheErrorList) {
    struct Case {
        const char *patch;
        const char *field;
    } cases[] = {
        {R"([{"op":"replace","path":"/items","value":[]}])", "order.items"},
        {R"([{"op":"replace","path":"/items/0/amount","value":0}])", "order.items[0].amount"},
        {R"([{"op":"replace","path":"/customer/document","value":"52998224724"}])", "order.customer.document"},
        {R"([{"op":"replace","path":"/customer/document","value":"11111111111"}])", "order.customer.document"},
        {R"([{"op":"remove","path":"/customer"}])", "order.customer"},
        {R"([{"op":"replace","path":"/payments/0/payment_method","value":"boleto"}])", "order.payments[0].payment_method"},
        {R"([{"op":"replace","path":"/payments/0/split/0/amount","value":60}])", "order.payments[0].split"},
        {R"([{"op":"replace","path":"/payments/0/split/0/recipient_id","value":"rp_unknown"}])", "order.payments[0].split[0].recipient_id"},
        {R"([{"op":"replace","path":"/payments/0/pix/expires_in","value":"0"}])", "order.payments[0].pix.expires_in"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.patch);
        const auto r = post(orders(), order().patch(Json::parse(c.patch)), {{"Authorization", auth()}});
        ASSERT_EQ(r.status, 422);
        const Json j = r.json();
        EXPECT_EQ(j["message"], "The request is invalid.");
        EXPECT_TRUE(j["errors"].contains(c.field)) << j["errors"].dump();
    }
    // A rejected order is never stored, so after every 422 the order list is still empty.
    EXPECT_TRUE(sandbox::payments::listOrders(sandbox().services()).isEmpty());
}

TEST_F(PaymentsTest, PendingOrderWithAPixCodeAndItsImage) {
    const auto r = post(orders(), order(), {{"Authorization", auth()}});
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const Json o = r.json();
    EXPECT_EQ(o["status"], "pending");
    EXPECT_EQ(o["amount"], 150000);
    EXPECT_TRUE(o["closed"].get<bool>());
    EXPECT_EQ(o["metadata"]["freight_id"], "frete-1");
    // Order ids carry the "or_" prefix, which the later GET by id relies on.
    EXPECT_TRUE(o["id"].get<std::string>().starts_with("or_"));
    const Json &t = o["charges"][0]["last_transaction"];
    EXPECT_EQ(o["charges"][0]["status"], "pending");
    EXPECT_EQ(t["status"], "waiting_payment");
    for (const char *k : {"qr_code", "qr_code_url", "expires_at", "id", "transaction_type", "status"}) EXPECT_TRUE(t[k].is_string()) << k;

    qint64 created = 0, expires = 0;
    ASSERT_TRUE(sandbox::parseTimestamp(QString::fromStdString(o["created_at"].get<std::string>()), &created));
    ASSERT_TRUE(sandbox::parseTimestamp(QString::fromStdString(t["expires_at"].get<std::string>()), &expires));
    // The timestamps parse to microseconds, so the 86400-second expires_in becomes 86400 ×
    // 1,000,000.
    EXPECT_EQ(expires - created, 86400LL * 1000000);

    // BR Code: fields in order, the Pix key, the amount, and a CRC that checks.
    const QString code = QString::fromStdString(t["qr_code"].get<std::string>());
    EXPECT_TRUE(code.startsWith(QLatin1String("000201010212")));
    EXPECT_TRUE(code.contains(QLatin1String("0014br.gov.bcb.pix01")));
    EXPECT_TRUE(code.contains(QLatin1String("52040000530398654071500.005802BR5907DROVANA6009SAO PAULO62")));
    EXPECT_TRUE(sandbox::pix::hasValidCrc(code));
    QString broken = code;
    // Setting the character to 'b' if it is 'a' and to 'a' otherwise always changes it, so the
    // stored CRC no longer matches and the check must fail.
    broken[20] = broken[20] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    EXPECT_FALSE(sandbox::pix::hasValidCrc(broken));
    EXPECT_EQ(sandbox::pix::crc16("123456789"), 0x29B1); // the CCITT-FALSE check value

    const auto png = get(QUrl(QString::fromStdString(t["qr_code_url"].get<std::string>())));
    ASSERT_EQ(png.status, 200);
    const QImage image = QImage::fromData(png.body, "PNG").convertToFormat(QImage::Format_Grayscale8);
    // The bytesPerLine stride is passed because QImage pads each row to 32-bit alignment, so a row
    // can be longer than its width in one-byte grey pixels.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
    // The text decoded from the served PNG must equal the qr_code string exactly.
    EXPECT_EQ(ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode)).text(), code.toStdString());
}

TEST_F(PaymentsTest, TheBackEndFindsTheOrderByItsFreightAndMarksItPaid) {
    // Both orders share the freight_id "frete-1" in their metadata.
    const Json first = post(orders(), order(), {{"Authorization", auth()}}).json();
    const Json second = post(orders(), order(), {{"Authorization", auth()}}).json();
    auto &services = sandbox().services();
    const auto found = sandbox::payments::findOrderByFreightId(services, QStringLiteral("frete-1"));
    ASSERT_TRUE(found.has_value());
    // With two matches the lookup returns the one created last.
    EXPECT_EQ(found->id.toStdString(), second["id"].get<std::string>()); // the newest
    EXPECT_FALSE(sandbox::payments::findOrderByFreightId(services, QStringLiteral("outro")).has_value());

    ASSERT_TRUE(sandbox::payments::markPaid(services, found->id));
    // markPaid succeeds only on a pending order, so a second call on the now paid order returns
    // false.
    EXPECT_FALSE(sandbox::payments::markPaid(services, found->id)); // only a pending order
    const Json paid = get(orders(QStringLiteral("/") + found->id), {{"Authorization", auth()}}).json();
    EXPECT_EQ(paid["status"], "paid");
    // Marking paid updates the order, its charge and the charge's last transaction together, while
    // the first order stays pending.
    EXPECT_EQ(paid["charges"][0]["status"], "paid");
    EXPECT_EQ(paid["charges"][0]["last_transaction"]["status"], "paid");
    EXPECT_EQ(get(orders(QStringLiteral("/") + QString::fromStdString(first["id"].get<std::string>())),
                  {{"Authorization", auth()}}).json()["status"], "pending");
    // An unknown id gives 404 even with valid auth.
    EXPECT_EQ(get(orders(QStringLiteral("/or_missing")), {{"Authorization", auth()}}).status, 404);
}

} // namespace
