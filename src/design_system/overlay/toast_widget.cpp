/*
 * Shows a short message over a parent window that lets clicks through, fades in, stays for a set
 * time, then fades out and deletes itself. The constructor sizes the toast through relayout, shows
 * it, starts a fade from 0 to 1 and starts a single-shot lifetime timer. When the timer fires,
 * fadeOut runs the same animation back down to 0 and then hides and deletes the widget. paintEvent
 * draws through the static paintToast at the current opacity, so previews draw toasts the same
 * way.
 */
#include "design_system/overlay/toast_widget.h"

#include "design_system/look/fonts.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace design {

ToastWidget::ToastWidget(QWidget *window, QString text, rules::ToastStyle style, int visibleMs, int fadeMs)
    : QWidget(window), m_text(std::move(text)), m_style(style), m_fadeMs(fadeMs) {
    setObjectName(QStringLiteral("toast"));
    // Clicks and hovers go to the widgets underneath, so the toast never blocks the window it
    // covers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setLayoutDirection(Qt::LeftToRight);
    // relayout reads parentWidget()->size(), so the window passed in must not be null.
    relayout();
    show();

    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // A zero or negative fadeMs still gives the animation a positive duration of 1 ms.
    m_fade->setDuration(qMax(1, fadeMs));
    m_fade->setEasingCurve(QEasingCurve::InQuad);
    // Each animation step stores the opacity and schedules a repaint, and paintEvent reads that
    // opacity.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        update();
    });
    m_fade->start();

    m_lifetime.setSingleShot(true);
    // The stay is counted from construction, so the fade-in takes place inside visibleMs and does
    // not come before it.
    m_lifetime.setInterval(visibleMs);
    connect(&m_lifetime, &QTimer::timeout, this, &ToastWidget::fadeOut);
    m_lifetime.start();
}

QSize ToastWidget::contentSize(const QString &text, const rules::ToastStyle &style, int maxWidth) {
    const QFontMetrics fm(fonts::font(style.fontSize));
    // The text may use the width left after padding on both sides, with a floor of 1; for example,
    // maxWidth 300 and paddingX 16 give 268.
    const int textMax = qMax(1, maxWidth - 2 * style.paddingX);
    const QRect bounds = fm.boundingRect(QRect(0, 0, textMax, 10000), Qt::AlignCenter | Qt::TextWordWrap, text);
    // Adds the padding back plus 2 px of width; for example, a 100 x 20 text box with paddingX 16
    // and paddingY 8 gives 134 x 36.
    return QSize(bounds.width() + 2 * style.paddingX + 2, bounds.height() + 2 * style.paddingY);
}

void ToastWidget::relayout() {
    const QSize window = parentWidget()->size();
    // The content may span the window width less one margin on each side.
    const QSize content = contentSize(m_text, m_style, window.width() - 2 * m_style.margin);
    setGeometry(rules::toastRect(window, content, m_style));
}

void ToastWidget::dismissNow() {
    m_lifetime.stop();
    if (m_fade) m_fade->stop();
    hide();
    deleteLater();
}

void ToastWidget::fadeOut() {
    // A toast still fading in starts its fade-out from its current opacity, so it does not jump.
    m_fade->stop();
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(0.0);
    m_fade->setEasingCurve(QEasingCurve::OutQuad);
    // The deleting handler is connected only here, so the fade-in's own finish does not remove the
    // toast.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    m_fade->start();
}

void ToastWidget::paintToast(QPainter &p, const QRect &rect, const QString &text, const rules::ToastStyle &style,
                             qreal opacity) {
    // save and restore give the caller's painter back with its opacity, pen and font unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), style.radius, style.radius);
    p.fillPath(path, style.fill);
    p.setPen(style.textColor);
    p.setFont(fonts::font(style.fontSize));
    // The text is inset by the same padding that contentSize added.
    p.drawText(rect.adjusted(style.paddingX, style.paddingY, -style.paddingX, -style.paddingY),
               Qt::AlignCenter | Qt::TextWordWrap, text);
    p.restore();
}

void ToastWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintToast(p, rect(), m_text, m_style, m_opacity);
}

} // namespace design
