/*
 * Lays out a dialog's closing row from left to right: the leading widget or a stretch, then cancel
 * and confirm buttons with fixed red and green fills, then a stretch when centred. Both buttons
 * are built from the shared size inputs. The callbacks move into the buttons, so the row keeps
 * only pointers to them.
 */
#include "design_system/widgets/desktop/buttons/dialog_button_row.h"

#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"

#include <QHBoxLayout>

namespace design {

DialogButtonRow::DialogButtonRow(Inputs in, QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(in.margins);
    row->setSpacing(in.spacing);
    // The leading widget is reparented to the row and gets stretch 1, so it takes the spare width
    // and pushes the buttons right.
    if (in.leading) {
        in.leading->setParent(this);
        row->addWidget(in.leading, 1);
    } else {
        row->addStretch(1);
    }
    m_cancel = new StandardButton({.label = in.cancelLabel,
                                   .height = in.height,
                                   .width = in.cancelWidth,
                                   .fillColor = palette::color(palette::errorRed),
                                   .fontSize = in.fontSize,
                                   .onPressed = std::move(in.onCancel)},
                                  this);
    row->addWidget(m_cancel);
    m_confirm = new StandardButton({.label = in.confirmLabel,
                                    .height = in.height,
                                    .width = in.confirmWidth,
                                    .fillColor = palette::color(palette::successGreen),
                                    .fontSize = in.fontSize,
                                    .onPressed = std::move(in.onConfirm)},
                                   this);
    row->addWidget(m_confirm);
    // With stretches on both sides the buttons sit in the middle. When a leading widget is
    // present, it shares the spare width equally with this trailing stretch.
    if (in.centred) row->addStretch(1);
}

} // namespace design
