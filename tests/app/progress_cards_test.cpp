// The progress cards: titles, colours and bodies of every step from the
// status history, and the entries' flows against the sandbox.

#include "app/modules/home/submodules/freight/dialogs/progress_card_rules.h"
#include "app/modules/home/submodules/freight/dialogs/shipment_progress_card.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
#include "app/modules/home/submodules/freight/dialogs/receipt_picture_dialog.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "freight_details_fixture.h"
#include "sandbox/server/faults.h"
#include "support/layer_fit.h"

#include <QScrollArea>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

using namespace home_testing;
using namespace progress_cards;
using models_fixtures::at;

FreightStatusModel justPublished() {
    FreightStatusModel s = FreightStatusModel::create();
    s.publicado = {true, at(2024, 3, 5, 14, 7), ""};
    return s;
}

// Runs every status type against the just-published history and checks each title and colour. Only
// the published step counts as done (doneGreen), and the linked step is the one being waited on
// (waitingOrange); every later step is pendingGrey. In this state, delivered shares its title with
// deliveryStarted.
TEST(ProgressCardRules, JustPublishedFreight) {
    const FreightModel f = models_fixtures::sampleFreight();
    // One expected title and colour per step; the colour is compared as a QRgb value.
    struct Row {
        StatusType type;
        QString title;
        QRgb color;
    };
    const Row rows[] = {
        {StatusType::published, "Frete publicado", doneGreen},
        {StatusType::linked, "Aguardando vinculação", waitingOrange},
        {StatusType::driverConfirmation, "Aguardando confirmação do motorista", pendingGrey},
        {StatusType::cargoCollected, "Aguardando chegada do motorista", pendingGrey},
        {StatusType::paymentSuccesful, "Aguardando pagamento", pendingGrey},
        {StatusType::deliveryStarted, "Aguardando início da rota de entrega", pendingGrey},
        {StatusType::delivered, "Aguardando início da rota de entrega", pendingGrey},
        {StatusType::finished, "Aguardando finalização do frete", pendingGrey},
    };
    // Each expectation is tagged with statusTypeText, so a failing row names its step.
    for (const Row &r : rows) {
        // justPublished() is called again for each row, so every row starts from the same history.
        const CardTitle t = cardTitle(r.type, justPublished(), f);
        EXPECT_EQ(t.text, r.title) << statusTypeText(r.type).toStdString();
        EXPECT_EQ(t.color, r.color) << statusTypeText(r.type).toStdString();
    }
    // The body's "now" is one day after publication. The published body prints the date, then a
    // space, a newline and the hour, and offers only deleteFreight.
    const CardBody published = cardBody(StatusType::published, justPublished(), f, {}, at(2024, 3, 6));
    EXPECT_EQ(published.text, QStringLiteral("Data: 05/03/24 \nHora: 14:07"));
    EXPECT_EQ(published.entries, QList<Entry>{Entry::deleteFreight});
    // A step that has not been reached yet has an empty body text.
    EXPECT_EQ(cardBody(StatusType::delivered, justPublished(), f, {}, at(2024, 3, 6)).text, QString());
    // statusTypeText gives "StatusType." followed by the enumerator's own spelling,
    // paymentSuccesful included.
    EXPECT_EQ(statusTypeText(StatusType::paymentSuccesful), QStringLiteral("StatusType.paymentSuccesful"));
}

// The confirmed body takes its hour from the link time, not from the confirmation time. Linked at
// 04/03 09:30 plus one day gives the expected 05/03/24 09:30, while the confirmation itself
// happened at 14:07.
TEST(ProgressCardRules, ConfirmationShowsTheLinkTimePlusADay) {
    FreightStatusModel s = justPublished();
    s.vinculado = {true, at(2024, 3, 4, 9, 30), ""};
    s.motoristaConfirmado = {true, at(2024, 3, 5, 14, 7), ""};
    const FreightModel f = models_fixtures::sampleFreight();
    EXPECT_EQ(cardTitle(StatusType::driverConfirmation, s, f).text, QStringLiteral("Motorista confirmado"));
    EXPECT_EQ(cardBody(StatusType::driverConfirmation, s, f, {}, at(2024, 3, 6)).text,
              QStringLiteral("Data: 05/03/24\nHora: 09:30"));
    // Linked but not confirmed: the reminder only.
    s.motoristaConfirmado.situacao = false;
    // Linked but not confirmed: the confirmation card offers only notifyDriver.
    EXPECT_EQ(cardBody(StatusType::driverConfirmation, s, f, {}, at(2024, 3, 6)).entries, QList<Entry>{Entry::notifyDriver});
    // Once the freight is linked, the published card no longer offers deleteFreight.
    EXPECT_EQ(cardBody(StatusType::published, s, f, {}, at(2024, 3, 6)).entries, QList<Entry>{});
}

// The driver has reported the pickup through coletaRealizada.observacao, while
// coletaRealizada.situacao stays false. The entries then depend on the two states: a trip inside
// SP offers confirmPickup and issueCte, and SP to PR adds issueMdfe. The deadline text must not
// change between the two cases.
TEST(ProgressCardRules, PickupOffersTheFiscalEntriesByState) {
    FreightStatusModel s = justPublished();
    // The chained assignment marks linked, confirmed and arrived at the warehouse all at once.
    s.vinculado.situacao = s.motoristaConfirmado.situacao = s.motoristaChegouAoArmazem.situacao = true;
    s.coletaRealizada.observacao = QStringLiteral("carga_coletada_pelo_motorista");
    FreightModel f = models_fixtures::sampleFreight();
    // The deadline's date comes from dataTerminoCarregamento (02/06) and its hour from
    // horaTerminoCarregamento (17:30). The hour field's own date, 01/06, does not show in the
    // body.
    f.dataTerminoCarregamento = at(2024, 6, 2);
    f.horaTerminoCarregamento = at(2024, 6, 1, 17, 30);
    struct Case {
        const char *to;
        QList<Entry> entries;
    };
    for (const Case &c : {Case{"SP", {Entry::confirmPickup, Entry::issueCte}},
                          Case{"PR", {Entry::confirmPickup, Entry::issueCte, Entry::issueMdfe}}}) {
        // The origin stays SP on every pass; only the destination changes.
        f.enderecoPartida.uf = QStringLiteral("SP");
        f.enderecoDestino.uf = QString::fromLatin1(c.to);
        const CardBody b = cardBody(StatusType::cargoCollected, s, f, {}, at(2024, 6, 1));
        EXPECT_EQ(b.entries, c.entries) << c.to;
        EXPECT_EQ(b.text, QStringLiteral("Prazo para coleta:\nData: 02/06/24\nHora: 17:30"));
    }
    // A pickup that was reported but not confirmed gets the title for waiting on the end of
    // collection.
    EXPECT_EQ(cardTitle(StatusType::cargoCollected, s, f).text, QStringLiteral("Aguardando término da coleta da carga"));
}

// The payment title follows the order's last transaction. With no QR code the card waits for the
// Pix key to be created; with a QR code it waits for that key to be paid, and the body offers
// payWithPix.
TEST(ProgressCardRules, PaymentTitleFollowsTheOrderAsOpened) {
    FreightStatusModel s = justPublished();
    s.coletaRealizada.situacao = true;
    FreightModel f = models_fixtures::sampleFreight();
    // Clearing the QR code gives the state of an order whose Pix key does not exist yet.
    f.pagamento.lastTransaction.qrCode.clear();
    EXPECT_EQ(cardTitle(StatusType::paymentSuccesful, s, f).text, QStringLiteral("Aguardando criação da chave Pix"));
    f.pagamento.lastTransaction.qrCode = QStringLiteral("00020126pix");
    EXPECT_EQ(cardTitle(StatusType::paymentSuccesful, s, f).text, QStringLiteral("Aguardando pagamento da chave Pix"));
    EXPECT_EQ(cardBody(StatusType::paymentSuccesful, s, f, {}, at(2024, 6, 1)).entries, QList<Entry>{Entry::payWithPix});
    // After payment, the body shows the status, then the date with two spaces after "Data:", then
    // the hour. Its only entry moves on to startDelivery.
    s.pagamentoRealizado = {true, at(2024, 6, 1, 8, 5), ""};
    const CardBody paid = cardBody(StatusType::paymentSuccesful, s, f, {}, at(2024, 6, 1));
    EXPECT_EQ(paid.text, QStringLiteral("Status: Pago\nData:  01/06/24\nHora: 08:05"));
    EXPECT_EQ(paid.entries, QList<Entry>{Entry::startDelivery});
    // With payment done, the deliveryStarted card becomes the waiting step and turns
    // waitingOrange.
    EXPECT_EQ(cardTitle(StatusType::deliveryStarted, s, f).color, waitingOrange);
}

TEST(ProgressCardRules, DeliveredCardByStateAndComplaintWindow) {
    FreightStatusModel s = justPublished();
    s.entregaIniciada.situacao = true;
    const FreightModel f = models_fixtures::sampleFreight();
    const QDateTime delivered = at(2024, 6, 3, 10, 0);
    // Designated initializer: only deliveryActionsVisible is set, and the other CardFlags fields
    // keep their defaults.
    const CardFlags actions{.deliveryActionsVisible = true};

    // Reported by the driver, not yet confirmed.
    s.entregaRealizada = {false, delivered, "carga_entregue_pelo_motorista"};
    // The driver's observation alone, with situacao false, gives the title for waiting on the
    // delivery confirmation.
    EXPECT_EQ(cardTitle(StatusType::delivered, s, f).text, QStringLiteral("Aguardando confirmação da entrega"));
    EXPECT_EQ(cardBody(StatusType::delivered, s, f, actions, delivered).entries,
              (QList<Entry>{Entry::viewReceipt, Entry::confirmDelivery}));
    // ... while a complaint is open: the complaint is why it cannot be confirmed.
    CardFlags reportedWithComplaint = actions;
    // A single open complaint replaces confirmDelivery with viewComplaints, and the body text
    // gives the complaint as the reason.
    reportedWithComplaint.openComplaints = 1;
    const CardBody reported = cardBody(StatusType::delivered, s, f, reportedWithComplaint, delivered);
    EXPECT_EQ(reported.entries, (QList<Entry>{Entry::viewReceipt, Entry::viewComplaints}));
    EXPECT_EQ(reported.text,
              QStringLiteral("O frete possui uma reclamação aberta e só poderá ser confirmado após a reclamação ser resolvida."));

    // From here on the delivery is confirmed, and the complaint window counts from the delivered
    // time.
    s.entregaRealizada = {true, delivered, ""};
    struct Case {
        QDateTime now;
        QList<Entry> entries;
    };
    // Checks the edge of the complaint window. One minute before delivered plus
    // complaintWindowSeconds, createComplaint is offered; at exactly that instant and one minute
    // after, only viewReceipt is left, so the window closes at its end second. The body text, with
    // its automatic finish date, does not depend on now.
    for (const Case &c : {Case{delivered.addSecs(complaintWindowSeconds - 60), {Entry::viewReceipt, Entry::createComplaint}},
                          Case{delivered.addSecs(complaintWindowSeconds), {Entry::viewReceipt}},
                          Case{delivered.addSecs(complaintWindowSeconds + 60), {Entry::viewReceipt}}}) {
        const CardBody b = cardBody(StatusType::delivered, s, f, actions, c.now);
        EXPECT_EQ(b.entries, c.entries) << c.now.toString().toStdString();
        EXPECT_EQ(b.text, QStringLiteral("Data:  03/06/24\nHora: 10:00\nO frete será finalizado automaticamente em 10/06/24."));
    }

    // With two complaints the body uses the plural wording and the count; going back to one gives
    // the singular wording again.
    CardFlags two = actions;
    two.openComplaints = 2;
    const CardBody b = cardBody(StatusType::delivered, s, f, two, delivered);
    EXPECT_EQ(b.entries, (QList<Entry>{Entry::viewReceipt, Entry::viewComplaints}));
    EXPECT_EQ(b.text, QStringLiteral("O frete possui 2 reclamações abertas e só poderá ser confirmado após as reclamações "
                                     "serem resolvidas."));
    two.openComplaints = 1;
    EXPECT_EQ(cardBody(StatusType::delivered, s, f, two, delivered).text,
              QStringLiteral("O frete possui uma reclamação aberta e só poderá ser confirmado após a reclamação ser resolvida."));
    // An open complaint before the confirmation: "Confirmar entrega" is not offered.
    FreightStatusModel onTheWay = s;
    onTheWay.entregaRealizada = {false, delivered, ""};
    EXPECT_EQ(cardBody(StatusType::delivered, onTheWay, f, two, delivered).entries,
              (QList<Entry>{Entry::viewReceipt, Entry::viewComplaints}));
    EXPECT_EQ(cardBody(StatusType::delivered, onTheWay, f, actions, delivered).entries,
              (QList<Entry>{Entry::viewReceipt, Entry::confirmDelivery}));
    // Without the delivery actions nothing is offered.
    EXPECT_TRUE(cardBody(StatusType::delivered, s, f, {}, delivered).entries.isEmpty());
}

// An unfinished freight waiting for payout ("aguardando_repasse") offers ratingForm under the
// default flags, and ratingVisible = false hides it. Once finished with "repasse_realizado", the
// body shows the finish date and hour and the payout value for a price of 1000.0.
TEST(ProgressCardRules, FinishedCardRatingThenPayout) {
    FreightStatusModel s = justPublished();
    s.entregaRealizada.situacao = true;
    s.finalizado = {false, at(2024, 6, 9, 18, 45), "aguardando_repasse"};
    FreightModel f = models_fixtures::sampleFreight();
    f.precoFrete = 1000.0;
    EXPECT_EQ(cardTitle(StatusType::finished, s, f).text, QStringLiteral("Frete finalizado"));
    EXPECT_EQ(cardBody(StatusType::finished, s, f, {}, at(2024, 6, 9)).entries, QList<Entry>{Entry::ratingForm});
    EXPECT_TRUE(cardBody(StatusType::finished, s, f, {.ratingVisible = false}, at(2024, 6, 9)).entries.isEmpty());
    s.finalizado = {true, at(2024, 6, 9, 18, 45), "repasse_realizado"};
    EXPECT_EQ(cardBody(StatusType::finished, s, f, {}, at(2024, 6, 9)).text,
              QStringLiteral("Frete finalizado em: 09/06/24 às 18:45\nValor do repasse: R$ 251,00"));
}

// The cards' entries against the sandbox.
class ProgressCardActionsTest : public FreightDetailsTest {};

TEST_F(ProgressCardActionsTest, StartDeliveryNeedsAPaidOrder) {
    // Payment is recorded as done, yet the order's status stays "pending". This tells apart the
    // card offering startDelivery from the action actually being allowed.
    FreightModel f = linkedFreight();
    f.statusFrete.coletaRealizada = {true, at(2024, 6, 1, 9), ""};
    f.statusFrete.pagamentoRealizado = {true, at(2024, 6, 1, 10), ""};
    f.pagamento.status = QStringLiteral("pending");
    seedFreight(f);
    auto *dialog = openDialog(f);
    auto *card = dialog->card(StatusType::paymentSuccesful);
    ASSERT_TRUE(card->entries().contains(Entry::startDelivery));
    // entryFinished fires once per finished trigger, so later waits count 1, then 2.
    QSignalSpy done(card, &ShipmentProgressCardDesktop::entryFinished);
    card->trigger(Entry::startDelivery);
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(toastText(host), QStringLiteral("Pagamento não consta como Pago.\nAguarde."));
    // A refused start writes nothing: entregaIniciada stays false in the stored freight.
    EXPECT_FALSE(stored().statusFrete.entregaIniciada.situacao);

    // Paid at the back end: the delivery route starts.
    runTask(db->document(QStringLiteral("fretes/frete-1")).update({{"pagamento.status", Value(QStringLiteral("paid"))}}));
    card->trigger(Entry::startDelivery);
    ASSERT_TRUE(waitUntil([&] { return done.count() == 2; }));
    EXPECT_EQ(toastText(host), QStringLiteral("O processo de entrega foi iniciado com sucesso!"));
    EXPECT_TRUE(stored().statusFrete.entregaIniciada.situacao);
    // The title of the next step arrives asynchronously after the write, hence waitForTitle
    // instead of a direct check.
    waitForTitle(dialog, StatusType::deliveryStarted, QStringLiteral("Rota de entrega iniciada"));
}

// The driver has two freights in progress, and getDriverData picks "0-anterior" as currentFreight
// (checked below). The details opened from this card must carry this card's freight instead, with
// the same id and protocolo.
TEST_F(ProgressCardActionsTest, TheDriverIsShownWithTheFreightOfTheCard) {
    // The driver's first copy is another freight: the details must unlink this one.
    FreightModel earlier = linkedFreight(QStringLiteral("0-anterior"));
    earlier.protocolo = QStringLiteral("1111111111");
    seedDocument(QStringLiteral("motoristas/") + kDriverId + QStringLiteral("/fretes_em_andamento/0-anterior"), earlier.toMap());
    const FreightModel f = seedFreight(linkedFreight());
    seedDocument(QStringLiteral("motoristas/") + kDriverId + QStringLiteral("/fretes_em_andamento/frete-1"), f.toMap());
    ASSERT_EQ(runTask(controller->getDriverData(kDriverId)).currentFreight.id, QStringLiteral("0-anterior"));
    std::optional<DriverModel> shown;
    // The driver details screen is replaced by a capture of the model it receives.
    screens->driverDetails = [&](QWidget *, const DriverModel &d, Navigator::Closed) { shown = d; };
    auto *card = openDialog(f)->card(StatusType::linked);
    ASSERT_TRUE(card->entries().contains(Entry::driverDetails));
    card->trigger(Entry::driverDetails);
    ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }));
    EXPECT_EQ(shown->id, kDriverId);
    EXPECT_EQ(shown->currentFreight.id, f.id);
    EXPECT_EQ(shown->currentFreight.protocolo, f.protocolo);
}

TEST_F(ProgressCardActionsTest, DeletionCancelKeepsTheDialogAndExcluirClosesIt) {
    FreightModel f = linkedFreight();
    // Resetting the link and clearing the driver id leaves the freight only published, so its card
    // offers just deleteFreight.
    f.statusFrete.vinculado = core::FreightStatusItemModel::create();
    f.idMotoristaResponsavel.clear();
    seedFreight(f);
    auto *dialog = openDialog(f);
    auto *card = dialog->card(StatusType::published);
    ASSERT_EQ(card->entries(), QList<Entry>{Entry::deleteFreight});

    card->trigger(Entry::deleteFreight);
    auto *confirm = topLayerOf<design::TakeADecisionDialog>();
    ASSERT_NE(confirm, nullptr);
    snapshot(window.get(), QStringLiteral("freight_details_delete_confirmation"));
    // The keep button dismisses the confirmation without deleting, and the details dialog stays
    // open.
    QTest::mouseClick(confirm->keepButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !topLayerOf<design::TakeADecisionDialog>(); }));
    EXPECT_TRUE(handle.isOpen());

    // A deletion that fails is told; the details stay and nothing is lost.
    sandbox().injectFault(sandbox::Fault{.route = "firestore.commit", .status = 503});
    card->trigger(Entry::deleteFreight);
    QTest::mouseClick(topLayerOf<design::TakeADecisionDialog>()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toastText(host).startsWith(QStringLiteral("Não foi possível excluir o frete.")); }));
    // Faults are cleared only after the failure toast, so the last deletion below goes through.
    sandbox().clearFaults();
    ASSERT_TRUE(waitUntil([&] { return !topLayerOf<design::TakeADecisionDialog>(); }));
    EXPECT_TRUE(handle.isOpen());
    EXPECT_TRUE(exists(QStringLiteral("fretes/frete-1")));
    EXPECT_FALSE(topLayerOf<design::LoadingDialog>()) << "the loading dialog never stays";

    card->trigger(Entry::deleteFreight);
    confirm = topLayerOf<design::TakeADecisionDialog>();
    QTest::mouseClick(confirm->actionButton(), Qt::LeftButton);
    // Success closes the details and every overlay layer, and the document is gone from the
    // sandbox.
    ASSERT_TRUE(waitUntil([&] { return !handle.isOpen() && host->layerCount() == 0; }));
    EXPECT_FALSE(exists(QStringLiteral("fretes/frete-1")));
}

TEST_F(ProgressCardActionsTest, FiscalDialogsGetTheCteKeyOfTheCard) {
    FreightModel f = linkedFreight();
    f.enderecoPartida.uf = QStringLiteral("SP");
    f.enderecoDestino.uf = QStringLiteral("PR");
    f.statusFrete.motoristaConfirmado.situacao = f.statusFrete.motoristaChegouAoArmazem.situacao = true;
    f.statusFrete.coletaRealizada.observacao = QStringLiteral("carga_coletada_pelo_motorista");
    seedFreight(f);
    QStringList mdfeKeys;
    std::function<void(QString)> issueKey;
    // The CT-e screen must receive this freight, the company and the linked driver, plus a
    // callback through which it hands back the issued key.
    screens->cte = [&](QWidget *, const FreightModel &freight, const CompanyModel &company, const QString &driverId,
                       std::function<void(QString)> onCteKey, Navigator::Closed) {
        EXPECT_EQ(freight.id, QStringLiteral("frete-1"));
        EXPECT_EQ(company.id, kCompanyId);
        EXPECT_EQ(driverId, kDriverId);
        issueKey = onCteKey;
    };
    // The MDF-e screen records the CT-e key it was given each time it opens.
    screens->mdfe = [&](QWidget *, const QString &cteKey, const FreightModel &, const CompanyModel &,
                        Navigator::Closed) { mdfeKeys << cteKey; };
    auto *dialog = openDialog(f);
    auto *card = dialog->card(StatusType::cargoCollected);
    ASSERT_EQ(card->entries(), (QList<Entry>{Entry::confirmPickup, Entry::issueCte, Entry::issueMdfe}));
    dialog->cardList()->ensureWidgetVisible(card, 0, 0);
    snapshot(window.get(), QStringLiteral("freight_details_pickup_reported"));

    // Triggered before any CT-e exists, the MDF-e screen gets an empty key; the expected list
    // starts with an empty QString for this call.
    card->trigger(Entry::issueMdfe);
    card->trigger(Entry::issueCte);
    ASSERT_TRUE(issueKey);
    // The key string is passed through the callback unchanged. The next MDF-e trigger must receive
    // exactly this value, so the card keeps the key it was handed.
    issueKey(QStringLiteral("35240611222333000181570010000000011000000010"));
    card->trigger(Entry::issueMdfe);
    EXPECT_EQ(mdfeKeys, (QStringList{QString(), QStringLiteral("35240611222333000181570010000000011000000010")}));
}

TEST_F(ProgressCardActionsTest, EveryEntryLabelFitsItsCardInTheSmallestWindow) {
    // The test's smallest window size. Every card must fit inside the card list's viewport, and
    // textFitProblem must report nothing for any card.
    window->resize(1015, 700);
    // An interstate freight whose pickup the driver reported: "Confirmar coleta", CT-e and MDF-e.
    FreightModel pickup = linkedFreight(QStringLiteral("frete-1"));
    pickup.enderecoPartida.uf = QStringLiteral("SP");
    pickup.enderecoDestino.uf = QStringLiteral("PR");
    pickup.statusFrete.motoristaConfirmado.situacao = pickup.statusFrete.motoristaChegouAoArmazem.situacao = true;
    pickup.statusFrete.coletaRealizada.observacao = QStringLiteral("carga_coletada_pelo_motorista");
    // A delivery just confirmed: the receipt, a complaint and the rating form.
    FreightModel delivered = linkedFreight(QStringLiteral("frete-2"));
    for (auto *step : {&delivered.statusFrete.motoristaConfirmado, &delivered.statusFrete.motoristaChegouAoArmazem,
                       &delivered.statusFrete.coletaRealizada, &delivered.statusFrete.pagamentoRealizado,
                       &delivered.statusFrete.entregaIniciada})
        *step = {true, at(2024, 6, 1, 9), ""};
    // Delivered an hour before now and not finished, so the delivered card falls inside the
    // complaint window and the finished card can offer the rating form.
    delivered.statusFrete.entregaRealizada = {true, QDateTime::currentDateTime().addSecs(-3600), ""};
    delivered.statusFrete.finalizado = {false, QDateTime::currentDateTime(), QStringLiteral("aguardando_repasse")};
    // The same fixture serves both freights. Each pass closes the handle and waits for no layers
    // to remain, so the next openDialog starts from a bare host.
    for (const FreightModel &f : {pickup, delivered}) {
        seedFreight(f);
        auto *dialog = openDialog(f);
        ASSERT_NE(dialog, nullptr);
        // Lets the layout settle before widths and text fit are measured.
        settle();
        int entries = 0;
        for (StatusType type : allStatusTypes()) {
            ShipmentProgressCardDesktop *card = dialog->card(type);
            ASSERT_NE(card, nullptr);
            entries += int(card->entries().size());
            EXPECT_LE(card->width(), dialog->cardList()->viewport()->width()) << statusTypeText(type).toStdString();
            EXPECT_EQ(testing_support::textFitProblem(card), QString())
                << f.id.toStdString() << " " << statusTypeText(type).toStdString();
        }
        // Across all cards each freight must offer at least three entries, so the check measures
        // real controls and not empty cards.
        EXPECT_GE(entries, 3) << f.id.toStdString();
        // Scrolls the card of interest into view before the snapshot: pickup for the first
        // freight, delivered for the second.
        dialog->cardList()->ensureWidgetVisible(dialog->card(f.id == pickup.id ? StatusType::cargoCollected
                                                                               : StatusType::delivered),
                                                0, 0);
        snapshot(window.get(), QStringLiteral("progress_cards_1015_%1").arg(f.id));
        handle.close();
        ASSERT_TRUE(waitUntil([&] { return host->layerCount() == 0; }));
    }
}

TEST_F(ProgressCardActionsTest, ComplaintsOfTheFreightAndTheirRebuild) {
    FreightModel f = linkedFreight();
    f.statusFrete.entregaIniciada.situacao = true;
    f.statusFrete.entregaRealizada = {true, QDateTime::currentDateTime().addDays(-1), ""};
    seedFreight(f);
    int complaints = 0;
    QStringList askedFor;
    // The complaints lookup records which freight it was asked for and returns as many empty
    // complaints as `complaints` holds at that moment.
    screens->openComplaints = [&](QString freightId) -> QCoro::Task<QList<ComplaintModel>> {
        askedFor << freightId;
        QList<ComplaintModel> found;
        for (int i = 0; i < complaints; ++i) found << ComplaintModel::create();
        co_return found;
    };
    bool created = false;
    // Creating a complaint sets the count to two and then calls onCreated, which must lead the
    // card to look complaints up again.
    screens->newComplaint = [&](QWidget *, const FreightModel &, std::function<void()> onCreated) {
        created = true;
        complaints = 2;
        onCreated();
    };
    auto *dialog = openDialog(f);
    auto *card = dialog->card(StatusType::delivered);
    // The lookups answer at once: one asked has ended by the next turn of the loop.
    ASSERT_TRUE(waitUntil([&] { return !askedFor.isEmpty(); }));
    EXPECT_EQ(card->entries(), (QList<Entry>{Entry::viewReceipt, Entry::createComplaint}));
    // Only the delivered card looks complaints up.
    for (const QString &id : askedFor) EXPECT_EQ(id, QStringLiteral("frete-1"));
    // The number of lookups made at opening; later checks count the lookups made since.
    const int lookups = int(askedFor.size());

    card->trigger(Entry::createComplaint);
    EXPECT_TRUE(created);
    // After creation the card holds two open complaints, and at least one new lookup has happened.
    ASSERT_TRUE(waitUntil([&] { return card->openComplaints().size() == 2; }));
    EXPECT_GT(askedFor.size(), lookups);
    EXPECT_EQ(card->entries(), (QList<Entry>{Entry::viewReceipt, Entry::viewComplaints}));
    EXPECT_TRUE(card->bodyText().startsWith(QStringLiteral("O frete possui 2 reclamações abertas")));
    // The complaints entry carries its label as a tooltip.
    EXPECT_EQ(card->entryWidget(Entry::viewComplaints)->toolTip(), QStringLiteral("Ver reclamações"));

    // A later lookup that finds none (the complaints resolved or deleted
    // elsewhere) drops them.
    complaints = 0;
    controller->doRebuild();
    // Waits for at least two lookups beyond the opening ones (one after creation, one after the
    // rebuild) and for the spinner to be gone.
    ASSERT_TRUE(waitUntil([&] { return !card->showsSpinner() && askedFor.size() > lookups + 1; }));
    EXPECT_TRUE(card->openComplaints().isEmpty());
    EXPECT_EQ(card->entries(), (QList<Entry>{Entry::viewReceipt, Entry::createComplaint}));
}

TEST_F(ProgressCardActionsTest, ReceiptStaysOfferedAfterTheDeliveryIsConfirmed) {
    FreightModel f = linkedFreight();
    f.statusFrete.motoristaConfirmado.situacao = f.statusFrete.motoristaChegouAoArmazem.situacao = true;
    f.statusFrete.coletaRealizada.situacao = f.statusFrete.pagamentoRealizado.situacao = true;
    f.statusFrete.entregaIniciada.situacao = true;
    seedFreight(f);
    seedDocument(QStringLiteral("motoristas/") + kDriverId + QStringLiteral("/fretes_em_andamento/frete-1"), f.toMap());
    // The sandbox plays the driver reporting the delivery. The dialog is then opened on the stored
    // freight, so it shows that report.
    act("driver-report-delivery", {{"freight", "frete-1"}});
    auto *dialog = openDialog(stored());
    waitForTitle(dialog, StatusType::delivered, QStringLiteral("Aguardando confirmação da entrega"));
    auto *card = dialog->card(StatusType::delivered);
    EXPECT_EQ(card->entries(), (QList<Entry>{Entry::viewReceipt, Entry::confirmDelivery}));

    QSignalSpy done(card, &ShipmentProgressCardDesktop::entryFinished);
    card->trigger(Entry::viewReceipt);
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    auto *receipt = topLayerOf<ReceiptPictureDialog>();
    ASSERT_NE(receipt, nullptr);
    // The receipt dialog must show an actual picture, not an empty view.
    EXPECT_TRUE(receipt->pictureView()->hasPicture());
    snapshot(window.get(), QStringLiteral("freight_details_receipt_photo"));
    QTest::mouseClick(receipt->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !topLayerOf<ReceiptPictureDialog>(); }));

    // A complaint opened since the card was built blocks the confirmation.
    screens->openComplaints = [](QString) -> QCoro::Task<QList<ComplaintModel>> {
        co_return QList<ComplaintModel>{ComplaintModel::create()};
    };
    card->trigger(Entry::confirmDelivery);
    ASSERT_TRUE(waitUntil([&] { return done.count() == 2; }));
    EXPECT_TRUE(toastText(host).startsWith(QStringLiteral("O frete possui reclamação aberta"))) << toastText(host).toStdString();
    EXPECT_FALSE(stored().statusFrete.entregaRealizada.situacao);
    // With no complaints, the next confirmation can go through.
    screens->openComplaints = [](QString) -> QCoro::Task<QList<ComplaintModel>> { co_return {}; };

    // The card is fetched again from the dialog, since it may have been replaced after the refused
    // attempt.
    card = dialog->card(StatusType::delivered);
    card->trigger(Entry::confirmDelivery);
    ASSERT_TRUE(waitUntil([&] { return done.count() == 3; }));
    EXPECT_EQ(toastText(host), QStringLiteral("Entrega confirmada com sucesso"));
    // A confirmed delivery changes the title and drops confirmDelivery, while viewReceipt stays
    // first. The finished card then gets its title as well.
    waitForTitle(dialog, StatusType::delivered, QStringLiteral("Carga entregue"));
    EXPECT_EQ(card->entries().first(), Entry::viewReceipt);
    EXPECT_FALSE(card->entries().contains(Entry::confirmDelivery));
    waitForTitle(dialog, StatusType::finished, QStringLiteral("Frete finalizado"));
}

} // namespace

// A card's entries are made again on every status and after the workspace's
// rebuild; the keyboard stays on the same entry, not wherever Qt moved it
// when the old control went.
TEST_F(ProgressCardActionsTest, TheKeyboardStaysOnItsEntryWhenTheCardIsMadeAgain) {
    // The window must be active; otherwise setFocus does not make the button QApplication's focus
    // widget.
    const FreightModel f = seedFreight(linkedFreight());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto *dialog = openDialog(f);
    ASSERT_NE(dialog, nullptr);
    auto *card = dialog->card(StatusType::linked);
    ASSERT_TRUE(card->entries().contains(Entry::driverDetails));
    int statuses = 0;
    // Each call bumps modificadoEm by one more second, so every update is a real change that
    // reaches the card.
    const auto statusArrives = [&] {
        runTask(db->document(QStringLiteral("fretes/frete-1"))
                    .update({{"statusFrete.motoristaConfirmado.modificadoEm", Value(at(2024, 5, 30, 11).addSecs(++statuses))}}));
    };
    const struct {
        const char *change;
        std::function<void()> make;
        bool underADialog = false;  // made again while a dialog the entry opened is open
    } cases[] = {
        {"a status arrives", statusArrives},
        {"the workspace rebuilds", [&] { controller->doRebuild(); }},
        {"a status arrives under the dialog the entry opened", statusArrives, true},
    };
    // The entry's button, where Tab stops.
    const auto buttonOf = [&]() -> QWidget * {
        QWidget *entry = card->entryWidget(Entry::driverDetails);
        return entry ? entry->findChild<design::SimpleIconButton *>() : nullptr;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        // QPointer turns null if the old button is deleted, so the inequality below still holds
        // when it is gone.
        QPointer<QWidget> entry = buttonOf();
        ASSERT_NE(entry, nullptr);
        // Tab focus reason imitates reaching the entry from the keyboard.
        entry->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), entry.data());
        // The card emits rebuilt when it makes its entries again; the wait also requires the
        // spinner to be gone.
        QSignalSpy rebuilt(card, &ShipmentProgressCardDesktop::rebuilt);
        design::LayerHandle opened;
        // A plain QLineEdit opened as a layer stands for the dialog the entry opened and takes
        // focus during the rebuild.
        if (c.underADialog) opened = design::OverlayHost::of(window.get())->open(new QLineEdit);
        c.make();
        ASSERT_TRUE(waitUntil([&] { return !rebuilt.isEmpty() && !card->showsSpinner(); }));
        settle();
        // The layer is closed before focus is checked: once it goes, focus must land on the new
        // button of the same entry.
        opened.close();
        QWidget *now = buttonOf();
        ASSERT_NE(now, nullptr);
        // The button is a new widget, so keeping focus on it cannot come from the old widget
        // surviving.
        EXPECT_NE(now, entry.data()) << "the entry was made again";
        EXPECT_EQ(QApplication::focusWidget(), now)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
        EXPECT_TRUE(now->isVisible());
    }
}
