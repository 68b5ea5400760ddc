#pragma once

#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

namespace design {

// A password, shown as "*" until the eye is tapped; red under 8 characters.
class PasswordTextFieldWeb : public ValidatedTextField {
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

    explicit PasswordTextFieldWeb(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace design
