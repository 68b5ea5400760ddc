#pragma once

#include "design_system/widgets/desktop/text_fields/validated_text_field.h"

namespace design {

// Free text, optionally read-only or over several lines.
class TextTextFieldWeb : public ValidatedTextField {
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
        QString suffix{};
        bool readOnly = false;
        // 1 for ordinary fields; more wraps the text over that many lines and
        // Enter still submits (the chat input, which takes at most
        // text_rules::kChatMessageMax characters).
        int maxLines = 1;
    };

    explicit TextTextFieldWeb(Inputs inputs, QWidget *parent = nullptr);
};

} // namespace design
