#pragma once

#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

namespace design {

// A CPF, typed as digits and shown as 000.000.000-00; red while it is not a
// valid CPF.
class CPFTextFieldWeb : public ValidatedTextField {
    Q_OBJECT
public:
    struct Inputs {
        qreal width = 300;
        TextController *controller = nullptr;
        QColor textColor = palette::color(palette::textDark);
        FocusHandle *focusNode = nullptr;
        Callback onTap{};
        TextCallback onSubmitted{};
    };

    explicit CPFTextFieldWeb(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace design
