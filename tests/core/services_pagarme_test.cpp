#include "core/services/pagar_me_api.h"

#include "models_samples.h"
#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "sandbox/payments/payment_orders.h"
#include "sandbox/server/faults.h"
#include "services_canned_server.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"

#include <QImage>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

using core::OrderModel;
using core::PagarMeApi;
using core::PagarMeOrderResult;
using testing_support::runTask;

namespace {

// Recomputed here on its own: CRC16-CCITT, polynomial 0x1021, start 0xFFFF.
QString crcOf(const QByteArray &data) {
    unsigned crc = 0xFFFF;
    for (unsigned char byte : data) {
        crc ^= unsigned(byte) << 8;
        for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return QStringLiteral("%1").arg(crc, 4, 16, QLatin1Char('0')).toUpper();
}

std::string decodeQr(const QByteArray &png) {
    const QImage image = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                int(image.bytesPerLine()));
    return ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode)).text();
}

class PagarMeTest : public testing_support::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        sandbox::payments::registerRecipient(sandbox().services(), QStringLiteral("rp_driver0000000001"), QStringLiteral("João"));
    }
    PagarMeOrderResult create(const OrderModel &order) { return runTask(PagarMeApi::instance().createOrder(order)); }
    void setSetting(const char *key, const QString &value) {
        platform::Settings s = platform::Settings::current();
        s.set(QString::fromLatin1(key), value);
        platform::Settings::setCurrent(s);
    }
};

TEST_F(PagarMeTest, SendsTheOrderFormAndReadsThePixTransaction) {
    const OrderModel order = models_fixtures::sampleOrder();
    sandbox().services().advanceClock(10LL * 86400 * 1000000);
    const qint64 serviceBefore = sandbox().services().nowSeconds();
    const PagarMeOrderResult result = create(order);
    const qint64 serviceAfter = sandbox().services().nowSeconds();
    ASSERT_TRUE(result.accepted()) << result.message.toStdString();

    const auto r = sandbox().recordedRequests().back();
    EXPECT_EQ(r["method"], "POST");
    EXPECT_EQ(r["route"], "payments.createOrder");
    EXPECT_EQ(r["body"].get<std::string>(), platform::toJsonBytes(order.toApiMap()).toStdString());
    EXPECT_EQ(r["headers"]["content-type"], "application/json");
    EXPECT_EQ(r["headers"]["authorization"], "<redacted>");
    const QString key = platform::Settings::current().value(platform::keys::pagarmeSecretKey);
    EXPECT_EQ(PagarMeApi::instance().getAuth(), QStringLiteral("Basic ") + QString::fromLatin1((key + QStringLiteral(":x")).toUtf8().toBase64()));
    EXPECT_EQ(PagarMeApi::ordersUrl(QString()).path(), QStringLiteral("/core/v5/orders/"));

    const OrderModel &o = result.order;
    EXPECT_EQ(o.status, QStringLiteral("pending"));
    EXPECT_TRUE(o.closed);
    EXPECT_EQ(o.customer.document, QStringLiteral("529.982.247-25"));
    EXPECT_EQ(o.lastTransaction.transactionType, QStringLiteral("pix"));
    EXPECT_EQ(o.lastTransaction.status, QStringLiteral("waiting_payment"));
    const QString code = o.lastTransaction.qrCode;
    ASSERT_GT(code.size(), 8);
    EXPECT_TRUE(code.startsWith(QLatin1String("000201")));
    EXPECT_TRUE(code.contains(QLatin1String("br.gov.bcb.pix")));
    EXPECT_TRUE(code.contains(QLatin1String("54071500.00")));
    EXPECT_EQ(code.mid(code.size() - 8, 4), QStringLiteral("6304"));
    EXPECT_EQ(code.right(4), crcOf(code.left(code.size() - 4).toUtf8()));

    // The QR image the order links to holds the same code.
    const platform::HttpResponse png = runTask(platform::HttpClient::shared().get(QUrl(o.lastTransaction.qrCodeUrl)));
    ASSERT_EQ(png.status, 200);
    EXPECT_EQ(png.header("content-type"), "image/png");
    EXPECT_EQ(decodeQr(png.body), code.toStdString());

    // A day from the service's clock, which runs ten days ahead of this one.
    EXPECT_GE(o.lastTransaction.expiresAt.toMSecsSinceEpoch() / 1000, serviceBefore + 86400);
    EXPECT_LE(o.lastTransaction.expiresAt.toMSecsSinceEpoch() / 1000, serviceAfter + 86400);

    // Kept for the back end's side of the sandbox.
    const auto stored = sandbox::payments::findOrderByFreightId(sandbox().services(), QStringLiteral("frete-1"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->qrCode, code);
}

TEST_F(PagarMeTest, TheSameOrderAskedAtOnceFromTwoComputersIsOnePix) {
    const OrderModel order = models_fixtures::sampleOrder();
    // Both requests are on their way before either answer arrives.
    sandbox().injectFault(sandbox::Fault{.route = "payments.createOrder", .delayMs = 150});
    auto first = PagarMeApi::instance().createOrder(order);
    auto second = PagarMeApi::instance().createOrder(order);
    const PagarMeOrderResult a = runTask(std::move(first));
    const PagarMeOrderResult b = runTask(std::move(second));
    sandbox().clearFaults();
    ASSERT_TRUE(a.accepted() && b.accepted());
    ASSERT_FALSE(a.order.lastTransaction.id.isEmpty());
    EXPECT_EQ(a.order.lastTransaction.id, b.order.lastTransaction.id);
    EXPECT_EQ(a.order.lastTransaction.qrCode, b.order.lastTransaction.qrCode);
    EXPECT_EQ(sandbox::payments::listOrders(sandbox().services()).size(), 1);
    EXPECT_TRUE(QString::fromStdString(sandbox().recordedRequests().back()["headers"].value("idempotency-key", ""))
                    .startsWith(QLatin1String("frete-")));

    // Another amount is another order; the key lasts a day.
    OrderModel dearer = order;
    dearer.item.amount += 100;
    EXPECT_NE(create(dearer).order.lastTransaction.id, a.order.lastTransaction.id);
    sandbox().services().advanceClock(24LL * 3600 * 1000000);
    EXPECT_NE(create(order).order.lastTransaction.id, a.order.lastTransaction.id);
    EXPECT_EQ(sandbox::payments::listOrders(sandbox().services()).size(), 3);
}

TEST_F(PagarMeTest, RefusedOrderGivesTheEmptyOrderWithTheStatus) {
    OrderModel unknownDriver = models_fixtures::sampleOrder();
    unknownDriver.recipientId = QStringLiteral("rp_nobody000000000001");
    const PagarMeOrderResult invalid = create(unknownDriver);
    EXPECT_EQ(invalid.status, 422);
    EXPECT_FALSE(invalid.accepted());
    EXPECT_TRUE(invalid.message.contains(QLatin1String("Recipient not found"))) << invalid.message.toStdString();
    EXPECT_EQ(invalid.order.status, QString());
    EXPECT_EQ(invalid.order.lastTransaction.qrCode, QString());

    testing_support::ConsoleCapture console;
    const QString wrongKey = QStringLiteral("sk_wrongwrongwrong01");
    setSetting(platform::keys::pagarmeSecretKey, wrongKey);
    const PagarMeOrderResult denied = create(models_fixtures::sampleOrder());
    EXPECT_EQ(denied.status, 401);
    EXPECT_EQ(denied.message, QStringLiteral("Authorization has been denied for this request."));
    EXPECT_EQ(denied.order.lastTransaction.qrCode, QString());

    setSetting(platform::keys::pagarmeBaseUrl, QStringLiteral("http://127.0.0.1:1"));
    try {
        create(models_fixtures::sampleOrder());
        ADD_FAILURE() << "a connection failure must fail";
    } catch (const platform::NetworkError &e) {
        EXPECT_FALSE(e.message().contains(wrongKey));
    }
    for (const QString &line : console.lines()) EXPECT_FALSE(line.contains(wrongKey)) << line.toStdString();
}

TEST(PagarMeReplies, TopLevelTransactionAndBrokenReplies) {
    testing_support::CannedServer server;
    ASSERT_TRUE(server.listening());
    const platform::Settings previous = platform::Settings::current();
    platform::Settings settings = previous;
    settings.set(QString::fromLatin1(platform::keys::pagarmeBaseUrl), server.origin());
    settings.set(QString::fromLatin1(platform::keys::pagarmeSecretKey), QStringLiteral("sk_test_fixture0001"));
    platform::Settings::setCurrent(settings);

    const char *transaction = R"("qr_code":"000201fixture","qr_code_url":"https://example.com/qr.png",
        "expires_at":"2030-01-02T03:04:05Z","id":"tran_1","transaction_type":"pix","status":"waiting_payment")";
    server.reply(200, QByteArray(R"({"id":"or_1","status":"pending","last_transaction":{)") + transaction + "}}");
    const PagarMeOrderResult r = runTask(PagarMeApi::instance().createOrder(models_fixtures::sampleOrder()));
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.order.closed); // missing reads as not closed
    EXPECT_EQ(r.order.lastTransaction.qrCode, QStringLiteral("000201fixture"));
    EXPECT_EQ(r.order.lastTransaction.expiresAt, QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    EXPECT_EQ(server.requests().back().path, QStringLiteral("/core/v5/orders"));
    EXPECT_EQ(server.requests().back().header("content-type"), "application/json");

    // A 200 that cannot be read fails instead of passing for an order.
    for (const QByteArray &body : {QByteArray(R"({"status":"pending","last_transaction":{"qr_code":"x","expires_at":"2030-01-02T03:04:05Z","id":"t","transaction_type":"pix","status":"s"}})"),
                                  QByteArray("[1,2]"), QByteArray("<html>oops</html>")}) {
        server.reply(200, body);
        EXPECT_THROW(runTask(PagarMeApi::instance().createOrder(models_fixtures::sampleOrder())), platform::PlatformError)
            << body.toStdString();
    }
    platform::Settings::setCurrent(previous);
}

} // namespace
