#pragma once

#include <QFont>
#include <QString>

// The product's text faces. They are bundled as resources, copied once into
// the cache folder and registered from there; nothing is fetched at run time.
// Sizes are logical pixels.
namespace design::fonts {

// Display face of the two-line logo lettering on the login and sign-up pages.
// The product's own logo face is not ours to ship; this bundled face stands in.
inline constexpr const char *kLogoFontFamily = "Montserrat ExtraBold";

// Registers every bundled face (text, logo and the glyph fonts). Safe to call
// again; returns true when all of them loaded.
bool registerFonts();

// Poppins at a pixel size and a CSS-style weight (400, 500, 600 or 700).
QFont font(qreal size, int weight = 400);

// The logo lettering face.
QFont logoFont(qreal size);

// The copy in folder of a bundled face (a resource path), which the font
// database reads in place; written when missing or not whole. The resource
// itself when no copy can be written.
QString fileInFolder(const QString &resource, const QString &folder);

// The family names as registered (empty when a face failed to load).
QString poppinsFamily(int weight = 400);
QString logoFamily();

} // namespace design::fonts
