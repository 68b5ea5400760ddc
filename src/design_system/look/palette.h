#pragma once

#include <QColor>
#include <QString>

// The colours of the product. Each carries a meaning across every screen:
// blue acts and focuses, red is an error or a destructive step, orange warns,
// green confirms, greys are idle.
namespace design::palette {

inline constexpr QRgb primaryBlue = 0xFF263A96;
inline constexpr QRgb errorRed = 0xFFFE4140;
inline constexpr QRgb warningOrange = 0xFFFFB23F;
inline constexpr QRgb successGreen = 0xFF6BA539;
inline constexpr QRgb textDark = 0xFF131313;
inline constexpr QRgb hintDark = 0x7F131313;  // text dark at 50 %
inline constexpr QRgb secondaryGrey = 0xFF444444;
inline constexpr QRgb idleBorderGrey = 0xFFC7C7CC;
inline constexpr QRgb idleIconGrey = 0xFFAFAFAF;
inline constexpr QRgb lightSurface = 0xFFF5F5F5;
inline constexpr QRgb mobileInputFill = 0xB2E2E2E2;
inline constexpr QRgb dividerGrey = 0xFFDADADA;
inline constexpr QRgb mutedGrey = 0xFF7F7F81;
inline constexpr QRgb white = 0xFFFFFFFF;

// QColor keeps the alpha of an ARGB value only through fromRgba.
inline QColor color(QRgb argb) { return QColor::fromRgba(argb); }

// "#rrggbb" for a style sheet; the alpha is left out.
inline QString cssColor(QRgb rgb) { return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

// The focused fill of inputs: the colour at 20 % opacity.
inline QColor atOpacity(QRgb argb, qreal opacity) {
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

} // namespace design::palette
