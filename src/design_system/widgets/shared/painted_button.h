#pragma once

#include <QAbstractButton>

namespace design {

// Base of the custom-drawn buttons: a pointing hand, no focus ring, and a soft
// light on hover and a shade on press drawn over the fill.
class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PaintedButton(QWidget *parent = nullptr);

protected:
    // Paints the hover/press overlay inside a rounded rectangle.
    void paintInteraction(QPainter &painter, const QRectF &rect, qreal radius, const QColor &base) const;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool m_hovered = false;
};

} // namespace design
