/*
 * Shows a tool tip under its target once a single-shot timer runs out. The filter on the target
 * starts the timer on enter and stops it, hiding any tip, on leave, press or hide. It also
 * swallows Qt's own tool-tip event.
 */
#include "design_system/widgets/shared/delayed_tool_tip.h"

#include <QEvent>
#include <QToolTip>
#include <QWidget>

namespace design {

// Parented to the target, so it is deleted along with it.
DelayedToolTip::DelayedToolTip(QWidget *target, QString text, int delayMs)
    : QObject(target), m_target(target), m_text(std::move(text)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &DelayedToolTip::showNow);
    target->installEventFilter(this);
}

bool DelayedToolTip::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_target) return false;
    switch (event->type()) {
    case QEvent::Enter: m_timer.start(); break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        m_timer.stop();
        QToolTip::hideText();
        break;
    case QEvent::ToolTip: return true;  // Qt's own tip would come at its own delay
    default: break;
    }
    return false;
}

void DelayedToolTip::showNow() {
    // An empty text, or a target that is no longer visible, shows nothing.
    if (m_text.isEmpty() || !m_target->isVisible()) return;
    // Centred across the target, 4 pixels below its bottom edge: a 100 x 30 target puts it at
    // local (50, 34).
    const QPoint below = m_target->mapToGlobal(QPoint(m_target->width() / 2, m_target->height() + 4));
    QToolTip::showText(below, m_text, m_target);
}

} // namespace design
