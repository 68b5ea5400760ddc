#include "design_system/widgets/shared/painted_button.h"

#include <QPainter>
#include <QPainterPath>

namespace design {

PaintedButton::PaintedButton(QWidget *parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void PaintedButton::paintInteraction(QPainter &p, const QRectF &rect, qreal radius, const QColor &base) const {
    if (!m_hovered && !isDown()) return;
    // Light fills get a shade, dark fills a glow, as ink would.
    const bool lightBase = base.alpha() < 40 || base.lightnessF() > 0.75;
    QColor ink = lightBase ? QColor(0, 0, 0) : QColor(255, 255, 255);
    ink.setAlphaF(isDown() ? 0.16 : 0.08);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, ink);
}

void PaintedButton::enterEvent(QEnterEvent *event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PaintedButton::leaveEvent(QEvent *event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace design
