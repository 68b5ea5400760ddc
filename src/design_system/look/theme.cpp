/*
 * Sets up the application's look. applyTheme registers the bundled fonts, sets the default text
 * font and the palette colours, gives tooltips their own font and palette, and installs the
 * scroll-bar style sheet. scrollBarStyleSheet builds that sheet from palette colours and
 * kScrollBarThickness.
 */
#include "design_system/look/theme.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"

#include <QApplication>
#include <QPalette>
#include <QString>
#include <QToolTip>

namespace design {

void applyTheme(QApplication &app) {
    // The fonts are registered before fonts::font is called, so the Poppins family name it looks
    // up is already filled in.
    fonts::registerFonts();
    app.setFont(fonts::font(14));
    QPalette pal = app.palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::WindowText, palette::color(palette::textDark));
    pal.setColor(QPalette::Text, palette::color(palette::textDark));
    pal.setColor(QPalette::Highlight, palette::color(palette::primaryBlue));
    pal.setColor(QPalette::ToolTipBase, QColor(0x31, 0x31, 0x31));
    pal.setColor(QPalette::ToolTipText, Qt::white);
    app.setPalette(pal);
    QToolTip::setFont(fonts::font(12));
    // Tooltips take their font and palette through QToolTip here, so they get the dark background
    // and white text set in pal above.
    QToolTip::setPalette(pal);
    app.setStyleSheet(scrollBarStyleSheet());
}

QString scrollBarStyleSheet() {
    // HexRgb drops the alpha, giving "#rrggbb".
    const auto css = [](QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexRgb); };
    // Every sub-control is given, so no part falls back to the platform's bevelled look.
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: %4px; border: none; border-radius: %5px; margin: 0; }"
               "QScrollBar:horizontal { background: %1; height: %4px; border: none; border-radius: %5px; margin: 0; }"
               "QScrollBar::handle { background: %2; border: none; border-radius: %5px; }"
               "QScrollBar::handle:vertical { min-height: 32px; }"
               "QScrollBar::handle:horizontal { min-width: 32px; }"
               "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %3; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
               "QScrollBar::up-arrow, QScrollBar::down-arrow, QScrollBar::left-arrow, QScrollBar::right-arrow "
               "{ width: 0; height: 0; background: none; }"
               "QAbstractScrollArea::corner { background: transparent; border: none; }")
        .arg(css(palette::lightSurface), css(palette::idleBorderGrey), css(palette::mutedGrey))
        .arg(kScrollBarThickness)
        .arg(kScrollBarThickness / 2);
}

} // namespace design
