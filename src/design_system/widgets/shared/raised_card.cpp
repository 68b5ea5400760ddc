/*
 * Paints a white rounded card inset 6 px, with layered translucent rounded shapes beneath it
 * forming a shadow shifted 3 px down.
 */
#include "design_system/widgets/shared/raised_card.h"

#include <QPainter>
#include <QPainterPath>

namespace design {

void RaisedCard::paintEvent(QPaintEvent *) {
    constexpr qreal radius = 25;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 6-pixel inset leaves room for the shadow layers.
    const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
    // Six layers, from 6 px outside the card down to 1 px. Each is filled with the same low alpha,
    // so overlaps darken towards the card's edge.
    for (int i = 6; i > 0; --i) {
        QPainterPath shadow;
        // Each layer's radius grows with its spread so its corners stay parallel to the card's.
        shadow.addRoundedRect(box.adjusted(-i, -i + 3, i, i + 3), radius + i, radius + i);
        p.fillPath(shadow, QColor(0, 0, 0, m_shadowAlpha));
    }
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, Qt::white);
}

} // namespace design
