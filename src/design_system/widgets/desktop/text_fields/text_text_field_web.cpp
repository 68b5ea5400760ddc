/*
 * Builds the free-text field as a ValidatedTextField of the Text kind. Size, hint, icon, font,
 * suffix, read-only flag and colour pass straight through, with a 12-pixel gap after the icon.
 */
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"

#include "design_system/text_rules/field_rules.h"
#include "design_system/widgets/desktop/text_fields/text_field_glyphs.h"

namespace design {

// A maxLines below 1 is raised to 1, so 0 or -3 give 1. Only a field of more than one line gets
// the chat character limit; otherwise -1 is passed.
TextTextFieldWeb::TextTextFieldWeb(Inputs in, QWidget *parent)
    : ValidatedTextField(
          TextFieldSpec{
              .kind = text_rules::FieldKind::Text,
              .size = QSize(qRound(in.width), qRound(in.height)),
              .hint = in.hint,
              .icon = in.icon,
              .fontSize = in.fontSize,
              .iconGapAfter = 12,
              .suffix = in.suffix,
              .readOnly = in.readOnly,
              .maxLines = qMax(1, in.maxLines),
              // The multi-line field is the chat input.
              .maxCharacters = in.maxLines > 1 ? text_rules::kChatMessageMax : -1,
              .textColor = in.textColor,
          },
          TextFieldHooks{.controller = in.controller, .focusNode = in.focusNode, .onTap = in.onTap, .onSubmitted = in.onSubmitted},
          parent) {}

} // namespace design
