#pragma once

#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

namespace design {

// A phone number shown as (00) 0000-0000 or (00) 00000-0000; red unless it is
// a mobile number (DD) 9XXXX-XXXX.
class PhoneTextFieldWeb : public ValidatedTextField {
    Q_OBJECT
public:
    struct Inputs {
        qreal width = 300;
        qreal height = 50;
        QString hint{};
        TextController *controller = nullptr;
        QColor textColor = palette::color(palette::textDark);
        FocusHandle *focusNode = nullptr;
        Callback onTap{};
        TextCallback onSubmitted{};
    };

    explicit PhoneTextFieldWeb(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace design
