#pragma once

#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/text/text_label.h"

#include <QRgb>

namespace design {

// How a label's text looks: the face's size and weight, and its colour.
struct LabelStyle {
    qreal size = 14;
    int weight = 400;
    QRgb color = palette::textDark;

    constexpr LabelStyle withWeight(int w) const { return {size, w, color}; }
    constexpr LabelStyle withColor(QRgb c) const { return {size, weight, c}; }
};

// The looks that several screens share; a look that one screen alone has
// is written where it is used.
namespace label_styles {

// The heading of a dialog ("Pagamento do Frete").
inline constexpr LabelStyle dialogTitle{22, 600, palette::textDark};
// The heading of a smaller dialog or a panel ("Selecione um frete").
inline constexpr LabelStyle panelTitle{20, 600, palette::textDark};
// The title over a group of a form's fields ("Local de partida").
inline constexpr LabelStyle sectionTitle{18, 600, palette::textDark};
// The title over one field or choice ("Tipo da carga").
inline constexpr LabelStyle fieldTitle{16, 600, palette::textDark};
// A dialog's message in place of content ("Nenhum motorista encontrado!" in 700).
inline constexpr LabelStyle message{16, 500, palette::textDark};
// A dialog's running text and captions.
inline constexpr LabelStyle body{15, 500, palette::textDark};
// Smaller running text: a record's lines, an instruction.
inline constexpr LabelStyle bodySmall{14, 500, palette::textDark};
// The grey caption over a form's field, and a form's small hint.
inline constexpr LabelStyle caption{13, 400, palette::mutedGrey};
// The grey line under a page's or a chart's title.
inline constexpr LabelStyle subtitle{15, 400, palette::secondaryGrey};
// The red line under a form that says why it was not sent.
inline constexpr LabelStyle formError{14, 500, palette::errorRed};
// A grey aside beside a form's link ("Não possui uma conta?").
inline constexpr LabelStyle formAside{14, 400, palette::secondaryGrey};

} // namespace label_styles

// Gives the label the style's face and colour. The colour goes in the
// label's palette, so a screen may still restyle it as a whole.
void applyLabelStyle(QLabel *label, const LabelStyle &style);

// A plain-text label in the style.
TextLabel *styledLabel(const QString &text, const LabelStyle &style, QWidget *parent = nullptr);

} // namespace design
