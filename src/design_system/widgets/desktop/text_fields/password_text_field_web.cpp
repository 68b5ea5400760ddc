/*
 * Builds the password field as a ValidatedTextField of the Password kind, with the lock icon, font
 * size 16 and the eye as its trailing action.
 */
#include "design_system/widgets/desktop/text_fields/password_text_field_web.h"

#include "design_system/widgets/desktop/text_fields/text_field_glyphs.h"

namespace design {

// The Qt hints mark the text hidden and sensitive and turn off predictive text; icon and font are
// fixed, not set by the caller.
PasswordTextFieldWeb::PasswordTextFieldWeb(Inputs in, QWidget *parent)
    : ValidatedTextField(
          TextFieldSpec{
              .kind = text_rules::FieldKind::Password,
              .size = QSize(qRound(in.width), qRound(in.height)),
              .hint = in.hint,
              .icon = glyphs::lock,
              .fontSize = 16,
              .trailing = TrailingAction::PasswordEye,
              .textColor = in.textColor,
              .inputHints = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText,
          },
          TextFieldHooks{.controller = in.controller, .focusNode = in.focusNode, .onTap = in.onTap, .onSubmitted = in.onSubmitted},
          parent) {}

} // namespace design
