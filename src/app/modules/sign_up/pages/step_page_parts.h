#pragma once

#include "design_system/look/icons.h"

#include <QByteArray>
#include <QCoroTask>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace design {
class FocusHandle;
}

// Pieces the five sign-up step pages share.
namespace sign_up_parts {

inline constexpr design::Glyph business{design::GlyphFont::Material, 0xE0AF};
inline constexpr design::Glyph calendar{design::GlyphFont::Material, 0xE916};
inline constexpr design::Glyph work{design::GlyphFont::Material, 0xE8F9};
inline constexpr design::Glyph place{design::GlyphFont::Material, 0xE55F};
inline constexpr design::Glyph home{design::GlyphFont::Material, 0xE88A};
inline constexpr design::Glyph map{design::GlyphFont::Material, 0xE55B};
inline constexpr design::Glyph city{design::GlyphFont::Material, 0xE7F1};
inline constexpr design::Glyph person{design::GlyphFont::Material, 0xE7FD};
inline constexpr design::Glyph number{design::GlyphFont::Material, 0xE400};
inline constexpr design::Glyph document{design::GlyphFont::Material, 0xE873};

// A vertically scrolling column inside page; its layout is returned.
QVBoxLayout *scrollingColumn(QWidget *page, int spacing, bool alwaysShowBar, QScrollArea **area = nullptr);

// The handle moves the keyboard focus to a widget that is not a text field
// (a picture tile, the drop-down, a switch) and takes it away again; the
// scroll area, when given, brings the widget into view.
void bindFocus(design::FocusHandle *handle, QWidget *target, QScrollArea *area = nullptr);
// Brings a text field into view whenever the form moves the focus to it.
void followFocus(design::FocusHandle *handle, QWidget *field, QScrollArea *area);

// Opens the image picker, then reads and compresses the chosen picture behind
// the loading dialog. nullopt when nothing was chosen; empty bytes when the
// file could not be read or compressed.
QCoro::Task<std::optional<QByteArray>> pickPicture(QWidget *context);

} // namespace sign_up_parts
