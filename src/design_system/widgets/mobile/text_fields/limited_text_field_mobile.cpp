/*
 * Configures a ValidatedTextField as a mobile, multi-line field of the Limited kind with a counter
 * and five visible lines; all behaviour comes from that base through the spec and hooks.
 */
#include "design_system/widgets/mobile/text_fields/limited_text_field_mobile.h"

namespace design {

// The width is rounded to whole pixels (400.6 gives 401), and the height stays 180 whatever the
// width.
LimitedTextFieldMobile::LimitedTextFieldMobile(Inputs in, QWidget *parent)
    : ValidatedTextField(
          TextFieldSpec{
              .kind = text_rules::FieldKind::Limited,
              .size = QSize(qRound(in.width), 180),
              .hint = QStringLiteral("Descreva seu problema"),
              .fontSize = 14,
              .mobile = true,
              .maxLines = 5,
              .counter = true,
              .textColor = in.textColor,
              .inputHints = Qt::ImhMultiLine,
          },
          TextFieldHooks{.controller = in.controller, .focusNode = in.focusNode}, parent) {}

} // namespace design
