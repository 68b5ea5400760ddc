#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace design {

// The ring spinner: a ring of the given colour and diameter, line width 2,
// whose arc runs one full cycle every 1500 ms while it is shown.
class LoadingWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 1500;

    explicit LoadingWidget(qreal size = 25, QColor color = QColor::fromRgba(0xFF263A96), QWidget *parent = nullptr);

    qreal ringSize() const { return m_size; }
    QColor color() const { return m_color; }
    bool isSpinning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    qreal m_size;
    QColor m_color;
    qreal m_phase = 0;  // 0..1 through one cycle
    QVariantAnimation *m_cycle;
};

} // namespace design
