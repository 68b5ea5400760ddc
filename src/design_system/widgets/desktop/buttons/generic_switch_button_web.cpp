/*
 * Paints an animated on/off switch whose value only the caller changes. A click passes the
 * opposite of the current value to onChanged, and setValue then starts a 150 ms slide of m_knob
 * toward 0 or 1. paintEvent reads m_knob to blend the track and knob colours and to place the
 * knob. It adds a halo on hover or focus and a ring on focus, and focusChanged reports focus
 * moves.
 */
#include "design_system/widgets/desktop/buttons/generic_switch_button_web.h"

#include "design_system/look/palette.h"

#include <QPainter>
#include <QVariantAnimation>

namespace design {

GenericSwitchButtonWeb::GenericSwitchButtonWeb(bool value, FlagCallback onChanged, QWidget *parent)
    : QAbstractButton(parent), m_value(value), m_onChanged(std::move(onChanged)), m_knob(value ? 1 : 0),
      m_slide(new QVariantAnimation(this)) {
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_slide->setDuration(150);
    m_slide->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_knob = v.toReal();
        update();
    });
    // Not checkable: the button never flips itself.
    connect(this, &QAbstractButton::clicked, this, [this] {
        // If the caller never calls setValue, m_value stays put, and every click asks for the same
        // value again.
        if (m_onChanged) m_onChanged(!m_value);
    });
}

void GenericSwitchButtonWeb::setValue(bool value) {
    if (value == m_value) return;
    m_value = value;
    // Stopping first and starting from m_knob lets a reversal mid-slide turn back from where the
    // knob is, rather than jump.
    m_slide->stop();
    m_slide->setStartValue(m_knob);
    m_slide->setEndValue(value ? 1.0 : 0.0);
    m_slide->start();
}

void GenericSwitchButtonWeb::focusInEvent(QFocusEvent *event) {
    QAbstractButton::focusInEvent(event);
    update();
    Q_EMIT focusChanged(true);
}

void GenericSwitchButtonWeb::focusOutEvent(QFocusEvent *event) {
    QAbstractButton::focusOutEvent(event);
    update();
    Q_EMIT focusChanged(false);
}

void GenericSwitchButtonWeb::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue = palette::color(palette::primaryBlue);
    const QRectF track(6, 13, 28, 14);
    QColor trackColor = palette::color(palette::idleBorderGrey);
    QColor onTrack = blue;
    onTrack.setAlphaF(0.45);
    const qreal t = m_knob;
    // This is a linear blend by t on each channel, alpha included. At t = 0.5 the track is halfway
    // between grey and the translucent blue.
    auto mix = [t](const QColor &a, const QColor &b) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    };
    // Off, the light track gets a darker outline so it shows on a white panel.
    QColor outline = palette::color(palette::mutedGrey);
    // The outline fades as the knob slides on, and it is dropped at t = 1.
    outline.setAlphaF(1 - t);
    p.setPen(t < 1 ? QPen(outline, 1) : QPen(Qt::NoPen));
    p.setBrush(mix(trackColor, onTrack));
    p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), 6.5, 6.5);
    p.setPen(Qt::NoPen);
    // The knob centre runs from 13 to 27 along the 28-wide track that starts at 6: 6 + 7 + t × 14.
    const QPointF centre(track.left() + 7 + t * (track.width() - 14), track.center().y());
    // The halo stays inside the button, so no panel edge cuts it.
    const qreal haloRadius = qMin(centre.x(), width() - centre.x());
    if (hasFocus() || underMouse()) {
        QColor halo = m_value ? blue : QColor(0, 0, 0);
        halo.setAlphaF(hasFocus() ? 0.16 : 0.10);
        p.setBrush(halo);
        p.drawEllipse(centre, haloRadius, haloRadius);
    }
    if (hasFocus()) {
        p.setPen(QPen(blue, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, haloRadius - 1, haloRadius - 1);
        p.setPen(Qt::NoPen);
    }
    // A faint disc one pixel lower and slightly larger than the knob acts as its shadow.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(centre + QPointF(0, 1), 10, 10);
    p.setBrush(mix(QColor(Qt::white), blue));
    p.drawEllipse(centre, 9.5, 9.5);
}

} // namespace design
