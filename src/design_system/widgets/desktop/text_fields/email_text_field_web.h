/*
 * Declares the e-mail field, whose caller-set options travel in one Inputs aggregate passed by
 * value to the constructor.
 */
#pragma once

#include "design_system/widgets/desktop/text_fields/validated_text_field.h"
#include "design_system/widgets/desktop/text_fields/text_field_glyphs.h"

namespace design {

// An e-mail address; red while it is not a valid address.
class EmailTextFieldWeb : public ValidatedTextField {
    Q_OBJECT
public:
    // Options left out of a designated initialiser keep these defaults, such as width 300 and the
    // envelope icon.
    struct Inputs {
        qreal width = 300;
        Glyph icon = glyphs::envelope;
        TextController *controller = nullptr;
        QColor textColor = palette::color(palette::textDark);
        FocusHandle *focusNode = nullptr;
        Callback onTap{};
        TextCallback onSubmitted{};
        bool autofocus = false;
    };

    explicit EmailTextFieldWeb(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace design
