// The freight-details dialog: the freight as opened on the left, and the
// status history moving card by card as the driver and the back end act.

#include "app/modules/home/submodules/warehouses/pages/warehouse_qr_code_dialog.h"
#include "freight_details_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace home_testing;
using models_fixtures::at;

class FreightDetailsDialogTest : public FreightDetailsTest {};

TEST_F(FreightDetailsDialogTest, SizeFollowsTheWindow) {
    // All four cases fit a width of 80% of the window, truncated and capped at 1180, and a height
    // of the window minus 32, capped at 800. So 1366x768 gives 1092x736, and 1600x900 gives
    // 1180x800.
    EXPECT_EQ(FreightDetailsDialog::sizeIn(QSize(1600, 900)), QSize(1180, 800));
    EXPECT_EQ(FreightDetailsDialog::sizeIn(QSize(1200, 900)), QSize(960, 800));
    EXPECT_EQ(FreightDetailsDialog::sizeIn(QSize(1366, 768)), QSize(1092, 736));
    EXPECT_EQ(FreightDetailsDialog::sizeIn(QSize(1280, 720)), QSize(1024, 688));  // 150 % on 1920x1080
}

TEST_F(FreightDetailsDialogTest, InterestLineWhileNotLinked) {
    struct Case {
        QStringList interested;
        bool linked;
        QString line;
    };
    // One interested driver gives a zero-padded singular "01 pessoa". Zero and two give the plural
    // without padding, and a linked freight gives an empty line. The view count follows after a
    // line break.
    const Case cases[] = {
        {{"motorista-1"}, false, "01 pessoa demonstrou interesse \n Visualizações: 12"},
        {{}, false, "0 pessoas demonstraram interesse \n Visualizações: 12"},
        {{"motorista-1", "motorista-2"}, false, "2 pessoas demonstraram interesse \n Visualizações: 12"},
        {{"motorista-1"}, true, ""},
    };
    for (const Case &c : cases) {
        FreightModel f = linkedFreight();
        f.statusFrete.vinculado.situacao = c.linked;
        f.motoristasInteressados = c.interested;
        f.visualizacoes = 12;
        // Built on the stack without being opened, with a controller and two null collaborators,
        // since only the computed text is checked.
        FreightDetailsDialog dialog(f, {controller, nullptr, nullptr});
        EXPECT_EQ(dialog.interestText(), c.line);
    }
}

TEST_F(FreightDetailsDialogTest, LeftColumnShowsTheFreightAsOpened) {
    FreightModel f = seedFreight(linkedFreight());
    auto *dialog = openDialog(f);
    const auto rows = dialog->tableRows();
    QStringList labels;
    for (const auto &r : rows) labels << r.first;
    // Cargo fields come first, then the pickup and delivery address groups, whose headings carry
    // no trailing colon. Row 3 is special cargo, row 4 the link row and row 11 the pickup number.
    EXPECT_EQ(labels, (QStringList{"Tipo da carga: ", "Tipo da carroceria: ", "Paletizada ou Batida: ", "Carga especial: ",
                                   "Possui vínculo: ", "Carga fechada: ", "Canhoto obrigatório: ", "Nº da nota fiscal: ",
                                   "Endereço de coleta", "Galpão: ", "Logradouro: ", "Número: ", "Bairro: ", "Cidade: ",
                                   "UF: ", "CEP: ", "Endereço de entrega", "Logradouro: ", "Número: ", "Bairro: ",
                                   "Cidade: ", "UF: ", "CEP: "}));
    EXPECT_EQ(rows[3].second, QStringLiteral("Sim"));  // special cargo
    EXPECT_EQ(rows[4].second, QStringLiteral("Não"));
    EXPECT_EQ(rows[11].second, QStringLiteral("12"));

    // Copying puts the protocol on the system clipboard and shows a toast on the host.
    dialog->copyProtocol();
    EXPECT_EQ(QApplication::clipboard()->text(), f.protocolo);
    EXPECT_EQ(toastText(host), QStringLiteral("Copiado para a área de transferência!"));
}

TEST_F(FreightDetailsDialogTest, StatusHistoryMovesCardByCard) {
    FreightModel f = seedFreight(linkedFreight());
    auto *dialog = openDialog(f);
    // There are eight status cards of unequal height: the finished card is 290 and the published
    // card 180.
    ASSERT_EQ(dialog->cards().size(), 8);
    EXPECT_EQ(dialog->card(StatusType::finished)->height(), 290);
    EXPECT_EQ(dialog->card(StatusType::published)->height(), 180);
    // waitForTitle polls, because titles follow the freight's document stream rather than changing
    // at once.
    waitForTitle(dialog, StatusType::linked, "Frete vinculado");
    waitForTitle(dialog, StatusType::driverConfirmation, "Aguardando confirmação do motorista");
    EXPECT_EQ(dialog->card(StatusType::driverConfirmation)->titleColor(), progress_cards::waitingOrange);
    snapshot(window.get(), QStringLiteral("freight_details_linked"));

    // Kept so the test can later check that the same widget survives the freight's updates instead
    // of being rebuilt.
    auto *const firstCard = dialog->card(StatusType::cargoCollected);
    // Peer actions play the driver's part against the same freight document.
    act("driver-confirm", {{"freight", "frete-1"}});
    waitForTitle(dialog, StatusType::driverConfirmation, "Motorista confirmado");
    waitForTitle(dialog, StatusType::cargoCollected, "Aguardando chegada do motorista");
    EXPECT_EQ(dialog->card(StatusType::cargoCollected)->titleColor(), progress_cards::waitingOrange);
    act("driver-arrive", {{"freight", "frete-1"}});
    act("driver-report-pickup", {{"freight", "frete-1"}});
    waitForTitle(dialog, StatusType::cargoCollected, "Aguardando término da coleta da carga");
    auto *pickup = dialog->card(StatusType::cargoCollected);
    EXPECT_EQ(pickup, firstCard); // the card keeps its state across snapshots
    // The arrival alone gives that title too: the pickup report comes after.
    ASSERT_TRUE(waitUntil([&] { return pickup->entries().contains(progress_cards::Entry::confirmPickup); }));

    // Triggering the entry writes the pickup confirmation, and the title then follows from the
    // stream.
    pickup->trigger(progress_cards::Entry::confirmPickup);
    waitForTitle(dialog, StatusType::cargoCollected, "Carga coletada");
    // The stream may show the write before its own reply has come back.
    EXPECT_TRUE(waitUntil([&] { return toastText(host) == QStringLiteral("A coleta da carga foi confirmada."); }))
        << toastText(host).toStdString();
    waitForTitle(dialog, StatusType::paymentSuccesful, "Aguardando criação da chave Pix");
    snapshot(window.get(), QStringLiteral("freight_details_collected"));

    // The back end records the payment.
    runTask(db->document("fretes/frete-1")
                .update({{"status_frete.pagamento_realizado.situacao", true},
                         {"status_frete.pagamento_realizado.modificado_em", Value(QDateTime::currentDateTimeUtc())},
                         {"pagamento.status", QStringLiteral("paid")}}));
    // The back end's update alone moves the payment card to confirmed; the dialog writes nothing
    // here.
    waitForTitle(dialog, StatusType::paymentSuccesful, "Pagamento confirmado");
    // Starting delivery moves the delivery-started card and sets the delivered card to waiting for
    // the delivery.
    dialog->card(StatusType::paymentSuccesful)->trigger(progress_cards::Entry::startDelivery);
    waitForTitle(dialog, StatusType::deliveryStarted, "Rota de entrega iniciada");
    waitForTitle(dialog, StatusType::delivered, "Aguardando entrega da carga");

    act("driver-report-delivery", {{"freight", "frete-1"}});
    waitForTitle(dialog, StatusType::delivered, "Aguardando confirmação da entrega");
    snapshot(window.get(), QStringLiteral("freight_details_delivery_reported"));
    // Confirming delivery finishes the freight, and the finished card then gains a rating form.
    dialog->card(StatusType::delivered)->trigger(progress_cards::Entry::confirmDelivery);
    waitForTitle(dialog, StatusType::delivered, "Carga entregue");
    waitForTitle(dialog, StatusType::finished, "Frete finalizado");
    ASSERT_TRUE(waitUntil([&] { return dialog->card(StatusType::finished)->ratingForm() != nullptr; }));
    // Scrolls to the bottom so the snapshot shows the rating form on the last card.
    dialog->cardList()->verticalScrollBar()->setValue(dialog->cardList()->verticalScrollBar()->maximum());
    snapshot(window.get(), QStringLiteral("freight_details_rating"));

    // After the payout, the finished card's body starts with the finish time and ends with the
    // payout value.
    act("backend-payout", {{"freight", "frete-1"}});
    ASSERT_TRUE(waitUntil([&] {
        return dialog->card(StatusType::finished)->bodyText().startsWith(QStringLiteral("Frete finalizado em: "));
    }));
    EXPECT_TRUE(dialog->card(StatusType::finished)->bodyText().endsWith(QStringLiteral("\nValor do repasse: R$ 376,50")));
    snapshot(window.get(), QStringLiteral("freight_details_finished"));
}

TEST_F(FreightDetailsDialogTest, DeletedFreightHasNoStatusHistory) {
    // This freight id is never seeded, so the dialog finds no status and builds no cards.
    FreightModel f = linkedFreight(QStringLiteral("frete-ausente"));
    auto *dialog = openDialog(f);
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Não foram encontrados status vinculados ao frete."));
    EXPECT_TRUE(dialog->cards().isEmpty());
}

TEST_F(FreightDetailsDialogTest, QrCodeOfThePickupWarehouse) {
    WarehouseModel w = WarehouseModel::newInstance();
    w.id = QStringLiteral("g1");
    w.nome = QStringLiteral("Galpão 1");
    // The pickup warehouse g1 is seeded under the company's galpoes, and the QR dialog opened for
    // it must carry that warehouse.
    seedDocument(QStringLiteral("empresas/") + kCompanyId + QStringLiteral("/galpoes/g1"), w.toMap());
    FreightModel f = seedFreight(linkedFreight());
    auto *dialog = openDialog(f);
    runTask(dialog->showWarehouseQrCode());
    auto *qr = topLayerOf<WarehouseQrCodeDialog>();
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->warehouse().id, QStringLiteral("g1"));
}

} // namespace
