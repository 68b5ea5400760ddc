// The windowed list: only the rows in view and a margin exist, a change
// keeps the view on its rows, a double click never reaches a row that slid
// under the pointer, and the keyboard's place follows a row built again.

#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/shared/keyed_rows.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Rows are keyed by id, and equality over both fields tells the list whether an item with a known
// key changed.
struct Item {
    QString id;
    QString text;
    bool operator==(const Item &) const = default;
};

// Ids are the numbers from..from+count-1 as text, so ids match list positions until the list is
// edited.
QList<Item> itemsFrom(int from, int count) {
    QList<Item> out;
    for (int i = from; i < from + count; ++i) out.append({QString::number(i), QStringLiteral("item %1").arg(i)});
    return out;
}

// A row that counts the presses it takes, a double click's second press included.
class PressRow : public QWidget {
public:
    PressRow(QString key, std::function<void(const QString &)> onPress) : _key(std::move(key)), _onPress(std::move(onPress)) {}

protected:
    // QWidget's default mouseDoubleClickEvent calls mousePressEvent, so a MouseButtonDblClick that
    // reaches this row is counted here too.
    void mousePressEvent(QMouseEvent *) override { _onPress(_key); }

private:
    QString _key;
    std::function<void(const QString &)> _onPress;
};

class RowWindowTest : public ::testing::Test {
protected:
    // Row n starts at n × 60, and the 600-high view holds 10 pitches.
    static constexpr int kRow = 50, kGap = 10, kPitch = kRow + kGap, kViewHeight = 600;

    void SetUp() override {
        window = std::make_unique<design::RowWindow>(kRow, kGap);
        window->resize(300, kViewHeight);
        rows = std::make_unique<design::WindowedRows<Item>>(
            window.get(), [](const Item &i) { return i.id; }, [](const Item &a, const Item &b) { return a == b; },
            [this](const Item &i) -> QWidget * {
                ++rowsBuilt;
                return new PressRow(i.id, [this](const QString &key) {
                    ++presses[key];
                    if (onPress) onPress(key);
                });
            });
        window->show();
    }
    void TearDown() override {
        // rows was built with the window's raw pointer, so it is destroyed first.
        rows.reset();
        window.reset();
    }
    void scrollTo(int value) {
        window->verticalScrollBar()->setValue(value);
        // processEvents lets the list catch up with the new scroll position before the test
        // inspects its rows.
        QCoreApplication::processEvents();
    }
    int viewTop() const { return window->verticalScrollBar()->value(); }
    static void send(QWidget *to, QEvent::Type type) {
        const QPointF at(10, 10);
        // The event is sent straight to the given widget, skipping hit testing, so the test
        // chooses which row receives each press.
        QMouseEvent e(type, at, to->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
    }

    std::unique_ptr<design::RowWindow> window;
    std::unique_ptr<design::WindowedRows<Item>> rows;
    QHash<QString, int> presses;
    std::function<void(const QString &)> onPress;
    // Rows the list asked the builder for.
    int rowsBuilt = 0;
};

} // namespace

TEST_F(RowWindowTest, ALongListBuildsTheRowsInViewAndAMarginAndTheOthersAsItScrolls) {
    rows->show(itemsFrom(0, 3000));
    // 600 / 60 gives 10 rows in view; the list must build more than 10 but fewer than 40 of the
    // 3000.
    const int inView = kViewHeight / kPitch;
    const int built = rowsBuilt;
    EXPECT_GT(built, inView) << "the view and a margin below it";
    EXPECT_LT(built, 4 * inView) << "not a row per record";
    ASSERT_NE(window->rowOf("0"), nullptr);
    // Row 0 spans the viewport width at y 0 and is one row tall.
    EXPECT_EQ(window->rowOf("0")->geometry(), QRect(0, 0, window->viewport()->width(), kRow));
    EXPECT_EQ(window->rowOf("2999"), nullptr);

    scrollTo(window->verticalScrollBar()->maximum());
    ASSERT_NE(window->rowOf("2999"), nullptr) << "the end is built when scrolled to";
    // Row 2999 sits at 2999 × 60 = 179940, so rows keep their full-list position in the scroll
    // content.
    EXPECT_EQ(window->rowOf("2999")->y(), 2999 * kPitch);
    EXPECT_EQ(window->rowOf("0"), nullptr) << "rows far above are let go";
    EXPECT_LT(window->rows().size(), 4 * inView);
}

// A list filled and scrolled before its scroll area is laid out (a panel
// just built) still ends on the row asked for.
TEST_F(RowWindowTest, ARowAskedForBeforeTheListIsLaidOutIsScrolledToOnceItIs) {
    window->hide();
    rows->show(itemsFrom(0, 200));
    // scrollToRow is called while hidden; the asserts after showing expect the request to be kept
    // and applied once the list is laid out.
    window->scrollToRow(120);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(viewTop(), window->rowTop(120));
    EXPECT_NE(window->rowOf("120"), nullptr);
}

TEST_F(RowWindowTest, AChangeKeepsTheViewOnItsRowsAndRebuildsOnlyWhatChanged) {
    rows->show(itemsFrom(0, 200));
    // The view starts 15 pixels into row 100.
    scrollTo(100 * kPitch + 15);
    QWidget *shown = window->rowOf("100");
    QPointer<QWidget> next = window->rowOf("101");
    ASSERT_NE(shown, nullptr);
    const int builtBefore = rowsBuilt;

    // Two new items above the view, one gone above it, one changed in view.
    QList<Item> changed = itemsFrom(0, 200);
    changed.removeAt(50);
    changed.prepend({"new-2", "new"});
    changed.prepend({"new-1", "new"});
    // Index 102 holds item 101 because it moves up one for the removal at 50 and down two for the
    // prepends.
    changed[102].text = QStringLiteral("changed");  // item 101
    rows->show(changed);
    EXPECT_EQ(window->rowOf("100"), shown) << "an unchanged row stays";
    // One row more above the view moves the top by one pitch, from 100 × 60 + 15 to 101 × 60 + 15,
    // so row 100 keeps its place on screen.
    EXPECT_EQ(viewTop(), 101 * kPitch + 15) << "the view stays on the row it showed";
    EXPECT_TRUE(next.isNull()) << "a changed item kept its old row";
    EXPECT_NE(window->rowOf("101"), nullptr);
    EXPECT_LE(rowsBuilt - builtBefore, 3) << "the changed row and the new ones in the margin";

    // At the very top a new item shows.
    scrollTo(0);
    changed.prepend({"new-0", "newest"});
    rows->show(changed);
    // At scroll 0 no offset is kept, so the new first item shows rather than being pushed above
    // the view.
    EXPECT_EQ(viewTop(), 0);
    EXPECT_NE(window->rowOf("new-0"), nullptr);

    // Removing the row at the top of the view keeps the place in the list.
    scrollTo(20 * kPitch);
    const QString gone = changed[20].id;
    changed.removeAt(20);
    rows->show(changed);
    // The next row takes the removed row's index, so the scroll position stays at 20 × 60.
    EXPECT_EQ(viewTop(), 20 * kPitch);
    EXPECT_EQ(window->rowOf(gone), nullptr);
}

TEST_F(RowWindowTest, ADoubleClickActsOnTheRowClickedOnly) {
    QList<Item> items = itemsFrom(0, 30);
    rows->show(items);
    // On a row that stays: both presses reach it.
    QWidget *row = window->rowOf("3");
    // On a surviving row, a press followed by a double click counts two presses through the
    // default double-click handling.
    send(row, QEvent::MouseButtonPress);
    send(row, QEvent::MouseButtonDblClick);
    EXPECT_EQ(presses.value("3"), 2);

    // The first press removes its row; the next one slides under the pointer.
    onPress = [&](const QString &key) {
        items.removeIf([&](const Item &i) { return i.id == key; });
        rows->show(items);
    };
    QWidget *first = window->rowOf("5");
    const QPoint at = first->geometry().center();
    send(first, QEvent::MouseButtonPress);
    // childAt on the content widget finds what now lies under the removed row's centre.
    QWidget *under = window->widget()->childAt(at);
    ASSERT_NE(under, nullptr);
    ASSERT_EQ(under, window->rowOf("6")) << "the next row now sits where the first was";
    send(under, QEvent::MouseButtonDblClick);
    // The asserts expect the double-click event that lands on a different row to be dropped.
    EXPECT_EQ(presses.value("5"), 1);
    EXPECT_EQ(presses.value("6"), 0) << "the second press of the double click reached another card";
    // A later, separate click on it works.
    send(under, QEvent::MouseButtonPress);
    EXPECT_EQ(presses.value("6"), 1);
}

namespace {
// A row with two controls, as a card with its buttons.
QWidget *twoButtonRow(const Item &item) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    for (const char *name : {"abrir", "conversar"}) {
        auto *button = new QPushButton(item.text + ' ' + name, row);
        // Object names of the form id/name let the focus checks compare by name; StrongFocus lets
        // each button take tab and click focus.
        button->setObjectName(item.id + '/' + name);
        button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(button);
    }
    return row;
}
} // namespace

TEST(RowWindowKeyboard, TheFocusAndADialogsWayBackFollowARowBuiltAgainOrTheRowInItsPlace) {
    // The states focus passes through before the list is shown again: no disturbance, an overlay
    // layer left open, a layer closed while the reading page is current, or the user focusing the
    // field meanwhile.
    enum class Through { nothing, aLayer, aLayerClosedWhileTheListReads, theUserMovingOn };
    const struct {
        const char *name;
        Through through;
        QList<Item> after;
        QString expected;  // the control focused at the end
    } cases[] = {
        {"built again while focused", Through::nothing, {{"0", "a"}, {"1", "b changed"}, {"2", "c"}}, "1/conversar"},
        {"built again under the layer it opened", Through::aLayer, {{"0", "a"}, {"1", "b changed"}, {"2", "c"}}, "1/conversar"},
        {"its record gone, the row in its place", Through::nothing, {{"0", "a"}, {"2", "c"}}, "2/conversar"},
        {"its layer closed while the list reads again", Through::aLayerClosedWhileTheListReads,
         {{"0", "a"}, {"1", "b changed"}, {"2", "c"}}, "1/conversar"},
        {"the user moved on before the list came back", Through::theUserMovingOn,
         {{"0", "a"}, {"1", "b changed"}, {"2", "c"}}, "field"},
    };
    // Each case builds its own page, with a line edit and a stack holding an empty reading page
    // and the list, so switching the stack hides the list.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        page.resize(600, 500);
        auto *field = new QLineEdit(&page);
        field->setObjectName("field");
        auto *stack = new QStackedWidget(&page);
        stack->setGeometry(0, 40, 600, 460);
        auto *reading = new QWidget(stack);
        stack->addWidget(reading);
        auto *list = new design::RowWindow(50, 10, stack);
        stack->addWidget(list);
        stack->setCurrentWidget(list);
        design::WindowedRows<Item> rows(list, [](const Item &i) { return i.id; }, [](const Item &a, const Item &b) { return a == b; },
                                        twoButtonRow);
        page.show();
        page.activateWindow();
        // Focus only sticks once the window is active, so the test waits for activation before
        // focusing a button.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        auto *host = design::OverlayHost::install(&page);
        rows.show({{"0", "a"}, {"1", "b"}, {"2", "c"}});
        // Row 1's second button takes tab focus before anything else happens.
        page.findChild<QPushButton *>("1/conversar")->setFocus(Qt::TabFocusReason);

        design::LayerHandle layer;
        if (c.through != Through::nothing) layer = host->open(new QLineEdit);
        if (c.through == Through::aLayerClosedWhileTheListReads || c.through == Through::theUserMovingOn) {
            stack->setCurrentWidget(reading);
            // The layer closes while the reading page is current, so focus has to be settled again
            // once the list comes back.
            layer.close();
            // A mouse-reason focus on the field stands for the user moving on, and the expected
            // focus then stays on the field.
            if (c.through == Through::theUserMovingOn) field->setFocus(Qt::MouseFocusReason);
            stack->setCurrentWidget(list);
        }
        // The new items either rebuild row 1 with changed text or drop it, so the expected focus
        // is 1/conversar on the rebuilt row or 2/conversar on the row taking its place.
        rows.show(c.after);
        // close runs in every case, including cases whose handle was never opened or was already
        // closed.
        layer.close();
        // waitUntil polls because focus may settle through queued events; on failure, the message
        // names the widget that has focus instead.
        EXPECT_TRUE(testing_support::waitUntil([&] {
            return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == c.expected;
        })) << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    }
}
