#pragma once

#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

namespace design {

// A CNPJ, typed as digits and shown as 00.000.000/0000-00; red while it is
// not a valid CNPJ.
class CNPJTextFieldWeb : public ValidatedTextField {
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

    explicit CNPJTextFieldWeb(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace design
