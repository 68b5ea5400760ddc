/*
 * Gives custom-drawn buttons shared hover, press and keyboard-focus visuals. The enter, leave and
 * focus handlers set m_hovered and m_focusRing and request a repaint. Subclasses call
 * paintInteraction from their own paint code, after their fill, so the overlay lands on top. Enter
 * and Return are turned into clicks here, as Space already is by QAbstractButton.
 */
#include "design_system/widgets/shared/painted_button.h"

#include "design_system/look/palette.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace design {

PaintedButton::PaintedButton(QWidget *parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

// The keypad modifier is masked out so the keypad's Enter counts as unmodified.
bool tapsFocused(const QKeyEvent &event) {
    const int key = event.key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void paintFocusRing(QPainter &p, const QRectF &rect, qreal radius, const QColor &base) {
    // A colour counts as dark only when it is nearly opaque and its lightness is below 0.45.
    const bool dark = base.alpha() > 200 && base.lightnessF() < 0.45;
    const QColor ring = dark ? QColor(Qt::white) : palette::color(palette::primaryBlue);
    // The white ring sits further in so it shows against the dark fill.
    const qreal inset = dark ? 3 : 1;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ring, 2));
    p.setBrush(Qt::NoBrush);
    // The corner radius shrinks with the inset so the ring follows the outline: radius 8 with
    // inset 3 gives 6, never below 0.
    p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), qMax<qreal>(0, radius - inset + 1),
                      qMax<qreal>(0, radius - inset + 1));
    p.restore();
}

void PaintedButton::paintInteraction(QPainter &p, const QRectF &rect, qreal radius, const QColor &base) const {
    if (m_focusRing) paintFocusRing(p, rect, radius, base);
    // The focus ring is drawn even without hover or press. The overlay needs one of them.
    if (!m_hovered && !isDown()) return;
    // Light fills get a shade, dark fills a glow, as ink would.
    const bool lightBase = base.alpha() < 40 || base.lightnessF() > 0.75;
    QColor ink = lightBase ? QColor(0, 0, 0) : QColor(255, 255, 255);
    // A press doubles the overlay's strength from 8% to 16%.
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

void PaintedButton::focusInEvent(QFocusEvent *event) {
    // Focus taken by a mouse click shows no ring. Tab, shortcuts and other reasons do.
    m_focusRing = event->reason() != Qt::MouseFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void PaintedButton::focusOutEvent(QFocusEvent *event) {
    m_focusRing = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

void PaintedButton::keyPressEvent(QKeyEvent *event) {
    // Enter presses the focused button, as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // Repeats of a held key are accepted but ignored, so one press gives one click.
        if (!event->isAutoRepeat()) click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PaintedButton::leaveEvent(QEvent *event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace design
