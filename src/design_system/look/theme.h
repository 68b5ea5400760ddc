#pragma once

class QApplication;
class QString;

namespace design {

// Registers the bundled faces and sets the application-wide look: Poppins as
// the default face, a light palette, the dark tool tips and one scroll bar
// for every list, dialog and multi-line field.
void applyTheme(QApplication &app);

// The scroll bar of the look: thin, rounded, from the palette, without arrow
// buttons. applyTheme sets it for the whole application; a screen never needs
// its own copy.
QString scrollBarStyleSheet();

inline constexpr int kScrollBarThickness = 8;

} // namespace design
