/*
 * Builds the sign-up top bar once, in the constructor. A back button and a fixed title share one
 * row, with the step subtitle under it, and equal stretches above and below centre both vertically
 * on a plain white fill. Only the subtitle can change afterwards, through setSubtitle.
 */
#include "design_system/widgets/desktop/bars/body_app_bar_web.h"

#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/text/elided_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace design {

BodyAppBarWeb::BodyAppBarWeb(Inputs inputs, QWidget *parent) : QWidget(parent), m_in(std::move(inputs)) {
    // The width comes from the inputs, but the height is always kHeight; the height input is never
    // read.
    setFixedSize(qRound(m_in.width), kHeight);
    const QColor dark = palette::color(palette::textDark);
    m_back = new SimpleIconButton({.height = 40, .width = 40, .fillColor = Qt::transparent, .iconColor = dark,
                                   .iconSize = 35, .radius = 50, .icon = glyphs::arrowBack, .tooltip = {}, .onTap = [this] {
                                       // onBack is checked on each tap, so an empty callback
                                       // leaves the button doing nothing.
                                       if (m_in.onBack) m_in.onBack();
                                   }});

    m_title = new ElidedLabel(QStringLiteral("Criar Conta"), fonts::font(40, 400), dark);
    m_title->setLetterSpacing(3.5);
    m_title->setAlignment(Qt::AlignCenter);
    m_subtitle = new ElidedLabel(m_in.subtitle, fonts::font(16, 500), palette::color(palette::secondaryGrey));
    m_subtitle->setLetterSpacing(1.5);
    m_subtitle->setAlignment(Qt::AlignCenter);
    // The subtitle is one 16-pixel line times 1.2 tall, 19 after rounding. The Ignored horizontal
    // policy keeps a long subtitle from widening the layout.
    m_subtitle->setFixedHeight(qRound(16 * 1.2));
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(m_back, 0, Qt::AlignVCenter);
    // Free space is split one part before the title and two parts after it, so the title sits left
    // of the bar's middle.
    top->addStretch(1);
    top->addWidget(m_title);
    top->addStretch(2);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addLayout(top);
    column->addWidget(m_subtitle);
    column->addStretch(1);
}

void BodyAppBarWeb::setSubtitle(const QString &subtitle) { m_subtitle->setText(subtitle); }

void BodyAppBarWeb::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

} // namespace design
