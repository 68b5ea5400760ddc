/*
 * Declares the state-registration field; callers set its few options through the Inputs aggregate.
 */
#pragma once

#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

namespace design {

// A state registration: digits only, any length.
class StateRegistrationTextFieldWeb : public ValidatedTextField {
    Q_OBJECT
public:
    // Members left out of a designated initialiser keep these defaults: width 300, no controller
    // and no focus handle.
    struct Inputs {
        qreal width = 300;
        TextController *controller = nullptr;
        QColor textColor = palette::color(palette::textDark);
        FocusHandle *focusNode = nullptr;
        Callback onTap{};
        TextCallback onSubmitted{};
    };

    explicit StateRegistrationTextFieldWeb(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace design
