/*
 * Geometry and lookup rules for the loading dialog, message panel, toast and picture tile, kept
 * free of widgets. Each function maps its inputs to a rectangle, width, glyph, style, text or
 * state, with no state shared between calls.
 */
#include "design_system/widgets/shared/feedback_rules.h"

#include "design_system/look/palette.h"

#include <QImage>
#include <cmath>

namespace design::rules {

QRect loadingPanelRect(const QSize &window, bool hasTitle) {
    // The panel keeps a share of the window free on each side.
    const qreal side = hasTitle ? 0.45 : 0.47;
    // With a 1000 x 800 window and a title, left is 450 and top 352, so the panel is 100 x 96;
    // without a title it is 60 x 64.
    const qreal vertical = hasTitle ? 0.44 : 0.46;
    const int left = int(std::lround(window.width() * side));
    const int top = int(std::lround(window.height() * vertical));
    return QRect(left, top, qMax(0, window.width() - 2 * left), qMax(0, window.height() - 2 * top));
}

int messageButtonWidth(qreal requested, int windowWidth) {
    // Only exactly 160 takes the share: a 400-wide window gives 320. Any other value is just
    // rounded.
    if (requested == 160.0) return int(std::lround(windowWidth * 0.8));
    return int(std::lround(requested));
}

Glyph handlerIcon(HandlerType type) {
    // Switches on the underlying value, so reordering HandlerType changes the icons; values past 3
    // get the danger glyph.
    switch (static_cast<int>(type)) {
    case 0: return glyphs::warningTriangle;
    case 1: return glyphs::locationOff;
    case 2: return glyphs::chatBubbleEmpty;
    case 3: return glyphs::infoCircle;
    default: return glyphs::dangerOctagon;
    }
}

ToastStyle toastStyle(ToastKind kind) {
    // Every kind sits bottom-centre, lifted 30 pixels, with radius 7; error gets a larger font and
    // warning gets dark text.
    ToastStyle s;
    s.radius = 7;
    s.position = Qt::AlignBottom | Qt::AlignHCenter;
    s.raise = 30;
    s.textColor = Qt::white;
    s.fontSize = 14;
    switch (kind) {
    case ToastKind::standard: s.fill = palette::color(palette::primaryBlue); break;
    case ToastKind::error:
        s.fill = palette::color(palette::errorRed);
        s.fontSize = 16;
        break;
    case ToastKind::success: s.fill = palette::color(palette::successGreen); break;
    case ToastKind::warning:
        s.fill = palette::color(palette::warningOrange);
        s.textColor = palette::color(palette::textDark);
        break;
    }
    return s;
}

QString toastText(ToastKind kind, const QString &message) {
    // The message is ignored for the standard kind.
    if (kind == ToastKind::standard) return QStringLiteral("Copiado para a área de transferência!");
    return message;
}

QRect toastRect(const QSize &window, const QSize &contentSize, const ToastStyle &style) {
    // Window 800 x 600, content 900 x 40, margin 50 and raise 30: width clamps to 700, x is 50, y
    // is 510, lifted to 480.
    const int maxWidth = qMax(0, window.width() - 2 * style.margin);
    const QSize size(qMin(contentSize.width(), maxWidth), contentSize.height());
    int x = (window.width() - size.width()) / 2;
    if (style.position & Qt::AlignLeft) x = style.margin;
    if (style.position & Qt::AlignRight) x = window.width() - style.margin - size.width();
    int y = (window.height() - size.height()) / 2;
    if (style.position & Qt::AlignTop) y = style.margin;
    if (style.position & Qt::AlignBottom) y = window.height() - style.margin - size.height();
    return QRect(QPoint(x, y - style.raise), size);
}

ImageTileState imageTileState(const QByteArray &bytes) {
    // Empty bytes mean no picture yet; bytes that QImage cannot decode count as broken.
    if (bytes.isEmpty()) return ImageTileState::addPhoto;
    return QImage::fromData(bytes).isNull() ? ImageTileState::broken : ImageTileState::image;
}

} // namespace design::rules
