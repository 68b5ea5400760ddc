#pragma once

#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

namespace design {

// A whole number of at most nine digits, with an optional suffix ("Kg").
class NumberTextFieldWeb : public ValidatedTextField {
    Q_OBJECT
public:
    struct Inputs {
        qreal width = 300;
        qreal height = 50;
        QString hint{};
        Glyph icon{};
        qreal fontSize = 16;
        TextController *controller = nullptr;
        QColor textColor = palette::color(palette::textDark);
        FocusHandle *focusNode = nullptr;
        Callback onTap{};
        TextCallback onSubmitted{};
        TextCallback onChanged{};
        // Accepted as callers pass it (9); the field holds at most 9 digits.
        int maxLength = 9;
        QString suffix{};
    };

    explicit NumberTextFieldWeb(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace design
