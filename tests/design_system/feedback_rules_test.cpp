/*
 * Tests the pure rules behind the feedback widgets: loading panel and toast geometry, the tap
 * counter of the loading overlay, message button width, handler icons, toast looks and text, and
 * image tile states. Each test calls a free function or a small value type with fixed inputs and
 * compares the result with exact numbers, colours or enum values, so no widget is shown.
 */
#include "design_system/widgets/shared/feedback_rules.h"

#include "design_system/look/palette.h"
#include "support/image_bytes.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace design;
using namespace design::rules;

TEST(FeedbackRules, LoadingPanelGeometryFollowsTheWindow) {
    // 45 % / 44 % of a 1000 x 800 window free on each side with a title, 47 % / 46 % without.
    EXPECT_EQ(loadingPanelRect({1000, 800}, true), QRect(450, 352, 100, 96));
    EXPECT_EQ(loadingPanelRect({1000, 800}, false), QRect(470, 368, 60, 64));
}

TEST(FeedbackRules, TapCounterClosesOnTheEleventhTap) {
    LoadingTapCounter counter;
    // Ten taps return false and only the eleventh returns true; the loop index is streamed so a
    // failing tap is named.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(counter.tap()) << i;
    EXPECT_TRUE(counter.tap());
    // A new counter starts from zero, so the count belongs to each instance and is not shared.
    LoadingTapCounter fresh;
    EXPECT_FALSE(fresh.tap());
}

TEST(FeedbackRules, MessageButtonWidth) {
    struct Case { qreal requested; int window; int expected; };
    // A request of 160 yields four fifths of the window (960 of 1200, 800 of 1000), while 200 and
    // 250 come back unchanged, even in a 400 window.
    const Case cases[] = {{160, 1200, 960}, {160, 1000, 800}, {200, 1200, 200}, {200, 400, 200}, {250, 1200, 250}};
    for (const Case &c : cases) EXPECT_EQ(messageButtonWidth(c.requested, c.window), c.expected) << c.requested;
}

TEST(FeedbackRules, HandlerIconByPosition) {
    EXPECT_EQ(handlerIcon(HandlerType::emptyFreight), glyphs::warningTriangle);
    EXPECT_EQ(handlerIcon(HandlerType::noLocation), glyphs::locationOff);
    EXPECT_EQ(handlerIcon(HandlerType::emptyChat), glyphs::chatBubbleEmpty);
    EXPECT_EQ(handlerIcon(HandlerType::info), glyphs::infoCircle);
    EXPECT_EQ(handlerIcon(HandlerType::error), glyphs::dangerOctagon);
    // Pins the numeric values of info and error, so reordering the enum fails here as well as in
    // the icon lookup.
    EXPECT_EQ(int(HandlerType::info), 3);
    EXPECT_EQ(int(HandlerType::error), 4);
}

TEST(FeedbackRules, ToastKinds) {
    struct Case { ToastKind kind; QRgb fill; QRgb text; int size; };
    // Only error uses size 16, and only warning uses dark text; the loop below also requires every
    // kind to share radius 7 and raise 30.
    const Case cases[] = {
        {ToastKind::standard, palette::primaryBlue, palette::white, 14},
        {ToastKind::error, palette::errorRed, palette::white, 16},
        {ToastKind::success, palette::successGreen, palette::white, 14},
        {ToastKind::warning, palette::warningOrange, palette::textDark, 14},
    };
    for (const Case &c : cases) {
        const ToastStyle s = toastStyle(c.kind);
        EXPECT_EQ(s.fill, palette::color(c.fill));
        EXPECT_EQ(s.textColor, palette::color(c.text));
        EXPECT_EQ(s.fontSize, c.size);
        EXPECT_EQ(s.radius, 7);
        EXPECT_EQ(s.raise, 30);
    }
    // A standard toast ignores the text it is given and shows the clipboard message, while a
    // warning passes its text through unchanged.
    EXPECT_EQ(toastText(ToastKind::standard, QStringLiteral("12.345.678/0001-90")),
              QStringLiteral("Copiado para a área de transferência!"));
    EXPECT_EQ(toastText(ToastKind::warning, QStringLiteral("Preencha o CEP")), QStringLiteral("Preencha o CEP"));
    // The overlay's own defaults, for a toast that sets no look.
    const ToastStyle base;
    // A default-constructed style is translucent black (alpha 222), with radius 10 and centred,
    // unlike any of the four kinds above.
    EXPECT_EQ(base.fill, QColor(0, 0, 0, 222));
    EXPECT_EQ(base.radius, 10);
    EXPECT_EQ(base.position, Qt::AlignCenter);
}

TEST(FeedbackRules, ToastSitsBottomCentreAboveMarginAndRaise) {
    const QRect r = toastRect({1000, 800}, {200, 30}, toastStyle(ToastKind::success));
    // x = (1000 - 200) / 2 = 400, and y = 800 - 50 - 30 - 30 = 690: the window height less a 50
    // margin, the toast's own height of 30 and the success style's raise of 30.
    EXPECT_EQ(r, QRect(400, 800 - 50 - 30 - 30, 200, 30));
    // Never wider than the window less the margins.
    EXPECT_EQ(toastRect({300, 800}, {900, 30}, toastStyle(ToastKind::error)).width(), 200);
}

TEST(FeedbackRules, ImageTileStates) {
    const QByteArray png = testing_support::filledPng(QSize(8, 8), Qt::red);
    // Empty bytes ask for a photo, decodable PNG bytes show the image, and bytes that do not
    // decode are marked broken.
    EXPECT_EQ(imageTileState({}), ImageTileState::addPhoto);
    EXPECT_EQ(imageTileState(png), ImageTileState::image);
    EXPECT_EQ(imageTileState(QByteArrayLiteral("not a picture")), ImageTileState::broken);
}
