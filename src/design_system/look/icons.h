#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Glyph icons: a code point of one of the bundled icon fonts, drawn in a colour
// at a size. Components take a Glyph wherever they show an icon.
namespace design {

enum class GlyphFont {
    FontAwesomeSolid,  // Font Awesome 5 Free, solid style
    Linearicons,       // Linearicons Free
    Material,          // Material Icons (the toolkit-style standard icons)
};

struct Glyph {
    GlyphFont font = GlyphFont::Material;
    char32_t codePoint = 0;
    bool operator==(const Glyph &) const = default;
};

namespace glyphs {
// Font Awesome 5 solid, by the code points the screens name.
inline constexpr Glyph idCard{GlyphFont::FontAwesomeSolid, 0xF2C2};
inline constexpr Glyph moneyBill{GlyphFont::FontAwesomeSolid, 0xF0D6};
inline constexpr Glyph eyeSlash{GlyphFont::FontAwesomeSolid, 0xF070};
inline constexpr Glyph eye{GlyphFont::FontAwesomeSolid, 0xF06E};
inline constexpr Glyph routeMarker{GlyphFont::FontAwesomeSolid, 0xF358};
inline constexpr Glyph parcel{GlyphFont::FontAwesomeSolid, 0xF466};
// The outline truck of the freight screens.
inline constexpr Glyph truck{GlyphFont::FontAwesomeSolid, 0xF0D1};

// Linearicons Free.
inline constexpr Glyph lnrE889{GlyphFont::Linearicons, 0xE889};
inline constexpr Glyph lnrE867{GlyphFont::Linearicons, 0xE867};

// Standard icons named by their look.
inline constexpr Glyph logout{GlyphFont::Material, 0xE9BA};
inline constexpr Glyph widgetsOutlined{GlyphFont::Material, 0xE1BD};
inline constexpr Glyph speechBubble{GlyphFont::Material, 0xE0CB};      // chat_bubble_outline
inline constexpr Glyph forwardChevron{GlyphFont::Material, 0xE5E1};    // arrow_forward_ios
inline constexpr Glyph addAPhoto{GlyphFont::Material, 0xE439};
inline constexpr Glyph brokenImage{GlyphFont::Material, 0xE3AD};
inline constexpr Glyph warningTriangle{GlyphFont::Material, 0xF083};   // warning_amber
inline constexpr Glyph locationOff{GlyphFont::Material, 0xE0C7};
inline constexpr Glyph chatBubbleEmpty{GlyphFont::Material, 0xE0CB};
inline constexpr Glyph infoCircle{GlyphFont::Material, 0xE88F};        // info_outline
inline constexpr Glyph dangerOctagon{GlyphFont::Material, 0xF052};     // report_gmailerrorred
inline constexpr Glyph close{GlyphFont::Material, 0xE5CD};
inline constexpr Glyph arrowBack{GlyphFont::Material, 0xE5C4};
inline constexpr Glyph send{GlyphFont::Material, 0xE163};
inline constexpr Glyph deleteOutline{GlyphFont::Material, 0xE92E};
inline constexpr Glyph edit{GlyphFont::Material, 0xE3C9};
inline constexpr Glyph search{GlyphFont::Material, 0xE8B6};
inline constexpr Glyph add{GlyphFont::Material, 0xE145};
inline constexpr Glyph notifications{GlyphFont::Material, 0xE7F4};
} // namespace glyphs

// The family name the glyph font registered under.
QString glyphFamily(GlyphFont font);
// The font that draws a glyph at a pixel size.
QFont glyphFont(GlyphFont font, int pixelSize);
// Whether the bundled font has the glyph.
bool glyphAvailable(const Glyph &glyph);

// Draws the glyph centred in rect.
void paintGlyph(QPainter &painter, const QRectF &rect, const Glyph &glyph, const QColor &color, int size);
// A square pixmap of size logical pixels (sharp on high-density screens).
QPixmap glyphPixmap(const Glyph &glyph, const QColor &color, int size, qreal devicePixelRatio = 0);
QIcon glyphIcon(const Glyph &glyph, const QColor &color, int size);

// Recolours an image, keeping its alpha: a monochrome picture in any colour.
QImage tinted(const QImage &image, const QColor &color);
QPixmap tinted(const QPixmap &pixmap, const QColor &color);

} // namespace design
