#pragma once

#include "design_system/widgets/desktop/text_fields/text_field_glyphs.h"
#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

namespace design {

// The e-mail field of the mobile-style forms: the label "E-mail" above a
// rounder, grey-filled field; red while the text is not a valid address.
class EmailTextFieldMobile : public ValidatedTextField {
    Q_OBJECT
public:
    struct Inputs {
        qreal width = 300;
        QString hint{};  // an example address
        TextController *controller = nullptr;
        QColor textColor = palette::color(palette::textDark);
        FocusHandle *focusNode = nullptr;
        Callback onTap{};
        TextCallback onSubmitted{};
    };

    explicit EmailTextFieldMobile(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace design
