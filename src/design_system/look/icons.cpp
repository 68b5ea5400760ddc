/*
 * Turns Glyph values into drawings. glyphFamily registers the bundled fonts and names the family,
 * and glyphFont builds the QFont for it. paintGlyph draws the code point with that font.
 * glyphPixmap and glyphIcon render it into pixmaps at device pixel ratios. tinted recolours an
 * existing picture while keeping its alpha.
 */
#include "design_system/look/icons.h"

#include "design_system/look/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QRawFont>

namespace design {

// Calls registerFonts first so the returned family is already in the font database by the time a
// QFont names it.
QString glyphFamily(GlyphFont font) {
    fonts::registerFonts();
    switch (font) {
    case GlyphFont::FontAwesomeSolid: return QStringLiteral("Font Awesome 5 Free");
    case GlyphFont::Linearicons: return QStringLiteral("Linearicons-Free");
    case GlyphFont::Material: return QStringLiteral("Material Icons");
    }
    return {};
}

QFont glyphFont(GlyphFont font, int pixelSize) {
    QFont f(glyphFamily(font));
    f.setPixelSize(qMax(1, pixelSize));
    // Only the solid file of Font Awesome is bundled; its weight is 900.
    if (font == GlyphFont::FontAwesomeSolid) f.setWeight(QFont::Black);
    // Without font merging, Qt does not borrow a missing code point from another font, so a
    // missing glyph stays missing instead of being drawn in the wrong face.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

bool glyphAvailable(const Glyph &glyph) {
    const QRawFont raw = QRawFont::fromFont(glyphFont(glyph.font, 24));
    // The family check rejects a raw font that resolved to some other face, so only the bundled
    // font's own coverage counts.
    return raw.isValid() && raw.familyName() == glyphFamily(glyph.font) &&
           raw.supportsCharacter(uint(glyph.codePoint));
}

void paintGlyph(QPainter &painter, const QRectF &rect, const Glyph &glyph, const QColor &color, int size) {
    // save() and restore() hand the painter back to the caller with its font, pen and hints
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(glyphFont(glyph.font, size));
    painter.setPen(color);
    const char32_t cp = glyph.codePoint;
    painter.drawText(rect, Qt::AlignCenter, QString::fromUcs4(&cp, 1));
    painter.restore();
}

QPixmap glyphPixmap(const Glyph &glyph, const QColor &color, int size, qreal devicePixelRatio) {
    // A ratio of zero or less means "use the application's". For example, size 30 at ratio 2 gives
    // a 60x60 pixmap that still draws in 30x30 logical coordinates.
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : (qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined, so it is cleared to transparent before the glyph is
    // drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(painter, QRectF(0, 0, size, size), glyph, color, size);
    return pixmap;
}

QIcon glyphIcon(const Glyph &glyph, const QColor &color, int size) {
    QIcon icon;
    // Both a 1x and a 2x pixmap are added so QIcon can pick the sharper one for each screen.
    icon.addPixmap(glyphPixmap(glyph, color, size, 1.0));
    icon.addPixmap(glyphPixmap(glyph, color, size, 2.0));
    return icon;
}

QImage tinted(const QImage &image, const QColor &color) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    // SourceIn keeps the alpha already in the image and takes the colour from the fill, so every
    // pixel turns the given colour at its own opacity.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    return out;
}

QPixmap tinted(const QPixmap &pixmap, const QColor &color) {
    QPixmap out = QPixmap::fromImage(tinted(pixmap.toImage(), color));
    // The original's device pixel ratio is copied over because the image round trip does not keep
    // it.
    out.setDevicePixelRatio(pixmap.devicePixelRatio());
    return out;
}

} // namespace design
