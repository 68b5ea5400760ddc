// The dashboard against the sandbox: the two charts and their totals, the
// latest drivers and the chat opened from a driver's card.

#include "home_sandbox_fixture.h"
#include "sample_account.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/pages/messages_dialog.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/dashboard/pages/dashboard_page.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/user_card.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/desktop/text/wrapped_text.h"
#include "platform/http/http_client.h"
#include "support/widget_snapshot.h"

#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsTextItem>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

using namespace home_testing;

namespace {

using sample_account::kEmail;
// Every "now" of these tests: 15 May 2024, so no count depends on the day the tests run.
const QDateTime kNow = models_fixtures::at(2024, 5, 15, 10);

// Before each test, a controller is built whose repository and controller share one fixed clock, a
// user is signed in, and the sample company is seeded and loaded. openDashboard then builds a page
// around this controller, so every count is taken relative to kNow.
class DashboardTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        // The same clock goes to the repository and to the controller, so both agree on which day
        // and month are current.
        auto clock = [] { return kNow; };
        auto repository = std::make_shared<HomeRepository>(*refs, *auth);
        repository->setClock(clock);
        controller = std::make_shared<HomeController>(repository, std::make_unique<ChatRepository>(*refs), clock);
        signInAs(kEmail);
        CompanyModel company = models_fixtures::sampleCompany();
        company.logoEmpresa.clear();
        seedDocument("empresas/" + kCompanyId, company.toMap());
        // runTask waits for the company read to end, so the controller already holds the company
        // before any test seeds freights or opens the page.
        runTask(controller->getCompanyData(company.cnpj));
    }
    // The window, and the page it owns, go first. Events are then processed, so anything the page
    // left queued runs while the controller still exists. Only after that are the controller and
    // the sandbox released.
    void TearDown() override {
        window.reset();
        QCoreApplication::processEvents();
        controller.reset();
        HomeSandboxTest::TearDown();
    }

    // The freight belongs to the fixture's company and is stored under the same id it carries. An
    // empty driverId gives a freight with no driver: the tests show it still counts on the charts
    // but never yields a driver card.
    void seedFreight(const QString &id, const QString &driverId, const QDateTime &published) {
        FreightModel f = freightOf(kCompanyId, driverId, published);
        f.id = id;
        seedDocument("fretes/" + id, f.toMap());
    }

    // With pageWidth 0 the window is 1100 wide and keeps the layout's margins. With a nonzero
    // width the window takes exactly that width and the margins are removed, so the page itself is
    // that wide (1146 gives a 1146-wide page). The returned page is owned by window and lives
    // until the next call or TearDown.
    DashboardPage *openDashboard(int pageWidth = 0) {
        window = std::make_unique<QWidget>();
        window->resize(pageWidth ? pageWidth : 1100, 1000);
        auto *layout = new QVBoxLayout(window.get());
        if (pageWidth) layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new DashboardPage(workspaceOf({controller}), window.get());
        testing_support::drawChartAtOnce(page->chartView());
        layout->addWidget(page);
        window->show();
        // The counts and the drivers are read on the next turns of the loop.
        EXPECT_TRUE(testing_support::waitUntilAnswered([&] {
            QCoreApplication::processEvents();
            return page->driversState() != DashboardPage::DriversState::loading;
        }));
        // One more turn, so the results that ended the loading state are laid out before the
        // caller measures anything.
        QCoreApplication::processEvents();
        return page;
    }
    // Adds the y of every spot whose x equals the given x exactly. A day with no spot therefore
    // reads 0, and several spots at one x read as their sum.
    static double yAt(const QList<QPointF> &spots, double x) {
        double y = 0;
        for (const QPointF &s : spots)
            if (s.x() == x) y += s.y();
        return y;
    }

    // Shared with the page's workspace; it is reset only after the window is gone.
    std::shared_ptr<HomeController> controller;
    std::unique_ptr<QWidget> window;
};

} // namespace

// Five freights: the day chart counts the current month's days 3 (two freights) and 20. The 20th
// counts even though it falls after kNow's 15th. February and last year's month are left out. The
// month chart adds February but still excludes last year. Freights with no driver count on both
// charts.
TEST_F(DashboardTest, DayAndMonthChartsShowTheirCountsLabelsAxesAndTotals) {
    seedDocument("motoristas/m1", driverNamed("João Lima"));
    seedFreight("f1", "m1", models_fixtures::at(2024, 5, 3, 9));
    seedFreight("f2", "", models_fixtures::at(2024, 5, 3, 15));
    seedFreight("f3", "", models_fixtures::at(2024, 5, 20, 8));
    seedFreight("f4", "", models_fixtures::at(2024, 2, 10, 8));
    seedFreight("f5", "", models_fixtures::at(2023, 5, 3, 8));  // the same month of last year
    DashboardPage *page = openDashboard();
    ASSERT_NE(page, nullptr);

    // The day view is the one active on opening. Its total is 3: f1 and f2 on the 3rd, f3 on the
    // 20th.
    EXPECT_EQ(page->chartTitleText(), "MAIO");
    EXPECT_EQ(page->totalText(), "Fretes totais: 3");
    EXPECT_TRUE(page->dayChoiceActive());
    EXPECT_FALSE(page->monthChoiceActive());
    // The labels run from "0" to "30", and a day's spot sits at the x equal to its day number, as
    // the checks on x 3 and 20 show.
    EXPECT_EQ(page->bottomLabels().size(), 31);
    EXPECT_EQ(page->bottomLabels().first(), "0");
    EXPECT_EQ(page->bottomLabels().last(), "30");
    // The largest count is 2, which fits under the base top of 20, so the axis keeps its base of
    // 20 in steps of 2 (see the axisFor cases below).
    EXPECT_EQ(page->axisTop(), 20);
    EXPECT_EQ(page->axisStep(), 2);
    EXPECT_EQ(page->axisBottom(), 0) << "follows the smallest count";
    EXPECT_EQ(yAt(page->chartSpots(), 3), 2);
    EXPECT_EQ(yAt(page->chartSpots(), 20), 1);
    testing_support::saveSnapshot(window.get(), "dashboard_day_chart");

    // Switching is asynchronous, so the test waits for the total to read 4: f1 to f4 fall in the
    // current year, and f5 does not.
    QTest::mouseClick(page->monthChoice(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return page->totalText() == "Fretes totais: 4"; })) << page->totalText().toStdString();
    EXPECT_EQ(page->chartTitleText(), "2024");
    EXPECT_TRUE(page->monthChoiceActive());
    EXPECT_FALSE(page->dayChoiceActive());
    EXPECT_EQ(page->bottomLabels(), (QStringList{"Jan", "Fev", "Mar", "Abr", "Mai", "Jun", "Jul", "Ago", "Set", "Out",
                                                 "Nov", "Dez"}));
    // The largest monthly count, 3, is under the month base of 100, so the base 100/25 stands.
    EXPECT_EQ(page->axisTop(), 100);
    EXPECT_EQ(page->axisStep(), 25);
    // Months sit at zero-based x: February is 1 and May is 4.
    EXPECT_EQ(yAt(page->chartSpots(), 1), 1) << "February sits on \"Fev\"";
    EXPECT_EQ(yAt(page->chartSpots(), 4), 3) << "May sits on \"Mai\"";
    testing_support::saveSnapshot(window.get(), "dashboard_month_chart");

    // Returning to days restores the first view's title, total and 31 labels.
    QTest::mouseClick(page->dayChoice(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return page->totalText() == "Fretes totais: 3"; }));
    EXPECT_EQ(page->chartTitleText(), "MAIO");
    EXPECT_EQ(page->bottomLabels().size(), 31);
}

// The top stays at baseTop while the largest y fits under it. Otherwise it becomes the next
// multiple of baseTop at or above that y, and the step scales by the same factor. Traced: 21 gives
// 2×20 = 40 with step 2×2 = 4. 57 gives 60 with step 6. 250 gives 3×100 = 300 with step 3×25 = 75,
// and the 40 beside it plays no part. No spots keeps the base.
TEST(DashboardAxis, TheVerticalAxisGrowsToHoldTheLargestCount) {
    struct Case {
        QList<QPointF> spots;
        qreal baseTop, baseStep, top, step;
    } cases[] = {
        {{}, 20, 2, 20, 2},
        {{{0, 3}, {1, 20}}, 20, 2, 20, 2},
        {{{0, 21}}, 20, 2, 40, 4},
        {{{4, 57}}, 20, 2, 60, 6},
        {{{2, 100}}, 100, 25, 100, 25},
        {{{2, 250}, {3, 40}}, 100, 25, 300, 75},
    };
    for (const Case &c : cases) {
        const auto [top, step] = DashboardPage::axisFor(c.spots, c.baseTop, c.baseStep);
        // The spot count is streamed so a failure shows which case broke.
        EXPECT_EQ(top, c.top) << c.spots.size();
        EXPECT_EQ(step, c.step) << c.spots.size();
    }
}

// Four drivers with long names each get one freight on the 3rd, and 23 driverless freights fall on
// the 7th. The page must then lay the cards three to a row with fixed gaps, at about a 4:1 shape,
// and raise the axis so the 23 still shows.
TEST_F(DashboardTest, TheLatestDriversAreAGridAndTheChartHoldsItsLargestCount) {
    // The longest names of the demo world's drivers.
    const QStringList names = {"Francisco das Chagas Costa", "Marcos Vinícius Carvalho", "Antônio Carlos Ferreira",
                               "Fernanda Cristina Martins"};
    for (int i = 0; i < names.size(); ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        seedDocument("motoristas/" + id, driverNamed(names[i]));
        seedFreight("f" + id, id, models_fixtures::at(2024, 5, 3, 9));
    }
    for (int i = 0; i < 23; ++i) seedFreight(QStringLiteral("dia-%1").arg(i), "", models_fixtures::at(2024, 5, 7, 9));
    // The section's width in a 1366-wide window.
    DashboardPage *page = openDashboard(1146);
    ASSERT_NE(page, nullptr);
    // 23 is above the base top of 20, so axisFor takes the top to 2×20 = 40.
    EXPECT_EQ(page->axisTop(), 40) << "23 freights on the 7th stay on the chart";
    ASSERT_TRUE(waitUntil([&] { return page->driverCards().size() == names.size(); }));
    const QList<design::UserCard *> cards = page->driverCards();
    // cards[3] is the fourth card, the first of the second row.
    const QRect first = cards[0]->geometry(), second = cards[1]->geometry(), below = cards[3]->geometry();
    EXPECT_LE(first.width(), DriversGrid::kMaxCellWidth);
    EXPECT_NEAR(first.width(), 4 * first.height(), 4) << "four times as wide as high";
    // QRect::right() is left + width − 1, so subtracting one more leaves the number of empty
    // pixels between the two cards.
    EXPECT_EQ(second.left() - first.right() - 1, DriversGrid::kAcross);
    EXPECT_EQ(second.top(), first.top());
    EXPECT_EQ(below.top() - first.bottom() - 1, DriversGrid::kDown) << "three to a row, the fourth below";
    for (int i = 0; i < cards.size(); ++i) {
        // The joined lines equal the name only when nothing was cut or elided, so a card too
        // narrow for the name fails here.
        EXPECT_EQ(cards[i]->nameText()->shownLines().join(' '), names[i]) << "the whole name reads on the card";
        EXPECT_EQ(cards[i]->toolTip(), names[i]);
    }
    testing_support::saveSnapshot(window.get(), "dashboard_drivers_grid");
}

// For each width, the text items actually drawn below the plot are collected. Each must be a day
// label in a font of at least 12 px, lie wholly inside the view, and sit left of the next one. The
// items must also step by `every`.
TEST_F(DashboardTest, TheDayLabelsDrawnAreWholeApartAndEvenlySpread) {
    // The section's width in a 1015-wide window (the smallest the workspace
    // takes), where every second day is labelled, and in a 1366-wide one.
    struct Case {
        int pageWidth;
        int every;
    } cases[] = {{795, 2}, {1146, 1}};
    for (const Case &c : cases) {
        DashboardPage *page = openDashboard(c.pageWidth);
        ASSERT_NE(page, nullptr);
        // Several turns let the layout and the chart's label placement settle before anything is
        // measured.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        testing_support::saveSnapshot(window.get(), QStringLiteral("dashboard_day_chart_%1").arg(c.pageWidth));
        auto *view = qobject_cast<QChartView *>(page->chartView());
        ASSERT_NE(view, nullptr);
        // Text whose top is above the plot's bottom belongs to the plot or the vertical axis and
        // is skipped.
        const qreal plotBottom = view->chart()->plotArea().bottom();
        struct Drawn {
            int day;
            QRectF text;
        };
        QList<Drawn> drawn;
        for (QGraphicsItem *item : view->scene()->items()) {
            auto *label = dynamic_cast<QGraphicsTextItem *>(item);
            if (!label || !label->isVisible() || label->sceneBoundingRect().top() < plotBottom) continue;
            // Under the plot: the bottom labels, each whole (a cut one reads "…").
            const QString text = label->toPlainText();
            // A label cut short would read as something other than a day label and stop this case.
            ASSERT_TRUE(page->dayLabels().contains(text)) << c.pageWidth << ": \"" << text.toStdString() << "\"";
            EXPECT_GE(label->font().pixelSize(), 12);
            // The text itself, without the item's margins.
            const QRectF box = view->mapFromScene(label->sceneBoundingRect()).boundingRect();
            const qreal width = QFontMetricsF(label->font()).horizontalAdvance(text);
            drawn.append({text.toInt(), QRectF(box.center().x() - width / 2, box.top(), width, box.height())});
        }
        // Scene items come in no day order, so they are sorted before comparing neighbours.
        std::sort(drawn.begin(), drawn.end(), [](const Drawn &a, const Drawn &b) { return a.day < b.day; });
        // At 795 with every 2, 30/2 + 1 = 16 labels are drawn (0, 2, …, 30). At 1146, 31 are
        // drawn.
        ASSERT_EQ(drawn.size(), 30 / c.every + 1) << c.pageWidth;
        for (int i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].day, i * c.every) << c.pageWidth;
            EXPECT_TRUE(QRectF(view->rect()).contains(drawn[i].text)) << c.pageWidth << " " << drawn[i].day;
            // Strictly less, so two neighbouring labels may not even touch.
            if (i > 0) { EXPECT_LT(drawn[i - 1].text.right(), drawn[i].text.left()) << c.pageWidth << " " << drawn[i].day; }
        }
        // Even when only every second day is drawn, the chart keeps all 31 categories, so each day
        // stays at its own x.
        EXPECT_EQ(page->bottomLabels().size(), 31) << "every day keeps its position";
    }
}

// The only freight has no driver, so the drivers part has nobody to show. It then shows a titled
// message with no body and no button instead of cards.
TEST_F(DashboardTest, ACompanyWhoseFreightsHaveNoDriverShowsTheEmptyPanel) {
    seedFreight("f1", "", models_fixtures::at(2024, 5, 3, 9));
    DashboardPage *page = openDashboard();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->driversState(), DashboardPage::DriversState::empty);
    auto *panel = qobject_cast<design::MessageWidgetHandler *>(page->driversMessagePanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->inputs().title, "Não há nenhum motorista com fretes recentes!");
    EXPECT_TRUE(panel->inputs().message.isEmpty());
    EXPECT_EQ(panel->button(), nullptr) << "no button";
}

TEST_F(DashboardTest, AFailedReadShowsItsErrorInTheDriversPanelOnly) {
    seedFreight("f1", "m1", models_fixtures::at(2024, 5, 3, 9));
    // The daily count is taken before the fault is injected, so the controller holds points that
    // the failed read can be compared against.
    runTask(controller->getDailyFreightCount(kCompanyId));
    const QList<QPoint> before = controller->dailyPoints();
    // From here the sandbox answers firestore.runQuery with a 403, so the reads the page starts on
    // opening fail.
    sandbox().injectFault({QStringLiteral("firestore.runQuery"), 403, 0, false, -1});
    DashboardPage *page = openDashboard();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->driversState(), DashboardPage::DriversState::error);
    EXPECT_TRUE(page->driversErrorText().startsWith("Erro ao buscar dados.\nErro: ")) << page->driversErrorText().toStdString();
    // A failed count leaves the earlier points in place, and the chart still draws the single
    // freight on the 3rd.
    EXPECT_EQ(controller->dailyPoints(), before) << "a failed count keeps the points it had";
    EXPECT_EQ(yAt(page->chartSpots(), 3), 1);
}

// m1 has two freights and m2 one, yet each gets one card. Clicking the first card's menu button
// opens the messages dialog in an overlay, creating a chat for that driver and the company. A
// second click finds that chat instead of adding another.
TEST_F(DashboardTest, ADriverCardOpensTheChatCreatingItOnlyTheFirstTime) {
    for (const char *id : {"m1", "m2"}) seedDocument(QStringLiteral("motoristas/") + id, driverNamed(QStringLiteral("Motorista ") + id));
    seedFreight("f1", "m1", models_fixtures::at(2024, 5, 3, 9));
    seedFreight("f2", "m2", models_fixtures::at(2024, 5, 4, 9));
    seedFreight("f3", "m1", models_fixtures::at(2024, 5, 5, 9));
    DashboardPage *page = openDashboard();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->driversState(), DashboardPage::DriversState::list);
    ASSERT_EQ(page->driverCards().size(), 2) << "each driver once";
    testing_support::saveSnapshot(window.get(), "dashboard_drivers");

    design::UserCard *card = page->driverCards().first();
    // The test expects the first card to belong to m1.
    const QString driverId = "m1";
    int opened = 0;
    // The page is the context object, so the connection ends with the page.
    QObject::connect(page, &DashboardPage::chatOpened, page, [&] { ++opened; });
    QTest::mouseClick(card->menuButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened == 1; }));
    EXPECT_EQ(list("chats").size(), 1);
    EXPECT_EQ(controller->selectedChat().idMotorista, driverId);
    EXPECT_EQ(controller->selectedChat().idEmpresa, kCompanyId);
    EXPECT_FALSE(controller->selectedChat().id.isEmpty());
    auto layers = design::OverlayHost::of(window.get())->layers();
    ASSERT_EQ(layers.size(), 1);
    EXPECT_NE(qobject_cast<MessagesDialog *>(layers.first().content()), nullptr);
    const QString chatId = controller->selectedChat().id;
    // The dialog is closed and its closing processed, so the second click starts with no layer
    // open.
    layers.first().close();
    QCoreApplication::processEvents();

    // The card is looked up again rather than the earlier pointer being reused.
    QTest::mouseClick(page->driverCards().first()->menuButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened == 2; }));
    EXPECT_EQ(list("chats").size(), 1) << "the chat is found, not created again";
    EXPECT_EQ(controller->selectedChat().id, chatId);
}

// Driver reads are counted as recorded requests whose path or body mentions the drivers'
// collection. Switching to the month chart and back must add none of them.
TEST_F(DashboardTest, TheDriversAreReadOncePerOpeningNotOnEachChartChange) {
    seedDocument("motoristas/m1", driverNamed("Ana Motorista"));
    seedFreight("f1", "m1", models_fixtures::at(2024, 5, 3, 9));
    auto driverReads = [&] {
        int n = 0;
        for (const auto &r : sandbox().recordedRequests()) {
            const QString path = QString::fromStdString(r.value("path", ""));
            const QString body = QString::fromStdString(r.value("body", ""));
            if (path.contains("motoristas") || body.contains("motoristas")) ++n;
        }
        return n;
    };
    DashboardPage *page = openDashboard();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->driverCards().size(), 1);
    const int afterOpening = driverReads();
    ASSERT_GT(afterOpening, 0);

    // Every read a change starts has ended once nothing is in flight.
    auto settled = [&] {
        QCoreApplication::processEvents();
        return platform::HttpClient::shared().requestsInFlight() == 0;
    };
    QTest::mouseClick(page->monthChoice(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->monthChoiceActive() && settled(); }));
    QTest::mouseClick(page->dayChoice(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->dayChoiceActive() && settled(); }));
    EXPECT_EQ(page->totalText(), "Fretes totais: 1");
    EXPECT_EQ(driverReads(), afterOpening) << "a chart change read the drivers again";
    EXPECT_EQ(page->driverCards().size(), 1);
}

// The controller reads freights from the test's held list through setHeldFreights, and
// noteFreightsChanged tells it that list changed. The drivers are read again only when the set of
// drivers among the freights changes: a new freight of m1 or a price change reads nothing, while
// adding or removing m2's freight reads once each.
TEST_F(DashboardTest, FollowedFreightsReadTheDriversAgainOnlyWhenTheirDriversChange) {
    for (const char *id : {"m1", "m2"}) seedDocument(QStringLiteral("motoristas/") + id, driverNamed(id));
    QList<FreightModel> held;
    const auto freight = [](const char *id, const char *driver) {
        FreightModel f = freightOf(kCompanyId, driver, models_fixtures::at(2024, 5, 3, 9));
        f.id = id;
        return f;
    };
    held.append(freight("f1", "m1"));
    controller->setHeldFreights([&held](const QString &) { return &held; });
    DashboardPage *page = openDashboard();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->driverCards().size(), 1);
    // The baseline is taken after opening, so only requests caused by the changes are counted.
    const int requests = int(sandbox().recordedRequests().size());

    struct Change {
        const char *name;
        std::function<void()> apply;
        // Cumulative: the number of driver reads expected since the opening, not for this change
        // alone.
        int reads; // driver reads since the opening's
        int cards;
    };
    const Change changes[] = {
        {"a new freight of a driver shown", [&] { held.append(freight("f2", "m1")); }, 0, 1},
        {"a freight's other fields", [&] { held[0].precoFrete += 10; }, 0, 1},
        {"a freight of another driver", [&] { held.append(freight("f3", "m2")); }, 1, 2},
        {"that freight gone", [&] { held.removeLast(); }, 2, 1},
    };
    for (const Change &c : changes) {
        // The change's name appears in any failure from this iteration.
        SCOPED_TRACE(c.name);
        c.apply();
        controller->noteFreightsChanged();
        ASSERT_TRUE(testing_support::waitUntilAnswered([&] {
            QCoreApplication::processEvents();
            return int(page->driverCards().size()) == c.cards;
        }));
        // One batch read of the drivers each time they are read again.
        EXPECT_EQ(int(sandbox().recordedRequests().size()), requests + c.reads);
        // The total follows the held list's size: 2, 2, 3, then 2.
        EXPECT_EQ(page->totalText(), QStringLiteral("Fretes totais: %1").arg(held.size())) << "the counts follow";
    }
    EXPECT_EQ(int(sandbox().recordedRequests().size()), requests + 2) << "one read per change of the drivers";
}
