// The suggested price: the ANTT floor tables as tables, and the price dialog
// against the sandbox's postal codes and road distances.

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/freight/pages/freight_price_calculation_dialog.h"
#include "app/modules/home/submodules/freight/pages/suggested_price_tables.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "app/modules/home/submodules/warehouses/repository/warehouse_repository.h"
#include "design_system/formatting/formatting.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/icon_dropdown_button_web.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/shared/choice_box.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "sample_company_fixture.h"
#include "support/layer_fit.h"
#include "support/widget_snapshot.h"
#include "support/toast_text.h"

#include <QTest>

using namespace home_testing;
namespace sp = suggested_price;

namespace {

// Each row pins one pair of table cells: the per-km trip coefficient, scaled by the route length
// given in metres, and the fixed loading amount for that cargo type and axle count. For "Granel
// Sólido" at 2 axles, 100000 m is 100 km, so the trip is 100 × 2.9896 = 298.96 and the total is
// 298.96 + 252.70 = 551.66.
TEST(SuggestedPriceTables, AmountsComeFromTheCargoTypeAndTheAxleColumn) {
    struct Case {
        const char *cargo;
        int axles;
        double metres;
        double trip;
        double loading;
    };
    const Case cases[] = {
        {"Granel Sólido", 2, 100000, 298.96, 252.70},
        {"Granel Líquido", 4, 100000, 441.34, 306.52},  // below the 3-axle amount, used as published
        {"Conteinerizada", 3, 10000, 38.425, 297.19},
        {"Frigorificada ou Aquecida", 9, 1000, 8.4848, 569.98},
        {"Perigosa (carga frigorificada ou aquecida)", 7, 1000, 7.9247, 621.02},
        {"Carga Granel Pressurizada", 6, 1000, 5.9167, 427.93},
        {"Neogranel", 2, 0, 0, 250.78},  // no route: the total is the loading amount
        {"Tipo desconhecido", 9, 1000, 7.3893, 551.52},  // any other text takes the last row
    };
    for (const Case &c : cases) {
        // The cargo text is converted from UTF-8 because several type names carry accents that
        // must reach priceFloor intact.
        const auto floor = sp::priceFloor(QString::fromUtf8(c.cargo), c.axles, c.metres);
        ASSERT_TRUE(floor.has_value()) << c.cargo << " " << c.axles;
        // The trip is compared within 1e-9 because it is a product of the distance and a
        // coefficient, while the loading amount is expected to equal the table value exactly.
        EXPECT_NEAR(floor->trip, c.trip, 1e-9) << c.cargo << " " << c.axles;
        EXPECT_DOUBLE_EQ(floor->loading, c.loading) << c.cargo << " " << c.axles;
        // total() must be the plain sum, so nothing is rounded at this level.
        EXPECT_DOUBLE_EQ(floor->total(), floor->trip + floor->loading);
    }
    const auto solid = sp::priceFloor(QStringLiteral("Granel Sólido"), 2, 100000);
    // money() writes the "R$ " prefix and a decimal comma; 551.66 is 298.96 + 252.70 from the
    // first row.
    EXPECT_EQ(design::format::money(solid->trip), "R$ 298,96");
    EXPECT_EQ(design::format::money(solid->total()), "R$ 551,66");
}

// An axle count is offered for a cargo type exactly when the table has both amounts for it, and
// none of the three choice lists contains 8.
TEST(SuggestedPriceTables, AxleChoicesFollowTheBlankCellsAndCountsOutsideTheColumnsChangeNothing) {
    const QList<int> full{2, 3, 4, 5, 6, 7, 9};
    // Twelve cargo types are listed, and all but three offer every column.
    EXPECT_EQ(sp::cargoTypes().size(), 12);
    for (const QString &type : sp::cargoTypes()) {
        const QList<int> choices = sp::axleChoices(type);
        if (type == "Conteinerizada" || type == "Perigosa (conteinerizada)") { EXPECT_EQ(choices, QList<int>({3, 4, 5, 6, 7, 9})); }
        else if (type == "Carga Granel Pressurizada") { EXPECT_EQ(choices, QList<int>({5, 6, 9})); }
        else EXPECT_EQ(choices, full) << type.toStdString();
        // Every offered count has both amounts; every other count has none.
        for (int axles = 0; axles <= 10; ++axles) {
            // The range 0 to 10 covers counts below the first column, the absent 8 and counts
            // above 9, each of which must give neither a coefficient nor a loading amount.
            const bool offered = choices.contains(axles);
            EXPECT_EQ(sp::perKmCoefficient(type, axles).has_value(), offered) << type.toStdString() << axles;
            EXPECT_EQ(sp::loadingAmount(type, axles).has_value(), offered) << type.toStdString() << axles;
        }
    }
    // An empty type gets the same choices as "Carga Granel Pressurizada", which fits the rule that
    // unmatched text falls to the last row.
    EXPECT_EQ(sp::axleChoices(QString()), QList<int>({5, 6, 9}));
    EXPECT_FALSE(sp::priceFloor(QStringLiteral("Granel Sólido"), 8, 1000).has_value()) << "there is no 8-axle column";
    // A cell left blank for a type, here the 2-axle column of "Conteinerizada", yields no floor at
    // all rather than a zero one.
    EXPECT_FALSE(sp::priceFloor(QStringLiteral("Conteinerizada"), 2, 1000).has_value());
}

// Fixture for the price dialog: a warehouse controller over the sample company's repository, and a
// shown 1366×900 window that hosts the dialog's overlay layer. prices records every value the
// dialog hands back through onPrice.
class PriceDialogTest : public SampleCompanyTest {
protected:
    void SetUp() override {
        SampleCompanyTest::SetUp();
        warehouses = std::make_shared<WarehouseController>(std::make_shared<WarehouseRepository>(*refs));
        window = std::make_unique<QWidget>();
        window->resize(1366, 900);
        window->setObjectName("testWindow");
        // The object-name selector keeps the white background on the window itself rather than
        // letting it cascade into the dialog's widgets.
        window->setStyleSheet("#testWindow { background: white; }");
        window->show();
    }
    // Teardown runs in the reverse order of SetUp: widgets first, then the controller, then the
    // base fixture.
    void TearDown() override {
        window.reset();
        warehouses.reset();
        SampleCompanyTest::TearDown();
    }
    // Writes a warehouse document under the company's "galpoes" collection and returns the model.
    // The id is assigned only after toMap(), so the stored map is built without it. The default
    // coordinates are those used for the Curitiba address.
    WarehouseModel seedWarehouse(const QString &id, const QString &name, double lat = -25.4284, double lng = -49.2733) {
        WarehouseModel w = WarehouseModel::newInstance();
        w.nome = name;
        w.endereco = models_fixtures::sampleAddress("80.010-000", "Curitiba", lat, lng);
        seedDocument("empresas/" + kCompanyId + "/galpoes/" + id, w.toMap());
        w.id = id;
        return w;
    }
    // Every dialog opened here reports into prices, replacing any onPrice the caller passed.
    FreightPriceCalculationDialog *open(FreightPriceCalculationDialog::Inputs in) {
        in.onPrice = [this](double reais) { prices.append(reais); };
        auto *d = FreightPriceCalculationDialog::open(window.get(), std::move(in), workspaceOf({.home = home, .warehouses = warehouses}));
        // The warehouses are read as the dialog is built.
        EXPECT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
        return d;
    }
    // Scans the window's overlay layers for one holding the dialog; tests use it to see a close,
    // or the total button, take effect.
    bool dialogOpen() {
        for (const auto &layer : design::OverlayHost::of(window.get())->layers())
            if (qobject_cast<FreightPriceCalculationDialog *>(layer.content())) return true;
        return false;
    }

    std::shared_ptr<WarehouseController> warehouses;
    std::unique_ptr<QWidget> window;
    QList<double> prices;
};

// The dialog starts with every amount at zero and the first axle choice of the cargo type
// selected; only calculate() fills the amounts from the road distance between the warehouse and
// the post code.
TEST_F(PriceDialogTest, CalculatesFromTheRoadDistanceAndHandsTheTotalToTheForm) {
    const WarehouseModel curitiba = seedWarehouse("g-1", "Central");
    seedWarehouse("g-2", "armazém Sul");
    auto *d = open({.cargoType = "Granel Sólido", .postCode = "01.310-100", .warehouse = curitiba});
    // "armazém Sul" comes before "Central" because the sort ignores case; a case-sensitive sort
    // would put the capital C first.
    EXPECT_EQ(d->warehouseNames(), (QStringList{"armazém Sul", "Central"})) << "sorted without regard to case";
    EXPECT_EQ(d->axleChoices(), (QStringList{"2", "3", "4", "5", "6", "7", "9"}));
    EXPECT_EQ(d->selectedAxles(), 2);
    EXPECT_EQ(d->distanceText(), "Distância: 0,00 km");
    EXPECT_EQ(d->tripText(), "Deslocamento: R$ 0,00");
    EXPECT_EQ(d->loadingText(), "Carga e descarga: R$ 0,00");
    EXPECT_EQ(d->totalText(), "Total: R$ 0,00");
    EXPECT_EQ(d->axleBox()->displayText(), "2");

    runTask(d->calculate());
    // distance() is in metres, hence the division by 1000 before the per-km coefficient is
    // applied.
    ASSERT_GT(d->distance(), 300000) << "Curitiba to São Paulo by road";
    const double km = d->distance() / 1000.0;
    // 2.9896 is the "Granel Sólido" 2-axle coefficient that the table test traces: 298.96 over 100
    // km.
    EXPECT_DOUBLE_EQ(d->tripAmount(), km * 2.9896);
    EXPECT_DOUBLE_EQ(d->loadingAmount(), 252.70);
    EXPECT_EQ(d->distanceText(), "Distância: " + design::format::number(km) + " km");
    EXPECT_EQ(d->totalText(), "Total: " + design::format::money(km * 2.9896 + 252.70));
    testing_support::saveSnapshot(window.get(), "suggested_price_dialog");

    // A new cargo type changes the axle choices but not the amounts until "Calcular".
    d->chooseCargoType("Carga Granel Pressurizada");
    // Changing the cargo type replaces the axle choices and selects the first of them, 5, while
    // the amounts from the last calculation stay.
    EXPECT_EQ(d->axleChoices(), (QStringList{"5", "6", "9"}));
    EXPECT_EQ(d->selectedAxles(), 5);
    EXPECT_DOUBLE_EQ(d->loadingAmount(), 252.70);
    d->chooseAxles(9);
    runTask(d->calculate());
    // 551.52 equals the 9-axle loading amount that the table test gives for unmatched cargo text.
    EXPECT_DOUBLE_EQ(d->loadingAmount(), 551.52);
    const double total = d->tripAmount() + d->loadingAmount();

    // The total button passes the unrounded sum to onPrice and then closes the dialog.
    QTest::mouseClick(d->totalButton(), Qt::LeftButton);
    EXPECT_EQ(prices, QList<double>({total})) << "the sum itself, not rounded";
    EXPECT_TRUE(waitUntil([&] { return !dialogOpen(); }));
}

// With no warehouse the row offers registering one instead of a drop-down, and the warehouse is
// checked before the post code: with both missing, only the warehouse toast shows.
TEST_F(PriceDialogTest, RefusesAMissingWarehouseOrPostCodeAndAnUnknownPostCode) {
    auto *d = open({.cargoType = "Conteinerizada", .postCode = ""});
    EXPECT_EQ(d->warehouseRow(), FreightPriceCalculationDialog::WarehouseRow::Register);
    EXPECT_EQ(d->warehouseButton()->inputs().label, "Cadastrar Galpão");
    EXPECT_EQ(d->selectedAxles(), 3) << "Conteinerizada starts at 3 axles";
    runTask(d->calculate());
    EXPECT_EQ(toastText(window.get()), "Selecione um Local de partida!");

    const WarehouseModel w = seedWarehouse("g-1", "Central");
    // The first dialog is closed, and its closing awaited, before the second opens, so
    // dialogOpen() refers to one dialog at a time.
    design::LayerHandle::containing(d).close();
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }));
    auto *second = open({.cargoType = "Granel Sólido", .postCode = "", .warehouse = w});
    runTask(second->calculate());
    EXPECT_EQ(toastText(window.get()), "Informe o CEP de entrega!");
    // The sandbox has no address for this code, so the calculation fails and the panel keeps the
    // amounts it had.
    second->postCodeText()->setText("99.999-999");
    runTask(second->calculate());
    EXPECT_EQ(toastText(window.get()), "CEP não encontrado ou inexistente");
    EXPECT_EQ(second->totalText(), "Total: R$ 0,00") << "the panel keeps its values";

    // The total button still works after failed calculations and hands whatever total is shown.
    QTest::mouseClick(second->totalButton(), Qt::LeftButton);
    EXPECT_EQ(prices, QList<double>({0.0})) << "\"Total\" before any calculation hands 0";
}

// With no warehouse in the inputs, the dialog starts from the seeded warehouse whose name equals
// the stored freight's nomeGalpaoPartida; choosing another by name then replaces it.
TEST_F(PriceDialogTest, AStoredFreightStartsFromItsWarehouseUntilTheUserPicksAnother) {
    seedWarehouse("g-1", "Central");
    seedWarehouse("g-2", "Norte", -23.5503, -46.6339);
    FreightModel stored = models_fixtures::sampleFreight();
    stored.nomeGalpaoPartida = "Norte";
    auto *d = open({.freight = stored, .cargoType = "Granel Sólido", .postCode = "80.010-000"});
    EXPECT_EQ(d->startingWarehouse().id, "g-2");
    d->chooseWarehouse("Central");
    EXPECT_EQ(d->startingWarehouse().id, "g-1");
}

TEST_F(PriceDialogTest, TheWarehouseAndCargoTypeInForceAreShown) {
    const WarehouseModel central = seedWarehouse("g-1", "Central");
    seedWarehouse("g-2", "Norte", -23.5503, -46.6339);
    FreightModel stored = models_fixtures::sampleFreight();
    stored.nomeGalpaoPartida = "Norte";
    // Each case gives the inputs and the texts the two drop-downs must show. The placeholders
    // appear when nothing is chosen or when the cargo text matches no table, as "Carga seca" does.
    struct Case {
        const char *what;
        FreightPriceCalculationDialog::Inputs in;
        QString warehouse, cargoType;
    } cases[] = {
        {"the form's choices", {.cargoType = "Carga Geral", .warehouse = central}, "Central", "Carga Geral"},
        {"nothing chosen yet", {.cargoType = ""}, "Selecionar Galpão", "Tipo de carga"},
        {"a stored freight", {.freight = stored, .cargoType = "Neogranel"}, "Norte", "Neogranel"},
        {"a type of no table", {.cargoType = "Carga seca", .warehouse = central}, "Central", "Tipo de carga"},
    };
    // Each dialog is closed, and its layer gone, before the next opens, so the overlay holds one
    // dialog at a time.
    for (Case &c : cases) {
        auto *d = open(c.in);
        ASSERT_NE(d->warehouseDropdown(), nullptr) << c.what;
        EXPECT_EQ(d->warehouseDropdown()->choiceBox()->displayText(), c.warehouse) << c.what;
        EXPECT_EQ(d->cargoDropdown()->choiceBox()->displayText(), c.cargoType) << c.what;
        design::LayerHandle::containing(d).close();
        ASSERT_TRUE(waitUntil([&] { return !dialogOpen(); }));
    }
}

// The first warehouse list is delayed by 300 ms, so the dialog is built before its warehouse
// drop-down has anything to show, and focus must move to the drop-down once the list arrives.
TEST_F(PriceDialogTest, AWarehouseListThatComesLateTakesTheFirstFocusFromThePostCode) {
    seedWarehouse("g-1", "Central");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Until the list comes the post code is the first field; then the
    // drop-down above it is.
    sandbox().injectFault(sandbox::Fault{.route = "firestore.list", .delayMs = 300, .remaining = 1});
    auto *d = open({.cargoType = "Granel Sólido"});
    ASSERT_NE(d->warehouseDropdown(), nullptr);
    // On a timeout the message names the class that does hold focus.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == d->warehouseDropdown()->choiceBox(); }))
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

// At each size the dialog must fit inside the window, which layerFitProblem reports as an empty
// string; each dialog is closed before the next size so the check sees one layer.
TEST_F(PriceDialogTest, FitsSmallWindows) {
    for (const QSize size : {QSize(1015, 700), QSize(1366, 768)}) {
        window->resize(size);
        auto *d = open({.cargoType = "Granel Sólido", .postCode = ""});
        // processEvents lets the resized window lay out the dialog before its fit is measured.
        QCoreApplication::processEvents();
        EXPECT_EQ(testing_support::layerFitProblem(d), QString()) << size.width() << "x" << size.height();
        testing_support::saveSnapshot(window.get(), QStringLiteral("price_%1x%2").arg(size.width()).arg(size.height()));
        design::LayerHandle::containing(d).close();
        QCoreApplication::processEvents();
    }
}

} // namespace
