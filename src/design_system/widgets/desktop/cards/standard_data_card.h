#pragma once

#include "design_system/look/icons.h"
#include "design_system/widgets/shared/callbacks.h"

#include <QWidget>

namespace design {

class SimpleIconButton;
class WrappedText;

// A value the user copies, such as the Pix copy-and-paste code. The copy
// button puts exactly the value on the clipboard and then shows the
// standard toast.
class StandardDataCard : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        qreal height = 140;  // accepted; the card is always 140 high
        Glyph icon{};          // accepted; the card always shows the Pix symbol
        QString value{};
        QString label{};        // caption over the value and end of the button's tool tip
        qreal fontSize = 12;  // accepted; the value is always drawn at 12
    };

    static constexpr int kPanelHeight = 140;
    static constexpr int kSpacing = 5;

    explicit StandardDataCard(Inputs inputs, QWidget *parent = nullptr);

    SimpleIconButton *copyButton() const { return m_copy; }
    const WrappedText *valueView() const { return m_value; }
    // Copies the value and shows the toast, as the button does.
    void copy();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs m_in;
    WrappedText *m_value;
    SimpleIconButton *m_copy;
};

} // namespace design
