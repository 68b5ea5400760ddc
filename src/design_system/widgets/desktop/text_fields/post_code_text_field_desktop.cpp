/*
 * Builds the postal-code field as a ValidatedTextField of the PostCode kind, with a fixed 50-pixel
 * height, the "CEP" hint, font size 15 and the digits-only input hint.
 */
#include "design_system/widgets/desktop/text_fields/post_code_text_field_desktop.h"

#include "design_system/widgets/desktop/text_fields/text_field_glyphs.h"

namespace design {

// The Search trailing action is set only when showSearch is true, but onSearch is forwarded in
// either case.
PostCodeTextFieldDesktop::PostCodeTextFieldDesktop(Inputs in, QWidget *parent)
    : ValidatedTextField(
          TextFieldSpec{
              .kind = text_rules::FieldKind::PostCode,
              .size = QSize(qRound(in.width), 50),
              .hint = QStringLiteral("CEP"),
              .icon = glyphs::lnrE867,
              .fontSize = 15,
              .trailing = in.showSearch ? TrailingAction::Search : TrailingAction::None,
              .textColor = in.textColor,
              .inputHints = Qt::ImhDigitsOnly,
          },
          TextFieldHooks{.controller = in.controller, .focusNode = in.focusNode, .onTap = in.onTap, .onSubmitted = in.onSubmitted, .onSearch = in.onSearch},
          parent) {}

} // namespace design
