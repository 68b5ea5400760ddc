/*
 * Drives the desktop and mobile design-system controls as a user would, with synthetic clicks,
 * keys and wheel events. It checks what each control reports to its callbacks, what it shows and
 * what it paints. Switches and dropdowns only ask their caller for a new value and display the
 * value they were given. Taps and presses run the caller's action, including coroutine actions
 * awaited through QCoro, and focus rings appear only for keyboard focus. Painted results are
 * checked by grabbing widgets to images and sampling pixels, so the sizes and coordinates follow
 * the controls' own layout.
 */
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/add_image_button_web.h"
#include "design_system/widgets/desktop/buttons/generic_switch_button_web.h"
#include "design_system/widgets/desktop/buttons/icon_dropdown_button_web.h"
#include "design_system/widgets/desktop/buttons/icon_filled_button.h"
#include "design_system/widgets/desktop/buttons/outlined_icon_button.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/buttons/title_switch_button_web.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/mobile/buttons/icon_dropdown_button_mobile.h"
#include "design_system/widgets/shared/choice_box.h"
#include "design_system/widgets/shared/delayed_tool_tip.h"

#include "support/gate.h"
#include "support/widget_snapshot.h"
#include "support/image_bytes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCoroSignal>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace design;

namespace {

// Builds a vertical wheel event of one notch (±120) at the widget's centre and delivers it
// synchronously, so any reaction has happened by the time this returns.
void wheelOver(QWidget *w, int delta) {
    const QPointF at = QRectF(w->rect()).center();
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// A 40 × 40 PNG of one colour; the tile test looks for this exact colour in its screenshot.
QByteArray redPng() { return testing_support::filledPng(QSize(40, 40), QColor(220, 20, 20)); }

} // namespace

TEST(Switches, ACallerThatIgnoresOnChangedLeavesTheSwitchWhereItWas) {
    QList<bool> asked;
    // The switch starts off and only records what it is asked; nothing in the callback calls
    // setValue.
    GenericSwitchButtonWeb toggle(false, [&](bool v) { asked << v; });
    toggle.show();
    EXPECT_EQ(toggle.size(), QSize(40, 40));
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_EQ(asked, (QList<bool>{true, true}));  // each click asks for the opposite of what is shown
    // Still off after two clicks: the switch does not flip itself.
    EXPECT_FALSE(toggle.value());
    toggle.setValue(true);  // the caller rebuilds with the new value
    QTest::mouseClick(&toggle, Qt::LeftButton);
    // With on shown, a click asks for off.
    EXPECT_EQ(asked.last(), false);
    EXPECT_TRUE(toggle.value());

    QList<bool> titledAsked;
    TitleSwitchButtonWeb titled(QStringLiteral("Carga com seguro"), true, [&](bool v) { titledAsked << v; });
    titled.show();
    EXPECT_EQ(titled.size(), QSize(350, 60));
    // Clicking the inner switch of the titled variant asks for the opposite of its initial true,
    // and its value also stays put.
    QTest::mouseClick(titled.switchButton(), Qt::LeftButton);
    EXPECT_EQ(titledAsked, QList<bool>{false});
    EXPECT_TRUE(titled.value());
}

TEST(Dropdowns, DesktopStartsAtItsHintAndReportsEachPickOnce) {
    QStringList received;
    IconDropdownButtonWeb dropdown({.height = 60, .width = 300,
                                    .items = {QStringLiteral("Batida"), QStringLiteral("Paletizada")},
                                    .hint = QStringLiteral("Tipo de carga"), .fontSize = 15,
                                    .onChanged = [&](const QString &v) { received << v; }});
    dropdown.show();
    // With no value, the box shows the hint while selectedValue stays empty rather than returning
    // the hint.
    EXPECT_EQ(dropdown.choiceBox()->displayText(), QStringLiteral("Tipo de carga"));
    EXPECT_EQ(dropdown.selectedValue(), QString());

    // One notch down, then one up: neither picks an item nor calls onChanged, so scrolling a page
    // over the control cannot change it.
    wheelOver(dropdown.choiceBox(), -120);
    wheelOver(dropdown.choiceBox(), 120);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(dropdown.choiceBox()->displayText(), QStringLiteral("Tipo de carga"));

    // Focus first, so the key press reaches the box.
    dropdown.choiceBox()->setFocus();
    QTest::keyClick(dropdown.choiceBox(), Qt::Key_Down);  // a keyboard pick of the first item
    EXPECT_EQ(received, QStringList{QStringLiteral("Batida")});
    EXPECT_EQ(dropdown.selectedValue(), QStringLiteral("Batida"));
    EXPECT_EQ(dropdown.choiceBox()->displayText(), QStringLiteral("Batida"));

    // After a pick the wheel still changes nothing, and no second report arrives.
    wheelOver(dropdown.choiceBox(), -120);
    EXPECT_EQ(dropdown.selectedValue(), QStringLiteral("Batida"));
    EXPECT_EQ(received.size(), 1);
}

TEST(Dropdowns, DesktopShowsTheValueInForceAndOnlyOneOfItsItems) {
    const QStringList items = {QStringLiteral("Batida"), QStringLiteral("Paletizada")};
    QStringList received;
    IconDropdownButtonWeb given({.items = items, .hint = QStringLiteral("Tipo de carga"),
                                 .value = QStringLiteral("Paletizada"),
                                 .onChanged = [&](const QString &v) { received << v; }});
    given.show();
    EXPECT_EQ(given.choiceBox()->displayText(), QStringLiteral("Paletizada"));
    EXPECT_EQ(given.selectedValue(), QStringLiteral("Paletizada"));
    EXPECT_EQ(given.choiceBox()->currentIndex(), 1) << "the open menu marks it";
    EXPECT_TRUE(received.isEmpty()) << "a value given is no pick";

    // "Granel" is not among the items, so the given value is dropped: the hint shows and
    // selectedValue stays empty.
    IconDropdownButtonWeb unknown({.items = items, .hint = QStringLiteral("Tipo de carga"),
                                   .value = QStringLiteral("Granel")});
    unknown.show();
    EXPECT_EQ(unknown.choiceBox()->displayText(), QStringLiteral("Tipo de carga"));
    EXPECT_EQ(unknown.selectedValue(), QString());
}

TEST(Dropdowns, MobileShowsItsInitialValueAndSendsNothingUntilAPick) {
    QStringList received;
    // Width 300 and an initial value; the items are built into the control, six of them.
    IconDropdownButtonMobile dropdown(300, QStringLiteral("Atraso"), [&](const QString &v) { received << v; });
    dropdown.show();
    EXPECT_EQ(dropdown.height(), 80);
    EXPECT_EQ(dropdown.choiceBox()->displayText(), QStringLiteral("Atraso"));
    EXPECT_EQ(dropdown.choiceBox()->count(), 6);
    // The wheel is ignored here too: the initial value stays selected and nothing is reported.
    wheelOver(dropdown.choiceBox(), -120);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(dropdown.selectedValue(), QStringLiteral("Atraso"));
    // Emitting activated(4) acts as a user's choice of row 4: the callback receives that row's
    // text, and the box now shows it.
    Q_EMIT dropdown.choiceBox()->activated(4);
    EXPECT_EQ(received, QStringList{QStringLiteral("Problemas técnicos")});
    EXPECT_EQ(dropdown.choiceBox()->displayText(), QStringLiteral("Problemas técnicos"));
}

TEST(ImageTile, ThreeStates) {
    AddImageButtonWeb tile({.height = 200, .width = 200, .label = QStringLiteral("Logo da empresa"), .fontSize = 14});
    tile.show();
    // A new tile with no bytes offers to add a photo.
    EXPECT_EQ(tile.state(), rules::ImageTileState::addPhoto);
    tile.setImageBytes(QByteArrayLiteral("not a picture"));
    // Bytes that do not decode give the broken state, not the empty one.
    EXPECT_EQ(tile.state(), rules::ImageTileState::broken);
    tile.setImageBytes(redPng());
    EXPECT_EQ(tile.state(), rules::ImageTileState::image);
    const QImage shot = tile.grab().toImage();
    // grab() returns device pixels, so the logical centre of the tile rectangle is scaled by the
    // device pixel ratio before sampling. The sampled colour must match the PNG's fill exactly.
    const QPoint centre = tile.tileRect().center() * shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor(centre), QColor(220, 20, 20));
}

TEST(ImageTile, TapAwaitsTheCallerOnlyOnTheTile) {
    int taps = 0;
    AddImageButtonWeb tile({.height = 200, .width = 200, .label = QStringLiteral("Logo"), .fontSize = 14,
                            .onTap = [&]() -> QCoro::Task<void> {
                                ++taps;
                                co_return;
                            }});
    tile.show();
    // (100, 2) lies near the top edge over the caption, outside the tile rectangle, so it is no
    // tap.
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(100, 2));  // on the caption
    EXPECT_EQ(taps, 0);
    // The coroutine body runs up to its co_return when the tile starts it, so taps is counted as
    // soon as the click returns.
    QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.tileRect().center());
    EXPECT_EQ(taps, 1);
}

TEST(Buttons, EveryPressRunsTheActionAgain) {
    int pressed = 0;
    StandardButton standard({.label = QStringLiteral("Salvar"), .height = 40, .width = 150,
                             .onPressed = [&] { ++pressed; }});
    standard.show();
    EXPECT_EQ(standard.size(), QSize(150, 40));
    QTest::mouseClick(&standard, Qt::LeftButton);
    QTest::mouseClick(&standard, Qt::LeftButton);
    // Two clicks give two calls: the button does not act only once.
    EXPECT_EQ(pressed, 2);

    // A tap while the previous onTap still waits starts it again.
    testing_support::Gate gate;
    int started = 0, finished = 0;
    IconFilledButton filled({.label = QStringLiteral("Novo frete"), .onTap = [&]() -> QCoro::Task<void> {
                                 ++started;
                                 // Suspends until the gate emits opened, so each run stays between
                                 // started and finished until then.
                                 co_await qCoro(&gate, &testing_support::Gate::opened);
                                 ++finished;
                             }});
    filled.show();
    QTest::mouseClick(&filled, Qt::LeftButton);
    // This click comes while the first run still waits; it starts another run instead of being
    // ignored.
    QTest::mouseClick(&filled, Qt::LeftButton);
    EXPECT_EQ(started, 2);
    EXPECT_EQ(finished, 0);
    gate.open();
    // Lets any queued resumption run before both runs are counted as finished.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 2);
}

TEST(Buttons, IconOnlyButtonCentresItsIcon) {
    IconFilledButton iconOnly({.label = QString(), .height = 50, .width = 50, .iconSize = 20});
    // With an empty label the icon sits at the exact centre of the 50 × 50 button, and no label
    // area is reserved.
    EXPECT_EQ(iconOnly.iconRect().center(), QRectF(iconOnly.rect()).center());
    EXPECT_TRUE(iconOnly.labelRect().isNull());
    IconFilledButton labelled({.label = QStringLiteral("Novo frete"), .height = 50, .width = 200, .iconSize = 20});
    // A 12 px gap between icon and label, within 0.01 because the rectangles are fractional.
    EXPECT_NEAR(labelled.labelRect().left() - labelled.iconRect().right(), 12, 0.01);
    EXPECT_EQ(labelled.cursor().shape(), Qt::PointingHandCursor);
}

TEST(Buttons, SimpleIconButtonToolTipWaits600ms) {
    SimpleIconButton button({.icon = glyphs::arrowBack, .tooltip = QStringLiteral("Voltar")});
    button.show();
    EXPECT_EQ(button.toolTipTimer()->delayMs(), 600);
    QEvent enter(QEvent::Enter);
    // Entering starts the wait and leaving cancels it before the tool tip shows; the events are
    // sent directly, so no real pointer is needed.
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.toolTipTimer()->isPending());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.toolTipTimer()->isPending());
}

// The ring shows while the keyboard put the focus on a button, in blue around a
// light button and in white inside a blue one; a click shows none.
TEST(Buttons, KeyboardFocusShowsARing) {
    QWidget window;
    // before holds the focus first, so each Tab moves to the next button in creation order: light,
    // then blue.
    auto *before = new StandardButton({.label = "Antes", .fillColor = Qt::white, .textColor = Qt::black}, &window);
    auto *light = new StandardButton({.label = "Cancelar", .fillColor = Qt::white,
                                      .textColor = palette::color(palette::primaryBlue)}, &window);
    auto *blue = new StandardButton({.label = "OK"}, &window);
    light->move(0, 50);
    blue->move(0, 100);
    window.resize(200, 160);
    window.show();
    // The window must be active for focus and key events to reach the buttons.
    QApplication::setActiveWindow(&window);
    before->setFocus(Qt::OtherFocusReason);

    const struct {
        StandardButton *button;
        QPoint onRing;
        QRgb ring;
    } cases[] = {{light, {1, 20}, palette::primaryBlue}, {blue, {3, 20}, palette::white}};
    for (const auto &c : cases) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), c.button);
        EXPECT_TRUE(c.button->showsFocusRing());
        // Only rgb() is compared, so the alpha in the grab does not matter; the ring value goes
        // into the failure message.
        EXPECT_EQ(c.button->grab().toImage().pixelColor(c.onRing).rgb(), QColor::fromRgba(c.ring).rgb()) << c.ring;
    }
    // A click moves the focus to light without a ring, and blue, which lost the focus, drops its
    // ring too.
    QTest::mouseClick(light, Qt::LeftButton, {}, light->rect().center());
    EXPECT_EQ(QApplication::focusWidget(), light);
    EXPECT_FALSE(light->showsFocusRing());
    EXPECT_FALSE(blue->showsFocusRing());
}

// The keyboard presses every kind of button and taps a card: Enter (either
// key) and Space; other keys do nothing.
TEST(Buttons, EnterAndSpacePressTheFocusedButtonAndTapACard) {
    QWidget window;
    int presses = 0;
    // Both actions bump the same total; the async one finishes without suspending.
    const auto count = [&] { ++presses; };
    const auto countAsync = [&]() -> QCoro::Task<void> {
        ++presses;
        co_return;
    };
    auto *card = new TappableCard(&window);
    card->setFixedSize(200, 60);
    QObject::connect(card, &TappableCard::tapped, &window, count);
    auto *tile = new AddImageButtonWeb({.label = "Logo da empresa", .onTap = countAsync}, &window);
    const QList<QWidget *> targets{
        tile,
        new StandardButton({.label = "Salvar", .onPressed = count}, &window),
        new IconFilledButton({.label = "Novo frete", .onTap = countAsync}, &window),
        new SimpleIconButton({.tooltip = "Fechar", .onTap = count}, &window),
        new OutlinedIconButton({.onTap = count}, &window),
        card,
    };
    window.resize(400, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    for (QWidget *target : targets) {
        // Failures name the class of the control being pressed.
        SCOPED_TRACE(target->metaObject()->className());
        presses = 0;
        target->setFocus(Qt::TabFocusReason);
        // Return, keypad Enter and Space each count once, so each target reaches three presses.
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(target, Qt::Key_Space);
        // Lets the coroutine actions of the tile and the filled button finish before the count is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(presses, 3);
        // A letter and Ctrl+Return must not press; the count stays at three.
        QTest::keyClick(target, Qt::Key_A);
        QTest::keyClick(target, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(presses, 3);
    }
    // The card shows the ring only when the keyboard gave it the focus.
    EXPECT_TRUE(card->showsFocusRing());
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    // Setting focus on a widget that already has it does nothing, so the focus is cleared first
    // and the next setFocus is a real change that carries the mouse reason.
    card->clearFocus();
    card->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(card->showsFocusRing());
    // So does a picture tile, drawn in the ring's blue.
    const QImage plain = tile->grab().toImage();
    tile->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(tile->showsFocusRing());
    // A focused tile must paint differently from the plain one.
    EXPECT_NE(tile->grab().toImage(), plain);
    tile->clearFocus();
    // The same clear-then-mouse step as for the card, so the mouse reason takes effect.
    tile->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(tile->showsFocusRing());
}

// An off switch shows on white by its darker track outline; with the focus it
// draws a blue ring whose halo fits inside the button, so no edge cuts it.
TEST(Switches, OffTrackIsOutlinedAndFocusRingFitsInside) {
    QWidget window;
    // An off switch with no callback, placed in a window so a panel lies behind it.
    auto *toggle = new GenericSwitchButtonWeb(false, {}, &window);
    window.resize(80, 60);
    window.show();
    QApplication::setActiveWindow(&window);
    const QImage idle = toggle->grab().toImage();
    const QColor trackEdge = idle.pixelColor(25, 13);  // the track's top edge, right of the knob
    // The edge must be more than 30 lightness units darker than the idle border grey, so the off
    // track stands out on white.
    EXPECT_LT(trackEdge.lightness(), QColor::fromRgba(palette::idleBorderGrey).lightness() - 30);

    toggle->setFocus(Qt::TabFocusReason);
    // Only what the switch itself draws, without the panel behind it.
    QImage focused(toggle->size(), QImage::Format_ARGB32_Premultiplied);
    focused.fill(Qt::transparent);
    // Rendering with DrawChildren alone, without DrawWindowBackground, leaves every pixel the
    // switch does not paint transparent.
    toggle->render(&focused, {}, {}, QWidget::DrawChildren);
    // The whole ring is drawn, left, top and bottom of the knob (centre 13,20):
    // nothing of it falls outside the button, where a panel would cut it.
    for (const QPoint onRing : {QPoint(1, 20), QPoint(13, 8), QPoint(13, 32)}) {
        // Each point lies 12 px from the knob centre (13, 20): left at x = 1, above at y = 8 and
        // below at y = 32. Each must be nearly opaque and clearly blue.
        const QColor ring = focused.pixelColor(onRing);
        EXPECT_GT(ring.alpha(), 200) << onRing.x() << "," << onRing.y();
        EXPECT_GT(ring.blue(), ring.red() + 60) << "a blue ring at " << onRing.x() << "," << onRing.y();
    }
    // (0, 5) lies about 20 px from the knob centre, beyond the ring, so a round halo leaves it
    // clear.
    EXPECT_EQ(qAlpha(focused.pixel(0, 5)), 0) << "a round halo, no square";
}

TEST(Dropdowns, OpenMenuListsItemsInOrder) {
    IconDropdownButtonWeb dropdown({.height = 60, .width = 300,
                                    .items = {QStringLiteral("Batida"), QStringLiteral("Paletizada"), QStringLiteral("Granel")},
                                    .hint = QStringLiteral("Tipo de carga")});
    dropdown.show();
    dropdown.choiceBox()->showPopup();
    // Opening the popup gives the control its focused look even though no key reached it.
    EXPECT_TRUE(dropdown.isFocusedLook());
    // The popup's view sits in its own top-level window; that window carries the rounded mask.
    QWidget *menu = dropdown.choiceBox()->view()->window();
    testing_support::saveSnapshot(menu, QStringLiteral("dropdown_menu"));
    // Rounded corners: the window is cut to the rounded shape, and every
    // pixel the shape keeps is opaque, so no corner shows black where
    // nothing composites the window.
    const QImage look = menu->grab().toImage();
    const QRegion shape = menu->mask();
    ASSERT_FALSE(shape.isEmpty());
    for (const QPoint corner : {QPoint(0, 0), QPoint(look.width() - 1, 0), QPoint(0, look.height() - 1),
                                QPoint(look.width() - 1, look.height() - 1)})
        EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
    // Counts the pixels the mask keeps that are not fully opaque; any of them would show through.
    int seeThrough = 0;
    for (int y = 0; y < look.height(); ++y)
        for (int x = 0; x < look.width(); ++x)
            if (shape.contains(QPoint(x, y)) && qAlpha(look.pixel(x, y)) < 255) ++seeThrough;
    EXPECT_EQ(seeThrough, 0);
    // The open menu shows the items, no hint among them, top to bottom in the given order.
    QAbstractItemView *view = dropdown.choiceBox()->view();
    // Exactly the three items: the hint is not a row.
    ASSERT_EQ(view->model()->rowCount(view->rootIndex()), 3);
    // Starts at -1, so a first row with its top at 0 passes.
    int above = -1;
    for (const auto &[row, text] : {std::pair{0, "Batida"}, {1, "Paletizada"}, {2, "Granel"}}) {
        const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
        EXPECT_EQ(index.data().toString(), QString::fromUtf8(text));
        const QRect r = view->visualRect(index);
        // Each row must lie wholly inside the viewport and start below the previous row's bottom,
        // so no row is scrolled away or overlaps another.
        EXPECT_TRUE(view->viewport()->rect().contains(r)) << text << " is out of sight";
        EXPECT_GT(r.top(), above) << text;
        above = r.bottom();
    }
    dropdown.choiceBox()->hidePopup();
    EXPECT_TRUE(dropdown.selectedValue().isEmpty());  // opening and closing picks nothing
}
