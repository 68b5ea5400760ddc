/*
 * Tests the overlay host, which stacks layers over a window, and the widgets shown through it. It
 * covers layer handles, closing by Esc or by a tap on the barrier, and how focus stays inside the
 * top layer and walks a Tab order that follows the screen. It checks where the first focus lands
 * and where focus returns when a layer closes or a busy button comes back. It also tests placement
 * kept inside the window, the loading dialog and toasts. Each test opens content through the host
 * and drives it with simulated keys and clicks, using waitUntil wherever the host changes focus
 * only after later events.
 */
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/text_fields/password_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/post_code_text_field_desktop.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "design_system/widgets/mobile/text_fields/limited_text_field_mobile.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "support/task_runner.h"
#include "support/widget_snapshot.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace design;

namespace {

// The window is shown and activated before the host is installed, and focusWidget is checked
// against it; the page field is a control on the page beneath every layer.
struct OverlayWindow {
    QWidget widget;
    QLineEdit *pageField = new QLineEdit(&widget);
    OverlayHost *host;
    OverlayWindow(QSize size = {1000, 800}) {
        widget.resize(size);
        widget.show();
        widget.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
        host = OverlayHost::install(&widget);
    }
};

// Returns an unparented 300 by 120 widget with two fields, ready to be passed to open.
QWidget *form() {
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->addWidget(new QLineEdit(w));
    layout->addWidget(new QLineEdit(w));
    w->setFixedSize(300, 120);
    return w;
}

// Each tap is a left click at the widget's centre.
void tap(QWidget *w, int times) {
    for (int i = 0; i < times; ++i) QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

TEST(OverlayHost, InstallIsOncePerWindow) {
    OverlayWindow win;
    // A second install returns the existing host, and of finds that host from any widget in the
    // window.
    EXPECT_EQ(OverlayHost::install(&win.widget), win.host);
    EXPECT_EQ(OverlayHost::of(win.pageField), win.host);
}

TEST(OverlayHost, HandleClosesOnlyItsOwnLayer) {
    OverlayWindow win;
    // Each handle refers to its own layer, whatever its position in the stack.
    LayerHandle below = win.host->open(form());
    LayerHandle above = win.host->open(form());
    below.close();
    EXPECT_FALSE(below.isOpen());
    EXPECT_TRUE(above.isOpen());
    below.close();  // already closed: nothing happens
    EXPECT_TRUE(above.isOpen());
    EXPECT_EQ(win.host->layerCount(), 1);
    above.close();
    EXPECT_EQ(win.host->layerCount(), 0);
}

TEST(OverlayHost, EscAndBarrierCloseOnlyDismissibleLayers) {
    OverlayWindow win;
    bool closed = false;
    LayerHandle fixed = win.host->open(form());
    // Esc goes to whatever has focus, which is inside the layer; a layer opened with default
    // options ignores it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(fixed.isOpen());

    // onClosed runs when the barrier closes a dismissible layer.
    LayerHandle dismissible = win.host->open(form(), {.dismissible = true, .onClosed = [&] { closed = true; }});
    QWidget *layer = dismissible.content()->parentWidget();
    QTest::mouseClick(layer, Qt::LeftButton, {}, dismissible.content()->geometry().center());  // inside: stays
    EXPECT_TRUE(dismissible.isOpen());
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));  // outside
    EXPECT_FALSE(dismissible.isOpen());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(fixed.isOpen());

    LayerHandle byKey = win.host->open(form(), {.dismissible = true});
    // Esc closes only the top dismissible layer, and the fixed one beneath stays.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(byKey.isOpen());
    EXPECT_TRUE(fixed.isOpen());
}

// A form that a tap outside must not close still leaves on Esc, through
// its own "Cancelar" and only that: a typed field keeps Esc from nothing, and
// a disabled button (a save running) is not pressed.
TEST(OverlayHost, EscPressesTheButtonALayerNamesAndTheBarrierStillDoesNot) {
    OverlayWindow win;
    int cancelled = 0;
    auto *content = form();
    auto *cancel = new StandardButton({.label = QStringLiteral("Cancelar"), .onPressed = [&] { ++cancelled; }}, content);
    content->layout()->addWidget(cancel);
    // pressOnEscape makes Esc press this button; without dismissible, the barrier does nothing.
    LayerHandle layer = win.host->open(content, {.onEscape = pressOnEscape(cancel)});
    QWidget *barrier = content->parentWidget();
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(layer.isOpen());
    EXPECT_EQ(cancelled, 0);

    // Text typed in the focused field first does not stop the following Esc from reaching the
    // button.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    // With the button disabled, Esc presses nothing, and since this button's handler only counts,
    // nothing closes the layer.
    cancel->setEnabled(false);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(layer.isOpen()) << "the layer is the button's to close";
}

// On some platforms a layer that hides with the focus hands it to a control
// outside the layer beneath before the focus goes back to the opener; the
// opener keeps it, the layer beneath does not take it back to its first field.
TEST(OverlayHost, TheOpenerKeepsTheFocusWhenTheClosingLayerHandsItOutFirst) {
    OverlayWindow win;
    QWidget *below = form();
    LayerHandle belowLayer = win.host->open(below);
    // The last field of the lower form is the control that opens the picker layer.
    auto *opener = below->findChildren<QLineEdit *>().last();
    opener->setFocus(Qt::TabFocusReason);

    // On hide, this widget moves focus to the page field, acting out a closing layer that hands
    // focus out early.
    struct HandsOut : QWidget {
        QWidget *elsewhere = nullptr;
        void hideEvent(QHideEvent *) override { elsewhere->setFocus(Qt::OtherFocusReason); }
    };
    auto *picker = new HandsOut;
    picker->elsewhere = win.pageField;
    picker->setFixedSize(200, 100);
    auto *inside = new QLineEdit(picker);
    LayerHandle pickerLayer = win.host->open(picker);
    EXPECT_EQ(QApplication::focusWidget(), inside);
    pickerLayer.close();
    // Events are processed a few times so any deferred focus change has run before the check.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), opener);
    EXPECT_TRUE(belowLayer.isOpen());
}

TEST(OverlayHost, FocusStaysInsideTheTopLayer) {
    OverlayWindow win;
    win.widget.activateWindow();
    win.pageField->setFocus();
    LayerHandle handle = win.host->open(form());
    QWidget *content = handle.content();
    ASSERT_TRUE(content->isAncestorOf(QApplication::focusWidget()));

    // Focus pulled to the page beneath is brought back by the host, possibly only after events
    // have run, hence the wait.
    win.pageField->setFocus();  // something tries to pull focus to the page beneath
    EXPECT_TRUE(testing_support::waitUntil([&] { return content->isAncestorOf(QApplication::focusWidget()); }));

    // Tab wraps around inside the layer.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(content->isAncestorOf(QApplication::focusWidget())) << i;
    }
    handle.close();
    // Closing the layer returns focus to the page field that had it before the layer opened.
    EXPECT_EQ(QApplication::focusWidget(), win.pageField);
}

// Fields of the family are a container whose focus proxy is the editor; the
// layer's Tab chain must hold each editor once, so Shift+Tab does not bounce
// back into the field the user left.
TEST(OverlayHost, TabAndShiftTabWalkEveryFieldOnceAndTypingLandsWhereFocusIs) {
    OverlayWindow win;
    TextController name, password, postCode, problem;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    QList<ValidatedTextField *> fields = {
        new TextTextFieldWeb({.hint = "Apelido", .controller = &name}),
        new PasswordTextFieldWeb({.hint = "Senha", .controller = &password}),
        new PostCodeTextFieldDesktop({.controller = &postCode, .showSearch = true}),
        new LimitedTextFieldMobile({.controller = &problem}),
    };
    for (ValidatedTextField *field : fields) layout->addWidget(field);
    auto *cancel = new QPushButton("Cancelar", content);
    auto *ok = new QPushButton("OK", content);
    layout->addWidget(cancel);
    layout->addWidget(ok);
    LayerHandle handle = win.host->open(content);

    QList<QWidget *> forward;
    // Tab is pressed until a widget repeats, at most 12 times, which collects one full lap of the
    // chain in order.
    for (int i = 0; i < 12; ++i) {
        QWidget *now = QApplication::focusWidget();
        ASSERT_TRUE(content->isAncestorOf(now)) << i;
        if (forward.contains(now)) break;
        forward.append(now);
        QTest::keyClick(now, Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), forward.first()) << "Tab wraps inside the layer";
    for (ValidatedTextField *field : fields) EXPECT_TRUE(forward.contains(field->editor()));
    EXPECT_TRUE(forward.contains(cancel));
    EXPECT_TRUE(forward.contains(ok));
    // The chain's stops are the editors themselves, never containers that forward focus through a
    // proxy.
    for (QWidget *w : forward) EXPECT_TRUE(w->focusProxy() == nullptr) << w->metaObject()->className();

    // Backwards: the reverse order, and a key typed after each Shift+Tab goes into that field.
    for (int i = int(forward.size()) - 1; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), forward[i]) << i;
    }
    for (ValidatedTextField *field : fields) {
        // Shift+Tab is pressed until this field's editor has focus, at most 12 times.
        for (int k = 0; k < 12 && QApplication::focusWidget() != field->editor(); ++k)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(field->editor(), '7');
        EXPECT_TRUE(field->text().contains('7')) << field->metaObject()->className();
    }
    // The name controller holding exactly "7" shows the key typed into each editor reached only
    // that field.
    EXPECT_EQ(name.text(), "7");
    handle.close();
}

TEST(OverlayHost, LayersFollowTheWindowSize) {
    OverlayWindow win({1000, 800});
    // relative(0.7, 0.7) in 1000 by 800 gives 700 by 560, centred at (1000 − 700) / 2 = 150 and
    // (800 − 560) / 2 = 120; at 1200 by 1000 it gives 840 by 700 at 180, 150.
    LayerHandle handle = win.host->open(new QLabel(QStringLiteral("x")), {.placement = placement::relative(0.7, 0.7)});
    EXPECT_EQ(handle.content()->geometry(), QRect(150, 120, 700, 560));
    win.widget.resize(1200, 1000);
    EXPECT_EQ(handle.content()->geometry(), QRect(180, 150, 840, 700));
}

TEST(OverlayHost, ALayerLargerThanTheWindowShrinksInsideIt) {
    const QSize window(1015, 700);
    struct Case { QRect placed; QRect kept; };
    // In the 1015 by 700 window a side that is too long shrinks to the window less 16 on each side
    // (700 − 32 = 668, 1015 − 32 = 983); a side that fits but hangs off is only moved back, as in
    // 1015 − 300 = 715 and 700 − 200 = 500.
    const Case cases[] = {
        {QRect(7, -50, 1000, 800), QRect(7, 16, 1000, 668)},      // too tall: shrinks, a margin from each edge
        {QRect(-100, 100, 1215, 400), QRect(16, 100, 983, 400)},  // too wide
        {QRect(900, 650, 300, 200), QRect(715, 500, 300, 200)},   // fits but hangs off: moved inside
        {QRect(0, 0, 1015, 700), QRect(0, 0, 1015, 700)},         // a full-window panel stays as it is
        {QRect(200, 100, 400, 300), QRect(200, 100, 400, 300)},
    };
    for (const Case &c : cases) EXPECT_EQ(placement::keptInside(c.placed, window), c.kept) << c.placed.x() << "," << c.placed.y();

    // A dialog centred or fixed never touches the window's edges: at 150 %
    // on a 1920x1080 screen (1280x720) the tall one keeps the margin too.
    OverlayWindow win({1015, 700});
    LayerHandle handle = win.host->open(new QLabel(QStringLiteral("x")), {.placement = placement::fixed({1000, 800})});
    // Unlike keptInside, a fixed layer keeps the 16-pixel margin on both axes: the 1000 width is
    // cut to 983 because 1000 + 32 exceeds 1015.
    EXPECT_EQ(handle.content()->geometry(), QRect(16, 16, 983, 668));
    handle.close();
    win.widget.resize(1280, 720);
    auto *tall = new QLabel(QStringLiteral("x"));
    tall->setMinimumSize(10, 10);
    tall->resize(600, 720);
    // This placement centres a 600 by 720 box whatever the content's size; at 1280 by 720 it gets
    // x = (1280 − 600) / 2 = 340 and height 720 − 32 = 688 at y 16.
    handle = win.host->open(tall, {.placement = [](const QSize &window, const QSize &) {
                                       return placement::centred()(window, QSize(600, 720));
                                   }});
    EXPECT_EQ(handle.content()->geometry(), QRect(340, 16, 600, 688));
}

// readingOrder returns the indices of the rectangles in the order they are read; controls whose
// spans overlap vertically, like the taller drop-down at y −5, count as one row ordered by x.
TEST(FocusOrder, ReadingOrderGoesByRowsThenLeftToRight) {
    struct Case {
        const char *what;
        QList<QRect> rects;
        QList<int> order;
    };
    const Case cases[] = {
        {"a column", {QRect(0, 120, 100, 50), QRect(0, 0, 100, 50), QRect(0, 60, 100, 50)}, {1, 2, 0}},
        {"a row of a field, a taller drop-down and a button",
         {QRect(300, 5, 80, 40), QRect(0, 0, 200, 50), QRect(210, -5, 80, 60)}, {1, 2, 0}},
        {"two rows of two", {QRect(210, 60, 200, 50), QRect(0, 60, 200, 50), QRect(210, 0, 200, 50), QRect(0, 0, 200, 50)},
         {3, 2, 1, 0}},
        {"a tall tile beside a stack", {QRect(220, 60, 200, 50), QRect(220, 0, 200, 50), QRect(0, 0, 200, 180)}, {2, 1, 0}},
        {"a heading over its column's body, beside a taller column",
         {QRect(480, 0, 500, 780), QRect(0, 200, 420, 500), QRect(350, 0, 70, 20)}, {2, 1, 0}},
        {"nothing", {}, {}},
    };
    // An empty list gives an empty order.
    for (const Case &c : cases) EXPECT_EQ(focus_order::readingOrder(c.rects), c.order) << c.what;
}

// The chain follows the screen whatever order the controls were made in;
// a scroll area's frame and a page slid out of its clip are no stops, and a
// stop scrolled out of sight is scrolled into view when Tab reaches it.
TEST(OverlayHost, TabFollowsTheScreenSkipsInvisibleStopsAndScrollsIntoView) {
    OverlayWindow win;
    auto *content = new QWidget;
    content->setFixedSize(500, 420);
    auto *grid = new QGridLayout(content);
    auto *bottomRight = new QLineEdit(content), *topLeft = new QLineEdit(content);
    auto *bottomLeft = new QLineEdit(content), *topRight = new QLineEdit(content);
    // The grid cells are filled in a scrambled order, so creation order differs from screen order.
    grid->addWidget(bottomRight, 1, 1);
    grid->addWidget(topLeft, 0, 0);
    grid->addWidget(bottomLeft, 1, 0);
    grid->addWidget(topRight, 0, 1);
    auto *scroll = new QScrollArea(content);
    // Six fields 40 high do not fit in a 120-high area, so some start out of view.
    scroll->setFixedHeight(120);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    QList<QLineEdit *> inBody;
    for (int i = 0; i < 6; ++i) {
        inBody << new QLineEdit(body);
        inBody.last()->setFixedHeight(40);
        column->addWidget(inBody.last());
    }
    scroll->setWidget(body);
    grid->addWidget(scroll, 2, 0, 1, 2);
    // A page beside the shown one, out of its clip: what is on it is unreachable.
    auto *clip = new QWidget(content);
    grid->addWidget(clip, 3, 0, 1, 2);
    clip->setFixedHeight(60);
    auto *hiddenPage = new QWidget(clip);
    auto *offPage = new QPushButton(QStringLiteral("Conversar"), hiddenPage);
    auto *ok = new QPushButton(QStringLiteral("OK"), content);
    grid->addWidget(ok, 4, 1);
    LayerHandle handle = win.host->open(content);
    // The page is moved to x 600 after the host has opened the layer, which is past the clip's
    // width.
    hiddenPage->setGeometry(600, 0, 500, 60);
    QCoreApplication::processEvents();

    // Expected stops: the four grid fields row by row, the six body fields, OK, then back to the
    // first.
    QList<QWidget *> expected{topLeft, topRight, bottomLeft, bottomRight};
    for (QLineEdit *e : inBody) expected << e;
    expected << ok << topLeft;
    ASSERT_EQ(QApplication::focusWidget(), topLeft);
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), expected[i]) << "step " << i;
        QWidget *now = expected[i];
        if (body->isAncestorOf(now)) {
            // Maps the field's origin into viewport coordinates; containing the whole field there
            // means it is fully visible.
            const QRect inViewport(now->mapTo(scroll->viewport(), QPoint(0, 0)), now->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << "step " << i << " is scrolled into view";
        }
    }
    EXPECT_FALSE(offPage->hasFocus());
    // Neither the off-page button nor the scroll area itself ever became a stop.
    EXPECT_FALSE(scroll->hasFocus());
    // Backwards from the top wraps to the last stop, and the body scrolls back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), inBody.last());
    handle.close();
}

TEST(OverlayHost, TheFirstFocusIsTheFirstFieldElseTheFirstTextButtonAndWaitsForLateContent) {
    OverlayWindow win;
    auto *withField = new QWidget;
    auto *row = new QVBoxLayout(withField);
    // An icon button placed before the field is passed over for the field.
    auto *close = new SimpleIconButton({.height = 30, .width = 30, .tooltip = QStringLiteral("Fechar")}, withField);
    auto *field = new QLineEdit(withField);
    row->addWidget(close);
    row->addWidget(field);
    LayerHandle first = win.host->open(withField);
    EXPECT_EQ(QApplication::focusWidget(), field);
    first.close();

    auto *withButtons = new QWidget;
    auto *buttons = new QVBoxLayout(withButtons);
    auto *back = new SimpleIconButton({.height = 30, .width = 30, .tooltip = QStringLiteral("Voltar")}, withButtons);
    // With no field, the first button with a text label takes focus, not the icon button before
    // it.
    auto *copy = new StandardButton({.label = QStringLiteral("Copiar código"), .height = 40, .width = 160}, withButtons);
    buttons->addWidget(back);
    buttons->addWidget(copy);
    LayerHandle second = win.host->open(withButtons);
    EXPECT_EQ(QApplication::focusWidget(), copy);
    second.close();

    // A dialog that reads its data first: the field that comes later gets the focus.
    auto *late = new QWidget;
    auto *lateLayout = new QVBoxLayout(late);
    lateLayout->addWidget(new QLabel(QStringLiteral("Carregando..."), late));
    // The layer opens holding only a label, so nothing in it can take focus yet.
    LayerHandle third = win.host->open(late);
    auto *arrived = new QLineEdit(late);
    lateLayout->addWidget(arrived);
    // The field is added after open; the host later moves the first focus to it.
    arrived->show();
    EXPECT_TRUE(testing_support::waitUntil([&] { return QApplication::focusWidget() == arrived; }));
    third.close();
}

TEST(OverlayHost, TheFirstFocusMovesToAFieldShownAboveItLaterUntilTheUserActs) {
    // A form whose drop-down is filled by a read that ends after it opened.
    enum class Before { nothing, aKey, aClick };
    const struct {
        const char *name;
        Before before;
        bool moves;
    } cases[] = {{"untouched", Before::nothing, true}, {"a key typed first", Before::aKey, false},
                 {"a click in the field first", Before::aClick, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OverlayWindow win;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *choice = new QComboBox(content);
        // The drop-down is hidden when the layer opens, so the post code field below it gets the
        // first focus.
        choice->hide();
        column->addWidget(choice);
        auto *postCode = new QLineEdit(content);
        column->addWidget(postCode);
        content->setFixedSize(300, 160);
        LayerHandle layer = win.host->open(content);
        ASSERT_EQ(QApplication::focusWidget(), postCode);
        if (c.before == Before::aKey) QTest::keyClick(postCode, Qt::Key_8);
        if (c.before == Before::aClick) QTest::mouseClick(postCode, Qt::LeftButton);
        // Showing the drop-down puts a field above the focused one; focus moves up only if the
        // user has neither typed nor clicked.
        choice->show();
        QWidget *expected = c.moves ? static_cast<QWidget *>(choice) : postCode;
        EXPECT_TRUE(testing_support::waitUntil([&] { return QApplication::focusWidget() == expected; }));
        // Once there, it stays: later content does not move it again.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), expected);
        layer.close();
    }
}

TEST(OverlayHost, ClosingAStackedLayerGivesTheFocusBackToTheControlThatOpenedIt) {
    OverlayWindow win;
    win.pageField->setFocus();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *name = new QLineEdit(content);
    auto *opener = new StandardButton({.label = QStringLiteral("Selecionar"), .height = 40, .width = 160}, content);
    layout->addWidget(name);
    layout->addWidget(opener);
    LayerHandle lower = win.host->open(content);
    // Tab moves focus from the name field to the opener button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), opener);
    LayerHandle upper = win.host->open(form());
    ASSERT_TRUE(upper.content()->isAncestorOf(QApplication::focusWidget()));
    upper.close();
    // Closing the upper layer returns focus to the opener, the control focused when that layer
    // opened.
    EXPECT_EQ(QApplication::focusWidget(), opener) << "not the first stop of the dialog beneath";
    lower.close();
    // Closing the lower layer returns focus to the page field, the control focused when that layer
    // opened.
    EXPECT_EQ(QApplication::focusWidget(), win.pageField);
}

// A button that is disabled, or shows a spinner in its place, while its work
// runs, and opens a message meanwhile: Qt moves the focus to some other
// control at once; the way back is still the button.
TEST(OverlayHost, TheFocusGoesBackToABusyButtonOnceItIsBackNotWhereQtMovedIt) {
    enum class Busy { disabled, spinner };
    enum class Back { beforeTheMessageCloses, afterIt, never };
    enum class Meanwhile { nothing, aTab, aKeyTyped };
    const struct {
        const char *name;
        Busy busy;
        bool message;
        Back back;
        Meanwhile meanwhile;
        bool returns;  // else the focus stays where it was after the message
    } cases[] = {
        {"disabled, enabled under the message", Busy::disabled, true, Back::beforeTheMessageCloses, Meanwhile::nothing, true},
        {"disabled, enabled after the message", Busy::disabled, true, Back::afterIt, Meanwhile::nothing, true},
        {"disabled, the user tabs on meanwhile", Busy::disabled, true, Back::afterIt, Meanwhile::aTab, false},
        {"disabled, the user types meanwhile", Busy::disabled, true, Back::afterIt, Meanwhile::aKeyTyped, false},
        {"disabled, never back", Busy::disabled, true, Back::never, Meanwhile::nothing, false},
        {"disabled without a message: the form's own focus stands", Busy::disabled, false, Back::afterIt, Meanwhile::nothing, false},
        {"a spinner, the button back under the message", Busy::spinner, true, Back::beforeTheMessageCloses, Meanwhile::nothing, true},
        {"a spinner, the button back after the message", Busy::spinner, true, Back::afterIt, Meanwhile::nothing, true},
        {"a spinner, the user types meanwhile", Busy::spinner, true, Back::afterIt, Meanwhile::aKeyTyped, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OverlayWindow win;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *name = new QLineEdit(content);
        auto *slot = new QWidget(content);
        auto *slotLayout = new QHBoxLayout(slot);
        // The button sits alone in its slot so a spinner can take its place on screen.
        auto *button = new StandardButton({.label = QStringLiteral("Enviar dados"), .height = 40, .width = 160}, slot);
        slotLayout->addWidget(button);
        auto *below = new QLineEdit(content);
        column->addWidget(name);
        column->addWidget(slot);
        column->addWidget(below);
        content->setFixedSize(300, 200);
        LayerHandle dialog = win.host->open(content);
        ASSERT_EQ(QApplication::focusWidget(), name);
        QTest::keyClick(name, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), button);

        // The work starts.
        QPointer<QWidget> back = button;
        QPointer<QWidget> spinner;
        if (c.busy == Busy::disabled) {
            button->setEnabled(false);
        } else {
            spinner = new QLabel(QStringLiteral("..."), slot);
            slotLayout->addWidget(spinner);
            spinner->show();
            // handOver records that the spinner stands in for the button, and must run before the
            // button is deleted.
            OverlayHost::handOver(button, spinner);
            delete button;
        }
        // Qt has moved focus to the field below the button, not to the dialog's first field.
        EXPECT_EQ(QApplication::focusWidget(), below) << "the control next to it on screen, not the dialog's first";

        // Ending the work either re-enables the button or swaps the spinner for a new button
        // through another handOver; back then points at the new button.
        const auto workEnds = [&] {
            if (c.busy == Busy::disabled) {
                button->setEnabled(true);
                return;
            }
            auto *again = new StandardButton({.label = QStringLiteral("Enviar dados"), .height = 40, .width = 160}, slot);
            slotLayout->addWidget(again);
            again->show();
            OverlayHost::handOver(spinner, again);
            delete spinner;
            back = again;
        };
        LayerHandle message;
        if (c.message) {
            message = win.host->open(form());
            ASSERT_TRUE(message.content()->isAncestorOf(QApplication::focusWidget()));
        }
        if (c.back == Back::beforeTheMessageCloses) workEnds();
        if (c.message) message.close();
        if (c.back == Back::afterIt) {
            EXPECT_EQ(QApplication::focusWidget(), below) << "held next to the busy button";
        }
        // A Tab or a typed key while waiting counts as a user action and cancels the pending
        // return.
        if (c.meanwhile == Meanwhile::aTab) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (c.meanwhile == Meanwhile::aKeyTyped) QTest::keyClick(QApplication::focusWidget(), Qt::Key_8);
        // Captured before the work ends, to check that focus does not move afterwards.
        QWidget *stayed = QApplication::focusWidget();
        if (c.back == Back::afterIt) workEnds();
        if (c.returns) {
            // back is checked for null because the spinner case deletes widgets along the way.
            EXPECT_TRUE(testing_support::waitUntil([&] { return back && QApplication::focusWidget() == back; }))
                << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        } else {
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            EXPECT_EQ(QApplication::focusWidget(), stayed);
        }
        dialog.close();
    }
}

TEST(LoadingDialog, GeometryInA1000By800Window) {
    OverlayWindow win({1000, 800});
    LayerHandle titled = showLoadingDialog(&win.widget, QStringLiteral("Salvando..."));
    // Both dialogs are centred: (1000 − 100) / 2 = 450 and (800 − 96) / 2 = 352; untitled, (1000 −
    // 60) / 2 = 470 and (800 − 64) / 2 = 368.
    EXPECT_EQ(titled.content()->geometry(), QRect(450, 352, 100, 96));
    EXPECT_TRUE(titled.content()->findChild<QLabel *>(QStringLiteral("loadingTitle")));
    testing_support::saveSnapshot(&win.widget, QStringLiteral("loading_dialog_titled"));
    titled.close();

    LayerHandle alone = showLoadingDialog(&win.widget);
    EXPECT_EQ(alone.content()->geometry(), QRect(470, 368, 60, 64));
    EXPECT_FALSE(alone.content()->findChild<QLabel *>(QStringLiteral("loadingTitle")));
}

TEST(LoadingDialog, ElevenTapsEscapeAndTheCallersCloseSparesTheFormBeneath) {
    OverlayWindow win;
    LayerHandle formLayer = win.host->open(form());
    LayerHandle loading = showLoadingDialog(&win.widget, QStringLiteral("Salvando..."));
    // Ten taps leave the dialog open and the eleventh closes it, each counted on the dialog's
    // content.
    tap(loading.content(), 10);
    EXPECT_TRUE(loading.isOpen());
    tap(loading.content(), 1);
    EXPECT_FALSE(loading.isOpen());
    EXPECT_TRUE(formLayer.isOpen());

    // The step ends later and its caller closes its dialog: the form stays.
    loading.close();
    EXPECT_TRUE(formLayer.isOpen());
    EXPECT_EQ(win.host->layerCount(), 1);

    // A new dialog counts from zero.
    LayerHandle again = showLoadingDialog(&win.widget);
    tap(again.content(), 10);
    EXPECT_TRUE(again.isOpen());
    tap(again.content(), 1);
    EXPECT_FALSE(again.isOpen());
    EXPECT_TRUE(formLayer.isOpen());
}

TEST(Toasts, ANewToastReplacesTheVisibleOneAndGetsAFullStay) {
    OverlayWindow win;
    // CustomToast shows its toasts through the window's host, which reports the visible one as
    // currentToast.
    CustomToast toast(&win.widget);
    toast.errorToast(QStringLiteral("Erro ao salvar frete!"));
    QPointer<ToastWidget> first = win.host->currentToast();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), QStringLiteral("Erro ao salvar frete!"));

    toast.warningToast(QStringLiteral("Preencha o CEP"));
    ToastWidget *second = win.host->currentToast();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first.data());
    // The first toast is either deleted, so the QPointer is null, or hidden at once.
    EXPECT_TRUE(!first || first->isHidden());  // gone at once, not faded
    EXPECT_EQ(second->text(), QStringLiteral("Preencha o CEP"));
    EXPECT_EQ(second->style().fill, QColor::fromRgba(0xFFFFB23F));
    EXPECT_TRUE(second->lifetime().isActive());
    // The replacing toast starts its own 3500-millisecond timer.
    EXPECT_EQ(second->lifetime().interval(), 3500);
    // Clicks pass through the toast to the controls beneath it.
    EXPECT_TRUE(second->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(Toasts, ToastLeavesAfterItsStayAndSitsAboveLayers) {
    OverlayWindow win;
    // Short toast timings let the toast leave within the test's wait.
    win.host->setToastTiming(30, 10);
    CustomToast(&win.widget).standardToast();
    ToastWidget *toast = win.host->currentToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text(), QStringLiteral("Copiado para a área de transferência!"));
    win.host->open(form());
    // Being the window's last child means the toast is raised above the layer opened after it.
    EXPECT_EQ(win.widget.children().last(), toast);  // raised above the new layer
    EXPECT_TRUE(testing_support::waitUntil([&] { return win.host->currentToast() == nullptr; }));
}
