/*
 * Applies a LabelStyle by setting the font from its size and weight and the colour as the
 * palette's WindowText; styledLabel creates a TextLabel and applies the style to it.
 */
#include "design_system/widgets/desktop/text/label_style.h"

#include "design_system/look/fonts.h"

#include <QPalette>

namespace design {

void applyLabelStyle(QLabel *label, const LabelStyle &style) {
    label->setFont(fonts::font(style.size, style.weight));
    // The current palette is copied, so only its WindowText role changes.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, palette::color(style.color));
    label->setPalette(p);
}

TextLabel *styledLabel(const QString &text, const LabelStyle &style, QWidget *parent) {
    auto *label = new TextLabel(text, parent);
    applyLabelStyle(label, style);
    return label;
}

} // namespace design
