#pragma once

#include "design_system/widgets/shared/feedback_rules.h"

#include <QTimer>
#include <QWidget>

class QVariantAnimation;

namespace design {

// One toast on the toast layer: painted text in a rounded fill that fades in,
// stays, and fades out. It lets every mouse event through.
class ToastWidget : public QWidget {
    Q_OBJECT
public:
    ToastWidget(QWidget *window, QString text, rules::ToastStyle style, int visibleMs, int fadeMs);

    QString text() const { return m_text; }
    const rules::ToastStyle &style() const { return m_style; }
    // Counts the toast's stay from the moment it is shown.
    const QTimer &lifetime() const { return m_lifetime; }
    qreal opacity() const { return m_opacity; }
    void relayout();
    // Removes the toast at once, without a fade.
    void dismissNow();

    // Paints the toast at full opacity into a rectangle (previews).
    static void paintToast(QPainter &painter, const QRect &rect, const QString &text,
                           const rules::ToastStyle &style, qreal opacity = 1.0);
    static QSize contentSize(const QString &text, const rules::ToastStyle &style, int maxWidth);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void fadeOut();

    QString m_text;
    rules::ToastStyle m_style;
    QTimer m_lifetime;
    QVariantAnimation *m_fade = nullptr;
    qreal m_opacity = 0.0;
    int m_fadeMs;
};

} // namespace design
