/*
 * Declares an icon button configured wholly through an Inputs value, with a delayed tool tip whose
 * object is exposed read-only through toolTipTimer.
 */
#pragma once

#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/shared/callbacks.h"
#include "design_system/widgets/shared/painted_button.h"

namespace design {

class DelayedToolTip;

// An icon square with a tool tip after 600 ms of hovering.
class SimpleIconButton : public PaintedButton {
    Q_OBJECT
public:
    // Width and height become the fixed size, and radius is clamped to half the shorter side when
    // painted. An empty tooltip still sets an empty accessible name.
    struct Inputs {
        qreal height = 40;
        qreal width = 40;
        QColor fillColor = Qt::transparent;
        QColor iconColor = palette::color(palette::primaryBlue);
        QColor borderColor = Qt::transparent;
        qreal iconSize = 20;
        qreal radius = 8;  // 50 makes a small button round
        Glyph icon = glyphs::close;
        QString tooltip;
        Callback onTap;
    };

    // Passed to the tool tip when the button is built; setInputs changes its text but not this
    // delay.
    static constexpr int kToolTipDelayMs = 600;

    explicit SimpleIconButton(Inputs inputs, QWidget *parent = nullptr);
    void setInputs(Inputs inputs);
    const DelayedToolTip *toolTipTimer() const { return m_tip; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs m_in;
    DelayedToolTip *m_tip;
};

} // namespace design
