/*
 * Builds the state-registration field as a ValidatedTextField of the StateRegistration kind, with
 * a 50-pixel height, a fixed hint, font size 16 and the digits-only input hint.
 */
#include "design_system/widgets/desktop/text_fields/state_registration_text_field_web.h"

#include "design_system/widgets/desktop/text_fields/text_field_glyphs.h"

namespace design {

// Only width, text colour, controller, focus handle and the tap and submit callbacks come from the
// caller.
StateRegistrationTextFieldWeb::StateRegistrationTextFieldWeb(Inputs in, QWidget *parent)
    : ValidatedTextField(
          TextFieldSpec{
              .kind = text_rules::FieldKind::StateRegistration,
              .size = QSize(qRound(in.width), 50),
              .hint = QStringLiteral("Inscrição Estadual"),
              .icon = glyphs::lnrE889,
              .fontSize = 16,
              .textColor = in.textColor,
              .inputHints = Qt::ImhDigitsOnly,
          },
          TextFieldHooks{.controller = in.controller, .focusNode = in.focusNode, .onTap = in.onTap, .onSubmitted = in.onSubmitted},
          parent) {}

} // namespace design
