/*
 * Wraps a switch in a fixed 350 by 60 white panel with an elided title to its right. The switch
 * owns the value: value and setValue forward to it, and focus given to the panel goes to it. Its
 * focusChanged signal repaints the panel, so the border colour follows its focus.
 */
#include "design_system/widgets/desktop/buttons/title_switch_button_web.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/generic_switch_button_web.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace design {

TitleSwitchButtonWeb::TitleSwitchButtonWeb(QString title, bool value, FlagCallback onChanged, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_switch(new GenericSwitchButtonWeb(value, std::move(onChanged), this)) {
    setFixedSize(350, 60);
    setFocusProxy(m_switch);
    setAccessibleName(m_title);
    m_switch->move(4, 10);
    connect(m_switch, &GenericSwitchButtonWeb::focusChanged, this, [this] { update(); });
}

bool TitleSwitchButtonWeb::value() const { return m_switch->value(); }
void TitleSwitchButtonWeb::setValue(bool value) { m_switch->setValue(value); }

void TitleSwitchButtonWeb::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 pen width so the stroke stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(r, 7, 7);
    p.fillPath(path, Qt::white);
    p.setPen(QPen(palette::color(m_switch->hasFocus() ? palette::primaryBlue : palette::idleBorderGrey), 1.5));
    p.drawPath(path);
    const QFont f = fonts::font(13, 500);
    p.setFont(f);
    p.setPen(palette::color(palette::textDark));
    // The text starts 48 px in: the switch's x of 4, a 40 px span and a 4 px gap. At the fixed
    // width that leaves 350 − 48 − 10 = 292 px before eliding.
    const int left = 4 + 40 + 4;
    const QRect text(left, 0, width() - left - 10, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(m_title, Qt::ElideRight, text.width()));
}

} // namespace design
