/*
 * Draws a faint full ring with a rotating, pulsing arc over it. A looping QVariantAnimation feeds
 * a 0..1 phase into m_phase and repaints on each step. The animation runs only between show and
 * hide events.
 */
#include "design_system/widgets/shared/loading_widget.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace design {

LoadingWidget::LoadingWidget(qreal size, QColor color, QWidget *parent)
    : QWidget(parent), m_size(size), m_color(std::move(color)), m_cycle(new QVariantAnimation(this)) {
    // Rounded up so that a fractional diameter still fits inside the widget.
    setFixedSize(qCeil(size), qCeil(size));
    // Clicks pass through to whatever lies beneath the spinner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cycle->setStartValue(0.0);
    m_cycle->setEndValue(1.0);
    m_cycle->setDuration(kCycleMs);
    // A loop count of -1 repeats without end until stop().
    m_cycle->setLoopCount(-1);
    connect(m_cycle, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toReal();
        update();
    });
}

QSize LoadingWidget::sizeHint() const { return QSize(qCeil(m_size), qCeil(m_size)); }

bool LoadingWidget::isSpinning() const { return m_cycle->state() == QAbstractAnimation::Running; }

// Starting on show and stopping on hide keeps a hidden spinner from repainting.
void LoadingWidget::showEvent(QShowEvent *) { m_cycle->start(); }
void LoadingWidget::hideEvent(QHideEvent *) { m_cycle->stop(); }

void LoadingWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel inset keeps the 2-pixel pen inside the widget's edges.
    const QRectF ring = QRectF(0, 0, m_size, m_size).adjusted(1, 1, -1, -1);
    QColor track = m_color;
    // The track keeps 18% of the colour's own alpha.
    track.setAlphaF(track.alphaF() * 0.18);
    p.setPen(QPen(track, 2));
    p.drawEllipse(ring);
    // The arc turns once per cycle and breathes between a short and a long sweep.
    const qreal sweep = 90 + 180 * (0.5 - 0.5 * std::cos(m_phase * 2 * M_PI));
    // Angles run counter-clockwise from 3 o'clock, so -90 starts at 6 o'clock and a rising phase
    // turns the arc clockwise.
    const qreal start = -m_phase * 360 * 1.0 - 90;
    QPen arc(m_color, 2);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // QPainter takes sixteenths of a degree. A negative span draws clockwise: 90° at phase 0, 270°
    // at phase 0.5.
    p.drawArc(ring, int(start * 16), int(-sweep * 16));
}

} // namespace design
