/*
 * Builds the price field as a ValidatedTextField of the Price kind, with a fixed 270×60 size, the
 * freight-price hint, the money icon and font size 15.
 */
#include "design_system/widgets/desktop/text_fields/price_text_field_web.h"

#include "design_system/widgets/desktop/text_fields/text_field_glyphs.h"

namespace design {

// No width comes from the caller and Inputs::maxLength is not forwarded; onChanged is.
PriceTextFieldWeb::PriceTextFieldWeb(Inputs in, QWidget *parent)
    : ValidatedTextField(
          TextFieldSpec{
              .kind = text_rules::FieldKind::Price,
              .size = QSize(270, 60),
              .hint = QStringLiteral("Preço do frete"),
              .icon = glyphs::moneyBill,
              .fontSize = 15,
              .textColor = in.textColor,
              .inputHints = Qt::ImhFormattedNumbersOnly,
          },
          TextFieldHooks{.controller = in.controller, .focusNode = in.focusNode, .onTap = in.onTap, .onSubmitted = in.onSubmitted, .onChanged = in.onChanged},
          parent) {}

} // namespace design
