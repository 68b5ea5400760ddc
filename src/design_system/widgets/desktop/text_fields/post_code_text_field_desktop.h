#pragma once

#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

namespace design {

// A postal code shown as 00.000-000; red until complete. The search button
// only runs the caller's onSearch: the field never looks the code up.
class PostCodeTextFieldDesktop : public ValidatedTextField {
    Q_OBJECT
public:
    struct Inputs {
        qreal width = 300;
        TextController *controller = nullptr;
        QColor textColor = palette::color(palette::textDark);
        FocusHandle *focusNode = nullptr;
        Callback onTap{};
        TextCallback onSubmitted{};
        AsyncCallback onSearch{};
        bool showSearch = false;
    };

    explicit PostCodeTextFieldDesktop(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace design
