// Driver details and unlinking: the contact lines and vehicle table, the
// button offered only on the company's own freight, and the unlinking with
// its confirmation against the sandbox.

#include "app/modules/home/submodules/freight/linking/driver_details_dialog.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
#include "freight_screen_fixture.h"
#include "sandbox/peers/peer_documents.h"
#include "support/widget_snapshot.h"
#include "support/toast_text.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

using namespace home_testing;
using models_fixtures::at;

namespace {

// Checks the two static text helpers of DriverDetailsDialog without opening a window. tareText
// always shows two decimals and a " Kg" suffix, and rounds a third decimal, so 12345.678 becomes
// "12345.68 Kg". unlinkQuestion puts the driver's nome and the current freight's protocolo into
// one fixed question.
TEST(DriverDetailsText, TareHasTwoDecimalsAndTheQuestionNamesTheFreight) {
    const std::pair<double, const char *> cases[] = {{8500, "8500.00 Kg"}, {8500.5, "8500.50 Kg"}, {0, "0.00 Kg"},
                                                     {12345.678, "12345.68 Kg"}};
    // The tare is streamed into the failure message because all four cases share one assertion.
    for (const auto &[tare, text] : cases) EXPECT_EQ(DriverDetailsDialog::tareText(tare), text) << tare;
    DriverModel d = DriverModel::create();
    d.nome = "João";
    d.currentFreight.protocolo = "0123456780";
    EXPECT_EQ(DriverDetailsDialog::unlinkQuestion(d),
              "Deseja desvincular o motorista João do frete 0123456780?\n\nEsta ação não poderá ser desfeita.");
}

// Fixture helpers over FreightScreenTest: linkedFreight seeds a freight and links a driver to it,
// open builds the dialog from the stored driver, confirmation finds the decision dialog among the
// layers, and layers counts the overlay.
class DriverDetailsTest : public FreightScreenTest {
protected:
    // A freight of companyId linked to the driver through the repository.
    void linkedFreight(const QString &id, const QString &protocol, const QString &driverId,
                       const QString &companyId = kCompanyId) {
        FreightModel f = freightOf(companyId, "", at(2024, 5, 30, 9));
        f.id = id;
        f.protocolo = protocol;
        // The freight starts with no responsible driver and with only this driver interested, so
        // the responsible driver is written by the repository's link and not by the seed.
        f.idMotoristaResponsavel.clear();
        f.statusFrete = FreightStatusModel::create();
        f.statusFrete.publicado = {true, at(2024, 5, 30, 9), ""};
        f.motoristasInteressados = {driverId};
        f.pagamento = OrderModel::create();
        seedDocument("fretes/" + id, f.toMap());
        // The driver is read back from the store and given the freight as stored, so
        // addDriverToFreight links the same documents the sandbox holds.
        DriverModel d = DriverModel::fromDocument(read("motoristas/" + driverId));
        d.currentFreight = FreightModel::fromDocument(read("fretes/" + id));
        runTask(freights->repository().addDriverToFreight(d));
    }
    DriverDetailsDialog *open(const QString &driverId) {
        // closed is reset on every open; the dialog's close callback sets it again, and tests wait
        // on it.
        closed = false;
        // The driver comes from HomeController, so its currentFreight is whichever freight
        // getDriverData picks, not necessarily the last one linked.
        const DriverModel d = runTask(home->getDriverData(driverId));
        return DriverDetailsDialog::open(window.get(), d, home, freights, [this] { closed = true; });
    }
    design::TakeADecisionDialog *confirmation() {
        // Every layer is scanned, not only the top one; nullptr means no confirmation is open.
        for (const auto &layer : design::OverlayHost::of(window.get())->layers())
            if (auto *d = qobject_cast<design::TakeADecisionDialog *>(layer.content())) return d;
        return nullptr;
    }
    int layers() { return design::OverlayHost::of(window.get())->layerCount(); }
};

TEST_F(DriverDetailsTest, TheButtonIsOfferedOnlyOnTheCompanysFreight) {
    registerDriver("d-own", "Otávio");
    registerDriver("d-other", "Olga");
    registerDriver("d-free", "Fábio");
    linkedFreight("f-own", "1111111111", "d-own");
    CompanyModel other = models_fixtures::sampleCompany();
    other.id = kOtherCompanyId;
    seedDocument("empresas/" + kOtherCompanyId, other.toMap());
    linkedFreight("f-other", "2222222222", "d-other", kOtherCompanyId);

    auto *own = open("d-own");
    ASSERT_TRUE(own->unlinkButton());
    const DriverModel &d = own->driver();
    const QStringList rows = own->vehicleRows();
    // The six rows come in a fixed order: model, year, category, body, tare and insurance, each
    // checked against the same driver the dialog holds.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0], "Veículo: " + d.veiculo.modelo);
    EXPECT_EQ(rows[1], "Ano: " + d.veiculo.ano.toLocalTime().toString("yyyy"));
    EXPECT_EQ(rows[2], "Categoria: " + d.veiculo.categoria);
    EXPECT_EQ(rows[3], "Carroceria: " + d.veiculo.carroceria);
    EXPECT_EQ(rows[4], "Tara: " + QString::number(d.veiculo.tara, 'f', 2) + " Kg");
    EXPECT_EQ(rows[5], QString("Possui seguro: ") + (d.veiculoPossuiSeguro ? "Sim" : "Não"));
    QCoreApplication::processEvents();  // the rows fit their labels on the next layout pass
    QCoreApplication::processEvents();
    testing_support::saveSnapshot(window.get(), "driver_details");
    QTest::mouseClick(own->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return closed; }));

    // Each open stacks a new dialog and resets closed; only the company's own linked freight
    // offers the button.
    EXPECT_FALSE(open("d-other")->unlinkButton()) << "another company's freight";
    EXPECT_FALSE(open("d-free")->unlinkButton()) << "no linked freight";
}

TEST_F(DriverDetailsTest, UnlinkingAfterTheConfirmationPublishesTheFirstCopyAgain) {
    registerDriver("d-1", "João");
    linkedFreight("f-a", "3333333333", "d-1");
    linkedFreight("f-b", "4444444444", "d-1");
    auto *details = open("d-1");
    // The test does not assume which of the two freights getDriverData makes current, so the other
    // one is derived from it.
    const QString first = details->driver().currentFreight.id;
    ASSERT_FALSE(first.isEmpty());
    const QString other = first == "f-a" ? "f-b" : "f-a";

    // "Manter" keeps everything.
    details->askToUnlink();
    ASSERT_TRUE(confirmation());
    QTest::mouseClick(confirmation()->keepButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !confirmation(); }));
    EXPECT_FALSE(closed);
    // After "Manter" only the details dialog's layer is left, and its close callback has not
    // fired.
    EXPECT_EQ(layers(), 1);

    details->askToUnlink();
    testing_support::saveSnapshot(window.get(), "driver_details_confirmation");
    QTest::mouseClick(confirmation()->actionButton(), Qt::LeftButton);
    // Confirming closes both the confirmation and the details dialog, which leaves no layers and
    // fires the callback.
    ASSERT_TRUE(waitUntil([&] { return closed && layers() == 0; }));
    const FreightModel unlinked = stored(first);
    EXPECT_EQ(unlinked.idMotoristaResponsavel, "");
    EXPECT_TRUE(unlinked.statusFrete.publicado.situacao);
    EXPECT_FALSE(unlinked.statusFrete.vinculado.situacao);
    // Unlinking also removes the driver's in-progress entry for that freight.
    EXPECT_FALSE(exists("motoristas/d-1/fretes_em_andamento/" + first));
    EXPECT_EQ(stored(other).idMotoristaResponsavel, "d-1") << "only the first copy's freight is unlinked";
}

TEST_F(DriverDetailsTest, OpenedFromAFreightItUnlinksThatFreight) {
    registerDriver("d-1", "João");
    linkedFreight("f-a", "3333333333", "d-1");
    linkedFreight("f-b", "4444444444", "d-1");
    const QString first = runTask(home->getDriverData("d-1")).currentFreight.id;
    const QString looked = first == "f-a" ? "f-b" : "f-a";
    // As the freight's card opens it: the card's freight is the current one.
    DriverModel d = runTask(home->getDriverData("d-1"));
    // Replacing currentFreight copies what the freight's card does: the dialog unlinks this
    // freight and not the one getDriverData chose.
    d.currentFreight = stored(looked);
    auto *details = DriverDetailsDialog::open(window.get(), d, home, freights, [this] { closed = true; });
    details->askToUnlink();
    ASSERT_TRUE(confirmation());
    auto *message = confirmation()->findChild<QLabel *>("decisionMessage");
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->text().contains(stored(looked).protocolo)) << "the confirmation names the freight looked at";
    QTest::mouseClick(confirmation()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed && layers() == 0; }));
    EXPECT_EQ(stored(looked).idMotoristaResponsavel, "");
    EXPECT_EQ(stored(first).idMotoristaResponsavel, "d-1") << "the first copy's freight keeps its driver";
}

TEST_F(DriverDetailsTest, AFinishedFreightKeepsItsDriver) {
    registerDriver("d-1", "João");
    linkedFreight("f-done", "5555555555", "d-1");
    // The finished step is written through the peer helper with the sandbox clock, after the link,
    // so the dialog still offers the button but the unlink is refused.
    sandbox::peers::updatePaths(sandbox().services(), "fretes/f-done",
                                {{"status_frete.finalizado",
                                  sandbox::peers::freightStep(true, sandbox().services().nowMicros(), "repasse_realizado")}});
    auto *details = open("d-1");
    ASSERT_TRUE(details->unlinkButton());
    details->askToUnlink();
    QTest::mouseClick(confirmation()->actionButton(), Qt::LeftButton);
    // The wait is on the confirmation only, because the details dialog stays open and closed never
    // becomes true.
    ASSERT_TRUE(waitUntil([&] { return !confirmation(); }));
    EXPECT_EQ(toastText(window.get()), "Não é possível desvincular um motorista de um frete finalizado!");
    EXPECT_FALSE(closed) << "only the confirmation closes";
    EXPECT_EQ(stored("f-done").idMotoristaResponsavel, "d-1");
    EXPECT_TRUE(exists("motoristas/d-1/fretes_em_andamento/f-done"));
}

} // namespace
