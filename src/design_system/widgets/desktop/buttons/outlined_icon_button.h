/*
 * Declares a sign-out button whose width, colours and tap callback come from Inputs, while its
 * height, label, icon and fill are fixed in the implementation.
 */
#pragma once

#include "design_system/look/palette.h"
#include "design_system/widgets/shared/callbacks.h"
#include "design_system/widgets/shared/painted_button.h"

namespace design {

// The sign-out button: "Desconectar" with the logout icon on a light fill.
class OutlinedIconButton : public PaintedButton {
    Q_OBJECT
public:
    // Only the width is taken from here for sizing: the height stays 60, so width 250 fixes the
    // button at 250 by 60.
    struct Inputs {
        qreal width = 250;
        QColor textColor = palette::color(palette::errorRed);
        QColor iconColor = palette::color(palette::errorRed);
        QColor borderColor = palette::color(palette::errorRed);
        // Called on click only when set.
        Callback onTap;
    };

    explicit OutlinedIconButton(Inputs inputs, QWidget *parent = nullptr);
    void setInputs(Inputs inputs);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs m_in;
};

} // namespace design
