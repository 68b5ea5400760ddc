/*
 * Builds the number field as a ValidatedTextField of the Number kind, taking size, hint, icon,
 * font size, suffix and colour from the caller, with Qt hints for formatted numbers.
 */
#include "design_system/widgets/desktop/text_fields/number_text_field_web.h"

#include "design_system/widgets/desktop/text_fields/text_field_glyphs.h"

namespace design {

// Width and height are rounded to whole pixels; Inputs::maxLength is not forwarded, while
// onChanged is.
NumberTextFieldWeb::NumberTextFieldWeb(Inputs in, QWidget *parent)
    : ValidatedTextField(
          TextFieldSpec{
              .kind = text_rules::FieldKind::Number,
              .size = QSize(qRound(in.width), qRound(in.height)),
              .hint = in.hint,
              .icon = in.icon,
              .fontSize = in.fontSize,
              .suffix = in.suffix,
              .textColor = in.textColor,
              .inputHints = Qt::ImhFormattedNumbersOnly,
          },
          TextFieldHooks{.controller = in.controller, .focusNode = in.focusNode, .onTap = in.onTap, .onSubmitted = in.onSubmitted, .onChanged = in.onChanged},
          parent) {}

} // namespace design
