#pragma once

#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

#include <QDate>

namespace design {

// A read-only field filled from the date picker: a tap, Enter, Space,
// Alt+Down or F4 opens the picker
// (1 January 1940 to the same day next year) and a picked date is written as
// "05/03/2024"; cancelling leaves the text as it was.
class DateTextFieldWeb : public ValidatedTextField {
    Q_OBJECT
public:
    struct Inputs {
        qreal width = 300;
        QString hint{};
        Glyph icon{};
        qreal fontSize = 16;
        TextController *controller = nullptr;
        QColor textColor = palette::color(palette::textDark);
        FocusHandle *focusNode = nullptr;
        TextCallback onSubmitted{};
        QString suffix{};
        QString helpText{};
        // Today's date; tests pass a fixed one.
        std::function<QDate()> today{};
    };

    explicit DateTextFieldWeb(Inputs inputs, QWidget *parent = nullptr);

    // The open picker's layer (invalid while none is open).
    LayerHandle pickerLayer() const { return m_picker; }

protected:
    void tapped() override;
    bool opensPickerOnKeys() const override { return true; }

private:
    QString m_helpText;
    std::function<QDate()> m_today;
    LayerHandle m_picker;
};

} // namespace design
