/*
 * Names the glyphs used on cards. Some are code points in the Material glyph font; others alias
 * the shared glyphs, so cards follow any change to them. All are constexpr and usable in constant
 * initialisers.
 */
#pragma once

#include "design_system/look/icons.h"

// Icons of the cards, by their look.
namespace design::cardGlyphs {
inline constexpr Glyph person{GlyphFont::Material, 0xE7FD};
inline constexpr Glyph personAdd{GlyphFont::Material, 0xE7FE};
inline constexpr Glyph pencil = glyphs::edit;
inline constexpr Glyph views{GlyphFont::Material, 0xE8F4};  // visibility
inline constexpr Glyph chevron = glyphs::forwardChevron;
inline constexpr Glyph qrCode{GlyphFont::Material, 0xEF6B};
inline constexpr Glyph copy{GlyphFont::Material, 0xE14D};
inline constexpr Glyph menu{GlyphFont::Material, 0xE5D2};
inline constexpr Glyph pix{GlyphFont::Material, 0xEAA3};
inline constexpr Glyph close = glyphs::close;
} // namespace design::cardGlyphs
