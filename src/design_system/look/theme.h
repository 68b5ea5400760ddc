#pragma once

class QApplication;

namespace design {

// Registers the bundled faces and sets the application-wide look: Poppins as
// the default face, a light palette and the dark tool tips.
void applyTheme(QApplication &app);

} // namespace design
