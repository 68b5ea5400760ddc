/*
 * Paints a rounded icon button from Inputs and attaches a delayed tool tip. The constructor
 * creates the tool tip first, then calls setInputs. setInputs writes the tooltip text into the
 * tool tip and the accessible name, fixes the size and repaints. A click calls onTap when it is
 * set.
 */
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"

#include "design_system/widgets/shared/delayed_tool_tip.h"

#include <QPainter>
#include <QPainterPath>

namespace design {

// m_tip must exist before setInputs runs, since setInputs writes the tooltip into it.
SimpleIconButton::SimpleIconButton(Inputs inputs, QWidget *parent)
    : PaintedButton(parent), m_tip(new DelayedToolTip(this, inputs.tooltip, kToolTipDelayMs)) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_in.onTap) m_in.onTap();
    });
    setInputs(std::move(inputs));
}

void SimpleIconButton::setInputs(Inputs inputs) {
    m_in = std::move(inputs);
    m_tip->setText(m_in.tooltip);
    setAccessibleName(m_in.tooltip);
    setFixedSize(qRound(m_in.width), qRound(m_in.height));
    update();
}

QSize SimpleIconButton::sizeHint() const { return QSize(qRound(m_in.width), qRound(m_in.height)); }

void SimpleIconButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The radius is capped at half the shorter side, so a large value gives a circle or pill. A 40
    // by 40 button is inset to 39, giving min(50, 19.5) = 19.5.
    const qreal radius = qMin(m_in.radius, qMin(r.width(), r.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, m_in.fillColor);
    paintInteraction(p, r, radius, m_in.fillColor);
    // A transparent border, the default, draws no outline at all.
    if (m_in.borderColor.alpha() > 0) {
        p.setPen(QPen(m_in.borderColor, 1));
        p.drawPath(path);
    }
    // The glyph is placed against the full widget rect, not the half-pixel inset one.
    paintGlyph(p, rect(), m_in.icon, m_in.iconColor, qRound(m_in.iconSize));
}

} // namespace design
