#pragma once

#include "design_system/look/palette.h"
#include "design_system/widgets/shared/callbacks.h"
#include "design_system/widgets/shared/painted_button.h"

namespace design {

// The fixed-size text button of every dialog and form. A press calls
// onPressed and does not wait for it, so a second press runs it again.
class StandardButton : public PaintedButton {
    Q_OBJECT
public:
    struct Inputs {
        QString label;
        qreal height = 40;
        qreal width = 150;
        QColor fillColor = palette::color(palette::primaryBlue);
        QColor textColor = Qt::white;
        qreal fontSize = 14;
        qreal radius = 10;
        Callback onPressed;
    };

    explicit StandardButton(Inputs inputs, QWidget *parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_in; }
    // Width set from outside (the message panel sizes its button from the window).
    void setButtonWidth(qreal width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs m_in;
};

} // namespace design
