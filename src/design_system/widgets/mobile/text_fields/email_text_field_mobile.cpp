/*
 * Configures the shared text field as the mobile e-mail input: Email kind, 88 px high with an
 * "E-mail" label, which leaves a 60 px box, an envelope icon, and input hints for e-mail
 * characters without auto-capitalisation. onChanged and onSearch are not passed on and stay empty.
 */
#include "design_system/widgets/mobile/text_fields/email_text_field_mobile.h"

namespace design {

EmailTextFieldMobile::EmailTextFieldMobile(Inputs in, QWidget *parent)
    : ValidatedTextField(
          TextFieldSpec{
              .kind = text_rules::FieldKind::Email,
              .size = QSize(qRound(in.width), 88),
              .hint = in.hint,
              .icon = glyphs::envelope,
              .fontSize = 16,
              .idleIconColor = palette::hintDark,
              .mobile = true,
              .label = QStringLiteral("E-mail"),
              .textColor = in.textColor,
              .inputHints = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase,
          },
          TextFieldHooks{.controller = in.controller, .focusNode = in.focusNode, .onTap = in.onTap,
                         .onSubmitted = in.onSubmitted},
          parent) {}

} // namespace design
