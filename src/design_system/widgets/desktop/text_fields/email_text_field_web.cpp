/*
 * Builds the e-mail field as a ValidatedTextField of the Email kind, with a fixed 50-pixel height,
 * the "E-mail" hint, font size 16, and Qt hints for e-mail characters without automatic capitals.
 */
#include "design_system/widgets/desktop/text_fields/email_text_field_web.h"

#include "design_system/widgets/desktop/text_fields/text_field_glyphs.h"

namespace design {

// Width is rounded to whole pixels, so 300.4 gives 300.
EmailTextFieldWeb::EmailTextFieldWeb(Inputs in, QWidget *parent)
    : ValidatedTextField(
          TextFieldSpec{
              .kind = text_rules::FieldKind::Email,
              .size = QSize(qRound(in.width), 50),
              .hint = QStringLiteral("E-mail"),
              .icon = in.icon,
              .fontSize = 16,
              .autofocus = in.autofocus,
              .textColor = in.textColor,
              .inputHints = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase,
          },
          TextFieldHooks{.controller = in.controller, .focusNode = in.focusNode, .onTap = in.onTap, .onSubmitted = in.onSubmitted},
          parent) {}

} // namespace design
