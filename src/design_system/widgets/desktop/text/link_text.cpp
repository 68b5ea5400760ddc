/*
 * A QLabel that runs a callback when activated. A left-button release inside it, or a tap key
 * while focused, runs onClick. The focus ring is painted over the label only when focus arrived
 * other than by the mouse. Underlining is switched by changing the label's font on enter, leave
 * and hide.
 */
#include "design_system/widgets/desktop/text/link_text.h"

#include "design_system/widgets/shared/painted_button.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace design {

LinkText::LinkText(const QString &text, std::function<void()> onClick, QWidget *parent)
    : QLabel(text, parent), m_onClick(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Room for the ring around the text.
    setContentsMargins(4, 2, 4, 2);
}

void LinkText::setUnderlineOnHover(bool on) {
    m_underlineOnHover = on;
    setAttribute(Qt::WA_Hover, on);
}

void LinkText::paintEvent(QPaintEvent *event) {
    QLabel::paintEvent(event);
    if (!m_focusRing) return;
    QPainter p(this);
    paintFocusRing(p, QRectF(rect()), 6, Qt::white);
}

// Accepting the press keeps it from the parent and lets the release come back here.
void LinkText::mousePressEvent(QMouseEvent *event) { event->accept(); }

void LinkText::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the text cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick) m_onClick();
}

void LinkText::keyPressEvent(QKeyEvent *event) {
    if (tapsFocused(*event)) {
        event->accept();
        // Auto-repeats are accepted but ignored, so holding the key runs onClick once.
        if (!event->isAutoRepeat() && m_onClick) m_onClick();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkText::focusInEvent(QFocusEvent *event) {
    // Focus taken by a click shows no ring; Tab and other reasons do.
    m_focusRing = event->reason() != Qt::MouseFocusReason;
    update();
    QLabel::focusInEvent(event);
}

void LinkText::focusOutEvent(QFocusEvent *event) {
    m_focusRing = false;
    update();
    QLabel::focusOutEvent(event);
}

void LinkText::enterEvent(QEnterEvent *event) {
    if (m_underlineOnHover) setUnderlined(true);
    QLabel::enterEvent(event);
}

void LinkText::leaveEvent(QEvent *event) {
    if (m_underlineOnHover) setUnderlined(false);
    QLabel::leaveEvent(event);
}

void LinkText::hideEvent(QHideEvent *event) {
    if (m_underlineOnHover) setUnderlined(false);
    QLabel::hideEvent(event);
}

void LinkText::setUnderlined(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

} // namespace design
