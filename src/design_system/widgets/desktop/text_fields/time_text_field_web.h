#pragma once

#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

#include <QTime>

namespace design {

// A read-only field filled from the time picker: a tap, Enter, Space, Alt+Down
// or F4 opens the picker at the
// current time and a picked time is written as "HH:mm" on a 24-hour clock;
// cancelling leaves the text as it was.
class TimeTextFieldWeb : public ValidatedTextField {
    Q_OBJECT
public:
    struct Inputs {
        qreal width = 300;
        QString hint{};
        Glyph icon{};
        TextController *controller = nullptr;
        QColor textColor = palette::color(palette::textDark);
        FocusHandle *focusNode = nullptr;
        TextCallback onSubmitted{};
        QString suffix{};
        // The current time; tests pass a fixed one.
        std::function<QTime()> now{};
    };

    explicit TimeTextFieldWeb(Inputs inputs, QWidget *parent = nullptr);

    // The open picker's layer (invalid while none is open).
    LayerHandle pickerLayer() const { return m_picker; }

protected:
    void tapped() override;
    bool opensPickerOnKeys() const override { return true; }

private:
    std::function<QTime()> m_now;
    LayerHandle m_picker;
};

} // namespace design
