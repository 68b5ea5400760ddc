#pragma once

#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

namespace design {

// Free text of at most 200 characters, typed or pasted, over five visible
// lines, with the "typed/200" counter under it. Enter starts a new line; the
// form reads the controller.
class LimitedTextFieldMobile : public ValidatedTextField {
    Q_OBJECT
public:
    struct Inputs {
        qreal width = 400;
        TextController *controller = nullptr;
        QColor textColor = palette::color(palette::textDark);
        FocusHandle *focusNode = nullptr;
    };

    explicit LimitedTextFieldMobile(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace design
