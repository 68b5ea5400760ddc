/*
 * Builds a fixed-height panel that holds a justified WrappedText inset 15 px on every side. Behind
 * the text it paints a white rounded background with a 1 px divider-grey border.
 */
#include "design_system/widgets/desktop/text/outlined_information_text.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/text/wrapped_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace design {

OutlinedInformationText::OutlinedInformationText(Inputs inputs, QWidget *parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_text = new WrappedText(inputs.text, fonts::font(16, 400), palette::color(palette::textDark));
    m_text->setAlignment(Qt::AlignJustify);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->addWidget(m_text, 1);
}

void OutlinedInformationText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1 px pen on pixel centres, so the border is crisp and its
    // outer half is not cut off by the widget edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, Qt::white);
    p.setPen(QPen(palette::color(palette::dividerGrey), 1));
    p.drawPath(path);
}

} // namespace design
