/*
 * Paints a fixed-size rounded text button from Inputs: the fill, then the interaction overlay,
 * then the label centred at weight 500. setInputs replaces all inputs, resizes, sets text and
 * accessible name, and repaints. A click calls onPressed when it is set.
 */
#include "design_system/widgets/desktop/buttons/standard_button.h"

#include "design_system/look/fonts.h"

#include <QPainter>
#include <QPainterPath>

namespace design {

StandardButton::StandardButton(Inputs inputs, QWidget *parent) : PaintedButton(parent) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_in.onPressed) m_in.onPressed();
    });
    setInputs(std::move(inputs));
}

void StandardButton::setInputs(Inputs inputs) {
    m_in = std::move(inputs);
    setText(m_in.label);
    setAccessibleName(m_in.label);
    setFixedSize(qRound(m_in.width), qRound(m_in.height));
    update();
}

// Changes only the width, keeping label, colours and callback; the height is reapplied from the
// stored inputs.
void StandardButton::setButtonWidth(qreal width) {
    m_in.width = width;
    setFixedSize(qRound(m_in.width), qRound(m_in.height));
}

QSize StandardButton::sizeHint() const { return QSize(qRound(m_in.width), qRound(m_in.height)); }

void StandardButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    // The radius is used as given, with no cap at half the height, on the whole uninset rect.
    path.addRoundedRect(r, m_in.radius, m_in.radius);
    p.fillPath(path, m_in.fillColor);
    // The overlay goes after the fill and before the text, so the label stays above it.
    paintInteraction(p, r, m_in.radius, m_in.fillColor);
    p.setPen(m_in.textColor);
    p.setFont(fonts::font(m_in.fontSize, 500));
    p.drawText(r, Qt::AlignCenter, m_in.label);
}

} // namespace design
