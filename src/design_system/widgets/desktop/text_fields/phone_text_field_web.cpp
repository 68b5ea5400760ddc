/*
 * Builds the phone field as a ValidatedTextField of the Phone kind, with the telephone icon, font
 * size 16 and Qt's digits-only input hint.
 */
#include "design_system/widgets/desktop/text_fields/phone_text_field_web.h"

#include "design_system/widgets/desktop/text_fields/text_field_glyphs.h"

namespace design {

// Width and height are rounded to whole pixels; hint and text colour come from the caller.
PhoneTextFieldWeb::PhoneTextFieldWeb(Inputs in, QWidget *parent)
    : ValidatedTextField(
          TextFieldSpec{
              .kind = text_rules::FieldKind::Phone,
              .size = QSize(qRound(in.width), qRound(in.height)),
              .hint = in.hint,
              .icon = glyphs::telephone,
              .fontSize = 16,
              .textColor = in.textColor,
              .inputHints = Qt::ImhDigitsOnly,
          },
          TextFieldHooks{.controller = in.controller, .focusNode = in.focusNode, .onTap = in.onTap, .onSubmitted = in.onSubmitted},
          parent) {}

} // namespace design
