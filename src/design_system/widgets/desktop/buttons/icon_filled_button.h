#pragma once

#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/shared/callbacks.h"
#include "design_system/widgets/shared/painted_button.h"

namespace design {

// A filled button with an icon and an optional label. A tap starts onTap;
// taps during its wait start it again.
class IconFilledButton : public PaintedButton {
    Q_OBJECT
public:
    struct Inputs {
        QString label;  // "" for an icon-only button
        qreal height = 50;
        qreal width = 200;
        QColor fillColor = palette::color(palette::primaryBlue);
        QColor textColor = Qt::white;
        QColor iconColor = Qt::white;
        qreal fontSize = 14;
        qreal iconSize = 20;
        qreal radius = 10;
        Glyph icon = glyphs::add;
        AsyncCallback onTap;
    };

    explicit IconFilledButton(Inputs inputs, QWidget *parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_in; }
    QSize sizeHint() const override;

    // Where the icon and the label land inside the button.
    QRectF iconRect() const;
    QRectF labelRect() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs m_in;
};

} // namespace design
