#include "design_system/look/theme.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"

#include <QApplication>
#include <QPalette>
#include <QToolTip>

namespace design {

void applyTheme(QApplication &app) {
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
    QToolTip::setPalette(pal);
}

} // namespace design
