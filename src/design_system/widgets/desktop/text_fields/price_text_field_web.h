#pragma once

#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

namespace design {

// A price typed as cents and shown as money, "R$ 12.345,67".
class PriceTextFieldWeb : public ValidatedTextField {
    Q_OBJECT
public:
    struct Inputs {
        TextController *controller = nullptr;
        QColor textColor = palette::color(palette::textDark);
        FocusHandle *focusNode = nullptr;
        Callback onTap{};
        TextCallback onSubmitted{};
        TextCallback onChanged{};
        // Accepted as callers pass it (12); the field holds at most "R$ 99.999,99".
        int maxLength = 12;
    };

    explicit PriceTextFieldWeb(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace design
