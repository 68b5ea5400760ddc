/*
 * Checks OrderModel in its three forms: the request body that toApiMap builds for the payment
 * service, the stored map that toMap writes and fromFiredartMap reads, and the service's reply
 * read by fromApiMap. Fixed samples from models_samples.h feed each form. setPath edits show which
 * stored keys fall back and which fail with a DecodeError naming their path. Split percentages and
 * the platform recipient come from platform::Settings, either passed in or taken from
 * Settings::current(). A freight carrying a stored payment and the RecipientModel reader are
 * checked the same way.
 */
#include "core/models/apps/freight_model.h"
#include "core/models/payments/bank_account_model.h"
#include "core/models/payments/order_model.h"
#include "core/models/payments/recipient_model.h"
#include "platform/settings/settings.h"

#include "models_samples.h"

using namespace core;
using namespace models_fixtures;

namespace {

// The dump is compared as text, so the keys must come in this order. The document "529.982.247-25"
// goes out as "52998224725". The phone "3333-4444" with area "(41)" and country "+55" goes out as
// "33334444", "41" and "55". With settings that set only the platform recipient, the split gives
// 70 to the order's recipient and 30, liable, to the platform's.
TEST(OrderModelTest, RequestJsonHasTheKeysInOrder) {
    const std::string expected = R"({"items":[{"amount":150000,"code":"frete-1","description":"Frete 0123456780","quantity":1}],)"
        R"("customer":{"name":"Ana Souza","type":"individual","code":"11222333000181","email":"ana@araucaria.com.br",)"
        R"("document":"52998224725","document_type":"CPF",)"
        R"("address":{"line_1":"12, Rua A, Centro, ","line_2":"Sala 2","zip_code":"80010-000","city":"Curitiba","state":"PR","country":"BR"},)"
        R"("phones":{"home_phone":{"country_code":"55","number":"33334444","area_code":"41"},)"
        R"("mobile_phone":{"country_code":"55","number":"999998888","area_code":"41"}},)"
        R"("metadata":{"company":"Drovana"}},)"
        R"("shipping":{"amount":0,"description":"Pagamento de frete","recipient_name":"Ana Souza",)"
        R"("address":{"line_1":"12, Rua A, Centro","line_2":"Sala 2","zip_code":"80010-000","city":"Curitiba","state":"PR","country":"BR"}},)"
        R"("payments":[{"payment_method":"pix","pix":{"expires_in":"86400","additional_information":[{"name":"Quantidade","value":"1"}]},)"
        R"("split":[{"amount":70,"recipient_id":"rp_driver0000000001","type":"percentage",)"
        R"("options":{"liable":false,"charge_remainder_fee":false,"charge_processing_fee":false}},)"
        R"({"amount":30,"recipient_id":"rp_platform00000001","type":"percentage",)"
        R"("options":{"liable":true,"charge_remainder_fee":true,"charge_processing_fee":true}}]}],)"
        R"("closed":true,"metadata":{"freight_id":"frete-1"}})";
    EXPECT_EQ(sampleOrder().toApiMap(paymentSettings()).dump(), expected);
}

// Without an argument, toApiMap reads Settings::current(). The test installs its own settings and
// restores the previous ones right after the call, before any check, so later tests see the old
// settings.
TEST(OrderModelTest, SplitAndPlatformRecipientComeFromTheSettings) {
    platform::Settings s = paymentSettings();
    s.set(platform::keys::pagarmeDriverPercentage, "85");
    s.set(platform::keys::pagarmePlatformPercentage, "15");
    const platform::Settings previous = platform::Settings::current();
    platform::Settings::setCurrent(s);
    const auto split = sampleOrder().toApiMap()["payments"][0]["split"];
    platform::Settings::setCurrent(previous);
    // The split follows the set percentages: 85 to the driver's entry and 15 to the platform's.
    EXPECT_EQ(split[0]["amount"], 85);
    EXPECT_EQ(split[1]["amount"], 15);
    EXPECT_EQ(split[1]["recipient_id"], "rp_platform00000001");
}

// Reading a stored payment formats the document, turning "52998224725" into "529.982.247-25". It
// leaves a missing ibge as std::nullopt and takes the freight id from metadata. With no item
// stored, the item reads as ItemModel::create().
TEST(OrderModelTest, StoredOrderReadsAndIsWrittenBackUnchanged) {
    const ValueMap stored = storedPayment();
    const OrderModel o = OrderModel::fromFiredartMap(throughWire(stored));
    EXPECT_EQ(o.freightId, "frete-1");
    EXPECT_EQ(o.customer.document, "529.982.247-25");
    EXPECT_EQ(o.customer.address.ibge, std::nullopt); // the stored address has no "ibge"
    EXPECT_EQ(o.lastTransaction.qrCode, "00020101021226...");
    EXPECT_EQ(o.item, ItemModel::create());
    // "line_1" is written back as read, not rebuilt from the street it was read into.
    EXPECT_EQ(o.toMap(), stored);
    // A second pass through the wire changes nothing either.
    EXPECT_EQ(OrderModel::fromFiredartMap(throughWire(o.toMap())).toMap(), stored);
}

// An order built in memory is written with its line_1 built from number, street and district, and
// with its document and area code reduced to digits. That stored map reads back and rewrites
// unchanged.
TEST(OrderModelTest, InMemoryOrderStoredAndReadBack) {
    const OrderModel o = sampleOrder();
    const ValueMap stored = throughWire(o.toMap());
    EXPECT_EQ(stored["customer"]["address"]["line_1"], Value("12, Rua A, Centro, "));
    EXPECT_EQ(stored["customer"]["document"], Value("52998224725"));
    EXPECT_EQ(stored["customer"]["phones"]["home_phone"]["area_code"], Value("41"));
    const OrderModel back = OrderModel::fromFiredartMap(stored);
    EXPECT_EQ(back.freightId, o.freightId);
    EXPECT_EQ(back.recipientId, o.recipientId);
    EXPECT_EQ(back.customer.document, o.customer.document);
    EXPECT_EQ(back.toMap(), stored);
}

// Missing phones give default PhoneModel values and an empty document stays empty. A missing
// metadata or recipient_id leaves freightId or recipientId empty.
TEST(OrderModelTest, StoredFormFallbacksAndStrictKeys) {
    ValueMap noPhones = storedPayment();
    setPath(noPhones, "customer.phones", Value());
    setPath(noPhones, "customer.document", Value(""));
    setPath(noPhones, "metadata", Value());
    setPath(noPhones, "recipient_id", Value());
    const OrderModel o = OrderModel::fromFiredartMap(noPhones);
    EXPECT_EQ(o.customer.homePhone, PhoneModel::create());
    EXPECT_EQ(o.customer.mobilePhone, PhoneModel::create());
    EXPECT_EQ(o.customer.document, "");
    EXPECT_EQ(o.freightId, "");
    EXPECT_EQ(o.recipientId, "");

    // Each of these edits must fail and name its path. expires_at as ISO text fails here because
    // the stored form holds a date-time value, while the service reply below accepts the text.
    const MutationCase cases[] = {
        {"closed", Value(), "closed"},
        {"status", Value::null(), "status"},
        {"customer", Value(), "customer"},
        {"customer.phones.home_phone", Value(), "customer.phones.home_phone"},
        {"customer.address.line_1", Value(), "customer.address.line_1"},
        {"customer.address.ibge", Value(5), "customer.address.ibge"},
        {"customer.name", Value(1), "customer.name"},
        {"last_transaction.expires_at", Value("2024-06-02T10:00:00Z"), "last_transaction.expires_at"},
        {"last_transaction.status", Value(), "last_transaction.status"},
    };
    for (const auto &c : cases) {
        ValueMap m = storedPayment();
        setPath(m, c.path, c.value);
        const QString error = decodeError([&] { OrderModel::fromFiredartMap(m); });
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.errorPath) + ": ")) << c.path << " -> " << error.toStdString();
    }
}

// The reply's top-level id is not taken as the order's id. Its document is formatted, and an
// expires_at in ISO text ending in Z is read as a UTC date-time.
TEST(OrderModelTest, ServiceAnswer) {
    const auto reply = nlohmann::json::parse(R"({
        "id": "or_1", "code": "frete-1", "amount": 150000, "status": "pending", "closed": true,
        "customer": {"id": "cus_1", "name": "Ana Souza", "document": "52998224725", "type": "individual",
                     "address": {"line_1": "12, Rua A, Centro, ", "line_2": "", "zip_code": "80010000",
                                 "city": "Curitiba", "state": "PR", "country": "BR"},
                     "phones": {"home_phone": {"country_code": "55", "number": "33334444", "area_code": "41"},
                                "mobile_phone": {"country_code": "55", "number": "999998888", "area_code": "41"}}},
        "last_transaction": {"id": "tran_1", "qr_code": "000201...6304ABCD", "qr_code_url": "https://q/1.png",
                             "expires_at": "2024-06-02T10:00:00Z", "transaction_type": "pix",
                             "status": "waiting_payment", "amount": 150000}
    })");
    const OrderModel o = OrderModel::fromApiMap(reply);
    EXPECT_TRUE(o.closed);
    EXPECT_EQ(o.status, "pending");
    EXPECT_EQ(o.id, "");
    EXPECT_EQ(o.customer.document, "529.982.247-25");
    EXPECT_EQ(o.lastTransaction.qrCode, "000201...6304ABCD");
    EXPECT_EQ(o.lastTransaction.expiresAt, QDateTime(QDate(2024, 6, 2), QTime(10, 0), QTimeZone::utc()));

    // A reply with only a status still reads, leaving closed false and the customer and
    // transaction at their defaults.
    const OrderModel bare = OrderModel::fromApiMap(nlohmann::json::parse(R"({"status": "failed"})"));
    EXPECT_FALSE(bare.closed);
    EXPECT_EQ(bare.customer, CustomerModel::create());
    EXPECT_EQ(bare.lastTransaction.qrCode, "");

    // Each of these must fail: closed given as text, a last_transaction missing keys, an
    // expires_at that is not a date, and an array in place of an object.
    for (const char *bad : {R"({"closed": "true"})", R"({"last_transaction": {"qr_code": "x"}})",
                            R"({"last_transaction": {"id": "t", "qr_code": "x", "qr_code_url": "u", "expires_at": "amanhã",
                                                     "transaction_type": "pix", "status": "s"}})",
                            R"([1, 2])"}) {
        EXPECT_FALSE(decodeError([&] { OrderModel::fromApiMap(nlohmann::json::parse(bad)); }).isEmpty()) << bad;
    }
}

// A stored payment inside a freight document must come out of a read and rewrite exactly as
// stored, line_1 included, so the freight writer keeps what the back end wrote.
TEST(OrderModelTest, FreightPaymentSurvivesReadAndRewrite) {
    FreightModel f = FreightModel::create();
    f.id = "frete-1";
    ValueMap stored = f.toMap();
    stored.insert("pagamento", storedPayment());
    stored = throughWire(stored);
    const FreightModel read = FreightModel::fromDocument(document("fretes", "frete-1", stored));
    EXPECT_EQ(read.pagamento.freightId, "frete-1");
    const ValueMap rewritten = throughWire(read.toMap());
    EXPECT_EQ(rewritten["pagamento"], stored["pagamento"]);
    EXPECT_EQ(rewritten["pagamento"]["customer"]["address"]["line_1"], Value("12, Rua A, Centro, "));
}

// A missing recipient id reads as "", and a bank account with a null bank still reads. An integer
// branch_number fails naming its path, and a missing default_bank_account fails as missing.
TEST(RecipientModelTest, BankAccountIsRequiredAndChecked) {
    ValueMap m{{"id", "rp_1"}, {"default_bank_account", ValueMap{{"holder_name", "João"}, {"bank", Value::null()}}}};
    EXPECT_EQ(RecipientModel::fromApi(m).id, "rp_1");
    m.remove("id");
    EXPECT_EQ(RecipientModel::fromApi(m).id, "");
    setPath(m, "default_bank_account.branch_number", Value(1234));
    EXPECT_TRUE(decodeError([&] { RecipientModel::fromApi(m); }).startsWith("default_bank_account.branch_number: "));
    m.remove("default_bank_account");
    EXPECT_TRUE(decodeError([&] { RecipientModel::fromApi(m); }).startsWith("default_bank_account: missing"));
    (void)BankAccountModel::create();
}

} // namespace
