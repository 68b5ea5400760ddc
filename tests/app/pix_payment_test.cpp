// The Pix payment of a freight: the amount in centavos, the order the
// company sends, and the flow and dialog against the sandbox's payment
// stand-in, with the back end storing the order and marking it paid.

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/payment/pix_payment_dialog.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/standard_data_card.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/wrapped_text.h"
#include "design_system/widgets/desktop/text/outlined_table_text.h"
#include "home_sandbox_fixture.h"
#include "platform/desktop/key_value_store.h"
#include "sandbox/payments/payment_orders.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/server/faults.h"
#include "sandbox/server/services.h"
#include "support/console_capture.h"
#include "support/widget_snapshot.h"
#include "support/toast_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QDateTime>
#include <QTest>
#include <QVBoxLayout>
#include <ZXing/ReadBarcode.h>

using namespace home_testing;
using models_fixtures::at;

namespace {

QString decode(QWidget *widget) {
    // The grab is converted to 8-bit grey, since the barcode view is built with the luminance
    // format.
    const QImage grey = widget->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    // An empty string means no QR code was found in the widget.
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// The cents are the rounded decimal the price prints as: 1.005 gives 101 and 0.015 gives 2,
// although 1.005 * 100 in binary floating point is just under 100.5; 99999.995 rounds up to
// 10000000.
TEST(PixAmount, CentavosComeFromTheDecimalThePriceReadsAs) {
    const struct {
        double price;
        qint64 cents;
    } cases[] = {{1000.00, 100000}, {19.99, 1999},   {1500.10, 150010}, {1500.00, 150000}, {0.29, 29},
                 {4.35, 435},       {1.005, 101},    {0.015, 2},        {0, 0},            {123456.78, 12345678},
                 {99999.995, 10000000}};
    for (const auto &c : cases) EXPECT_EQ(pix::priceToCents(c.price), c.cents) << c.price;
}

TEST(PixStatus, EachTransactionStateHasItsLine) {
    const std::pair<const char *, const char *> cases[] = {
        {"waiting_payment", "Aguardando pagamento"}, {"paid", "Pagamento recebido"},
        {"pending_refuded", "Transação aguardando estorno"}, {"refunded", "Transação estornada"},
        {"with_error", "Erro na transação"}, {"", "Falha"}, {"PAID", "Falha"}, {"pending", "Falha"}};
    // Only exact status strings match: an empty string, upper-case PAID and pending all give
    // Falha.
    for (const auto &[status, text] : cases) EXPECT_EQ(pix::statusTitle(status), QString::fromUtf8(text)) << status;
    // The date has a two-digit day, the month in words and a 24-hour time.
    EXPECT_EQ(pix::expiryText(at(2024, 3, 5, 14, 7)), QStringLiteral("05 de março de 2024 às 14:07"));
}

// The order is assembled from the signed-in user, the company, the freight and the driver; id and
// status stay empty and 19.99 becomes 1999 cents.
TEST(PixOrder, TheCompanyPaysTheDriversRecipientForTheFreight) {
    UserModel user = userWithEmail("ana@empresa.com");
    user.cpf = "529.982.247-25";
    CompanyModel company = models_fixtures::sampleCompany();
    company.telefoneEmpresa = "(11) 98765-4321";
    FreightModel freight = models_fixtures::sampleFreight();
    freight.precoFrete = 19.99;
    DriverModel driver = DriverModel::create();
    driver.dadosRecebedor.id = "rp_driver0000000001";

    const OrderModel o = pix::assembleOrder(user, company, freight, driver);
    EXPECT_TRUE(o.closed);
    EXPECT_EQ(o.id, "");
    EXPECT_EQ(o.status, "");
    EXPECT_EQ(o.customer.name, "Ana Souza");
    EXPECT_EQ(o.customer.email, "ana@empresa.com");
    // The customer code is the company's number unformatted, while the item description below
    // carries it formatted.
    EXPECT_EQ(o.customer.code, "11222333000181");
    EXPECT_EQ(o.customer.document, "529.982.247-25");
    EXPECT_EQ(o.customer.type, "individual");
    EXPECT_EQ(o.customer.documentType, "CPF");
    EXPECT_EQ(o.customer.address, company.endereco);
    for (const PhoneModel &phone : {o.customer.homePhone, o.customer.mobilePhone}) {
        EXPECT_EQ(phone.countryCode, "55");
        // The stored phone is sent whole as the number, under country 55 and area 00.
        EXPECT_EQ(phone.areaCode, "00");
        EXPECT_EQ(phone.number, "(11) 98765-4321") << "the stored phone goes out as stored";
    }
    EXPECT_EQ(o.item.code, "frete-1");
    EXPECT_EQ(o.item.description, "Pagamento integral do frete 0123456780. Empresa: 11.222.333/0001-81.");
    EXPECT_EQ(o.item.amount, 1999);
    EXPECT_EQ(o.item.quantity, 1);
    EXPECT_EQ(o.lastTransaction.qrCode, "");
    // The recipient is the driver's dadosRecebedor id.
    EXPECT_EQ(o.recipientId, "rp_driver0000000001");
    EXPECT_EQ(o.freightId, "frete-1");
}

class PixPaymentTest : public HomeSandboxTest {
protected:
    // The user, with a CPF, and the company are loaded into home before any test runs, since the
    // order is built from them.
    void SetUp() override {
        HomeSandboxTest::SetUp();
        signInAs("ana@empresa.com", "senha-forte-1", "uid-ana");
        UserModel user = userWithEmail("ana@empresa.com");
        user.cpf = "529.982.247-25";
        seedDocument("usuarios/uid-ana", user.toMap());
        seedDocument("empresas/" + kCompanyId, models_fixtures::sampleCompany().toMap());
        home = std::make_shared<HomeController>(std::make_shared<HomeRepository>(*refs, *auth),
                                                std::make_unique<ChatRepository>(*refs));
        runTask(home->getCurrentUserData());
        runTask(home->getCompanyData(kCompanyId));
        freights = std::make_shared<FreightController>(std::make_shared<FreightRepository>(*refs),
                                                       std::make_shared<platform::desktop::MemoryKeyValueStore>());
        window = std::make_unique<QWidget>();
        window->resize(1366, 768);
        window->setAutoFillBackground(true);
        // card is the widget the payment flow starts from; being held by a QPointer, it reads null
        // once deleted.
        card = new QWidget(window.get());
        card->resize(200, 100);
        window->show();
        // Registers motorista-1, the driver every collected freight names.
        sandbox::peers::runPeerAction(sandbox().services(), "driver-register", {{"id", "motorista-1"}, {"nome", "João"}});
    }
    void TearDown() override {
        // Widgets go first, before the controllers they were given.
        window.reset();
        freights.reset();
        home.reset();
        HomeSandboxTest::TearDown();
    }
    // A freight whose pickup the company confirmed, without a stored order.
    FreightModel collected(const QString &id, double price = 1500.10) {
        FreightModel f = freightOf(kCompanyId, "motorista-1", at(2024, 5, 30, 9));
        f.id = id;
        f.precoFrete = price;
        f.pagamento = OrderModel::create();
        for (auto *s : {&f.statusFrete.vinculado, &f.statusFrete.motoristaConfirmado,
                        &f.statusFrete.motoristaChegouAoArmazem, &f.statusFrete.coletaRealizada})
            *s = {true, at(2024, 6, 1), ""};
        f.statusFrete.finalizado = {false, at(2024, 6, 1), ""};
        seedDocument("fretes/" + id, f.toMap());
        return f;
    }
    int ordersFor(const QString &freightId) {
        int n = 0;
        // Adding the comparison adds 1 for each order whose freightId matches.
        for (const auto &o : sandbox::payments::listOrders(sandbox().services())) n += o.freightId == freightId;
        return n;
    }
    PixPaymentDialog *dialog() {
        // Walks the overlay layers and returns the first payment dialog, or null when none is
        // open.
        for (const auto &layer : design::OverlayHost::of(window.get())->layers())
            if (auto *d = qobject_cast<PixPaymentDialog *>(layer.content())) return d;
        return nullptr;
    }
    int layers() { return design::OverlayHost::of(window.get())->layerCount(); }
    static QStringList rows(QWidget *w) {
        QStringList out;
        // Label and value are joined with no separator, so "Status: " + "Aguardando pagamento"
        // reads as one row.
        for (auto *r : w->findChildren<design::OutlinedTableText *>()) out << r->labelView()->text() + r->valueView()->text();
        return out;
    }
    bool pay(const FreightModel &f, pix::CreateOrder create = {}) {
        bool done = false;
        // The coroutine starts at once, with its own copies of card and the freight; done is set
        // only when payWithPix finishes.
        [](bool &done, QPointer<QWidget> card, FreightModel f, pix::Dependencies deps) -> QCoro::Task<void> {
            co_await pix::payWithPix(card, f, deps);
            done = true;
        }(done, card, f, {home, freights, std::move(create)});
        // False means the flow did not finish within the wait.
        return waitUntil([&] { return done; });
    }
    bool shows(PixPaymentDialog *d, PixPaymentDialog::View view) {
        return waitUntil([&] { return d->view() == view; });
    }

    std::shared_ptr<HomeController> home;
    std::shared_ptr<FreightController> freights;
    std::unique_ptr<QWidget> window;
    QPointer<QWidget> card;
};

TEST_F(PixPaymentTest, AnOrderIsCreatedThenTheStoredCodeIsShownAndPaid) {
    const FreightModel f = collected("f-pix", 1500.10);
    ASSERT_TRUE(pay(f));
    EXPECT_EQ(ordersFor("f-pix"), 1);
    const auto order = sandbox::payments::findOrderByFreightId(sandbox().services(), "f-pix");
    ASSERT_TRUE(order);
    // 1500.10 reaches the payment service as 150010 cents.
    EXPECT_EQ(order->order["items"][0].value("amount", 0), 150010) << order->order.dump();
    EXPECT_EQ(layers(), 1) << "both loading dialogs closed, the payment dialog open";
    EXPECT_EQ(read("fretes/f-pix")["pagamento"]["last_transaction"]["qr_code"].toString(), order->qrCode)
        << "the order is stored with the freight at once";

    PixPaymentDialog *d = dialog();
    ASSERT_TRUE(d);
    ASSERT_TRUE(shows(d, PixPaymentDialog::View::Payment));
    const QString code = d->shownFreight().pagamento.lastTransaction.qrCode;
    ASSERT_FALSE(code.isEmpty());
    EXPECT_EQ(code, order->qrCode);
    EXPECT_EQ(d->codeCard()->valueView()->text(), code);
    // Reads the QR code back from the widget's pixels and compares the whole text.
    EXPECT_EQ(decode(d->qrCode()), code) << "the QR code carries the whole copy-and-paste code";
    const QStringList shown = rows(d);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], "Status: Aguardando pagamento");
    EXPECT_EQ(shown[1], "Valor: R$ 1.500,10");
    // The expiry the payment service gave, as its text is formatted (tested above).
    const QDateTime expires = QDateTime::fromString(
        QString::fromStdString(order->order["charges"][0]["last_transaction"]["expires_at"].get<std::string>()), Qt::ISODate);
    ASSERT_TRUE(expires.isValid()) << order->order.dump();
    // The row must use the expiry the payment service set on the charge, formatted by expiryText.
    EXPECT_EQ(shown[2], "Pix expira em: " + pix::expiryText(expires));
    EXPECT_TRUE(shown[2].contains(" de ") && shown[2].contains(" às ")) << shown[2].toStdString();
    testing_support::saveSnapshot(window.get(), "pix_payment_view");

    // Copying puts the code on the system clipboard.
    d->codeCard()->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);

    // Paid: the next build shows it.
    sandbox::peers::runPeerAction(sandbox().services(), "backend-mark-paid", {{"freight", "f-pix"}});
    // The dialog shows the new status once it is rebuilt after the order was marked paid.
    d->rebuild();
    ASSERT_TRUE(shows(d, PixPaymentDialog::View::Payment));
    EXPECT_EQ(rows(d).value(0), "Status: Pagamento recebido");

    // A second press finds the stored code: no new order.
    ASSERT_TRUE(pay(f));
    EXPECT_EQ(ordersFor("f-pix"), 1);
}

TEST_F(PixPaymentTest, PressingTwiceWhileTheStoreIsSlowMakesOneOrder) {
    const FreightModel f = collected("f-twice");
    // Each commit is held for 300 ms, so the second press starts while the first is still storing.
    sandbox().injectFault(sandbox::Fault{.route = "firestore.commit", .delayMs = 300});
    int finished = 0;
    const auto press = [&] {
        [](int &finished, QPointer<QWidget> card, FreightModel f, pix::Dependencies deps) -> QCoro::Task<void> {
            co_await pix::payWithPix(card, f, deps);
            ++finished;
        }(finished, card, f, {home, freights, {}});
    };
    press();
    press();
    // Both presses must finish and a dialog must be open before the orders are counted.
    ASSERT_TRUE(waitUntil([&] { return finished == 2 && dialog(); }));
    sandbox().clearFaults();
    EXPECT_EQ(ordersFor("f-twice"), 1);
    design::LayerHandle::containing(dialog()).close();
    ASSERT_TRUE(pay(f));
    EXPECT_EQ(ordersFor("f-twice"), 1) << "a later press re-uses the stored order";
}

TEST_F(PixPaymentTest, AStoredOrderIsNeverOrderedAgain) {
    // Closed without a code: the waiting panel, no order.
    FreightModel closed = collected("f-closed");
    // A closed order with no code leads to the waiting view and no new order.
    closed.pagamento.closed = true;
    seedDocument("fretes/f-closed", closed.toMap());
    ASSERT_TRUE(pay(closed));
    EXPECT_EQ(ordersFor("f-closed"), 0);
    ASSERT_TRUE(dialog());
    ASSERT_TRUE(shows(dialog(), PixPaymentDialog::View::Waiting));
    design::LayerHandle::containing(dialog()).close();

    // With a code: straight to the payment view; an unknown status reads "Falha".
    FreightModel coded = collected("f-coded");
    coded.pagamento.closed = true;
    coded.pagamento.lastTransaction.qrCode = "00020126580014br.gov.bcb.pix0136abc";
    // processing is not a known status, so the row reads Falha.
    coded.pagamento.lastTransaction.status = "processing";
    coded.pagamento.lastTransaction.expiresAt = at(2024, 3, 5, 14, 7);
    seedDocument("fretes/f-coded", coded.toMap());
    ASSERT_TRUE(pay(coded));
    EXPECT_EQ(ordersFor("f-coded"), 0);
    ASSERT_TRUE(shows(dialog(), PixPaymentDialog::View::Payment));
    EXPECT_EQ(rows(dialog()), (QStringList{"Status: Falha", "Valor: R$ 1.500,10",
                                           "Pix expira em: 05 de março de 2024 às 14:07"}));
    EXPECT_EQ(decode(dialog()->qrCode()), coded.pagamento.lastTransaction.qrCode);
}

TEST_F(PixPaymentTest, ARefusedOrderIsToldInsteadOfWaitingForEver) {
    const FreightModel f = collected("f-refused");
    int calls = 0;
    OrderModel sent;
    // Records the order and answers with status 422 and the service's own message.
    auto refuse = [&](OrderModel o) -> QCoro::Task<PagarMeOrderResult> {
        ++calls;
        sent = o;
        co_return PagarMeOrderResult{OrderModel::create(), 422, "The request is invalid."};
    };
    testing_support::ConsoleCapture console;
    ASSERT_TRUE(pay(f, refuse));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sent.item.amount, 150010);
    // Portuguese for the user; the service's own words only in the debug console.
    EXPECT_EQ(toastText(window.get()), "Não foi possível gerar a chave Pix. O serviço de pagamento recusou o pedido (código 422).");
    // The service's message appears exactly once, and only in the console.
    EXPECT_EQ(console.count("The request is invalid."), 1) << console.joined().toStdString();
    PixPaymentDialog *d = dialog();
    ASSERT_TRUE(d);
    ASSERT_TRUE(shows(d, PixPaymentDialog::View::Refused));
    EXPECT_EQ(d->panel()->inputs().message, "Erro: O serviço de pagamento recusou o pedido (código 422).");
    testing_support::saveSnapshot(window.get(), "pix_payment_refused");

    // No reply at all: the loading dialogs close, nothing opens.
    design::LayerHandle::containing(d).close();
    // A network error instead of an answer closes the loading dialogs and opens nothing.
    auto fail = [](OrderModel) -> QCoro::Task<PagarMeOrderResult> {
        throw platform::NetworkError(QStringLiteral("Connection refused"));
        // The co_return makes the lambda a coroutine, so the throw reaches the flow through the
        // awaited task.
        co_return PagarMeOrderResult{};
    };
    ASSERT_TRUE(pay(f, fail));
    EXPECT_EQ(layers(), 0);
    EXPECT_TRUE(toastText(window.get()).startsWith("Não foi possível gerar a chave Pix.")) << toastText(window.get()).toStdString();
}

TEST_F(PixPaymentTest, ACardThatLeftTheScreenOpensNothing) {
    const FreightModel f = collected("f-gone");
    bool done = false;
    [](bool &done, QPointer<QWidget> card, FreightModel f, pix::Dependencies deps) -> QCoro::Task<void> {
        co_await pix::payWithPix(card, f, deps);
        done = true;
    }(done, card, f, {home, freights, {}});
    // The card goes away while the flow is running; once it finishes, no layer opens.
    delete card.data();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(layers(), 0);
}

TEST_F(PixPaymentTest, TheDialogTellsAMissingFreightAndAFailedRead) {
    FreightModel missing = FreightModel::create();
    missing.id = "f-none";
    // The freight was never stored, so the dialog shows NoFreight.
    auto *d = PixPaymentDialog::open(window.get(), missing, freights);
    ASSERT_TRUE(shows(d, PixPaymentDialog::View::NoFreight));
    design::LayerHandle::containing(d).close();

    FreightModel bad = collected("f-bad");
    // The stored freight's status_frete is malformed, so reading it fails and the error view is
    // shown.
    sandbox::peers::runPeerAction(sandbox().services(), "malform", {{"path", "fretes/f-bad"}, {"field", "status_frete"}});
    d = PixPaymentDialog::open(window.get(), bad, freights);
    ASSERT_TRUE(shows(d, PixPaymentDialog::View::Error));
    EXPECT_EQ(d->panel()->inputs().title, "Erro ao buscar dados de pagamento!");
    EXPECT_TRUE(d->panel()->inputs().message.startsWith("Erro: "));
    // Clicking the error panel's button closes the dialog, leaving no layers.
    QTest::mouseClick(d->panel()->button(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return layers() == 0; }));
}

} // namespace
