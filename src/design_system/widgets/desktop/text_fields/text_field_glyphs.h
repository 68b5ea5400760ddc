#pragma once

#include "design_system/look/icons.h"

// Standard icons of the text fields that the shared icon list does not name.
namespace design::glyphs {
inline constexpr Glyph lock{GlyphFont::Material, 0xE897};
inline constexpr Glyph telephone{GlyphFont::Material, 0xE0CD};
inline constexpr Glyph envelope{GlyphFont::Material, 0xE0E1};  // mail_outline
inline constexpr Glyph calendar{GlyphFont::Material, 0xE916};  // date_range
inline constexpr Glyph clock{GlyphFont::Material, 0xE192};     // access_time
} // namespace design::glyphs
