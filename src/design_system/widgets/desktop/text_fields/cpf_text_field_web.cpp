/*
 * Configures a ValidatedTextField for a CPF: field kind Cpf, the caller's width rounded with a
 * fixed 50 px height, an id-card glyph and digits-only input hints. The caller's controller, focus
 * handle and callbacks pass through unchanged.
 */
#include "design_system/widgets/desktop/text_fields/cpf_text_field_web.h"

#include "design_system/widgets/desktop/text_fields/text_field_glyphs.h"

namespace design {

CPFTextFieldWeb::CPFTextFieldWeb(Inputs in, QWidget *parent)
    : ValidatedTextField(
          TextFieldSpec{
              .kind = text_rules::FieldKind::Cpf,
              .size = QSize(qRound(in.width), 50),
              .hint = QStringLiteral("CPF"),
              .icon = glyphs::idCard,
              .fontSize = 16,
              .idleIconColor = palette::idleBorderGrey,
              .textColor = in.textColor,
              .inputHints = Qt::ImhDigitsOnly,
          },
          TextFieldHooks{.controller = in.controller, .focusNode = in.focusNode, .onTap = in.onTap, .onSubmitted = in.onSubmitted},
          parent) {}

} // namespace design
