/*
 * Paints a sign-out button with fixed text: a light rounded panel with a 1 px coloured border, and
 * the logout glyph and label centred together as one group. Inputs supply only the width, the
 * colours and the tap callback. setInputs resizes and repaints, and a click calls onTap when it is
 * set.
 */
#include "design_system/widgets/desktop/buttons/outlined_icon_button.h"

#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace design {
namespace {
const QString kLabel = QStringLiteral("Desconectar");
// The height is fixed here, so every instance is kHeight tall whatever width Inputs gives.
constexpr qreal kHeight = 60, kOutlinedRadius = 10, kPadding = 10, kOutlinedIconSize = 20, kGap = 10, kFontSize = 16;
}

OutlinedIconButton::OutlinedIconButton(Inputs inputs, QWidget *parent) : PaintedButton(parent) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_in.onTap) m_in.onTap();
    });
    setText(kLabel);
    setAccessibleName(kLabel);
    setInputs(std::move(inputs));
}

void OutlinedIconButton::setInputs(Inputs inputs) {
    m_in = std::move(inputs);
    setFixedSize(qRound(m_in.width), qRound(kHeight));
    update();
}

QSize OutlinedIconButton::sizeHint() const { return QSize(qRound(m_in.width), qRound(kHeight)); }

void OutlinedIconButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, kOutlinedRadius, kOutlinedRadius);
    p.fillPath(path, palette::color(palette::lightSurface));
    paintInteraction(p, r, kOutlinedRadius, palette::color(palette::lightSurface));
    p.setPen(QPen(m_in.borderColor, 1));
    p.drawPath(path);

    const QFont f = fonts::font(kFontSize, 500);
    const qreal inner = width() - 2 * kPadding;
    // Room left for the label after padding, icon and gap. At the default width of 250 that is 250
    // − 20 − 20 − 10 = 200, and a longer label is cut with an ellipsis.
    const qreal labelMax = qMax<qreal>(0, inner - kOutlinedIconSize - kGap);
    const QString shown = QFontMetricsF(f).elidedText(kLabel, Qt::ElideRight, labelMax);
    const qreal labelWidth = QFontMetricsF(f).horizontalAdvance(shown);
    // Centres icon and label as one group. A label 90 wide at width 250 gives left = 10 + (200 −
    // 90) / 2 = 65, so the icon starts at 65 and the text at 95. The qMax stops a negative offset
    // when the label fills all the room.
    const qreal left = kPadding + qMax<qreal>(0, (inner - kOutlinedIconSize - kGap - labelWidth) / 2);
    paintGlyph(p, QRectF(left, (height() - kOutlinedIconSize) / 2, kOutlinedIconSize, kOutlinedIconSize), glyphs::logout, m_in.iconColor,
               int(kOutlinedIconSize));
    p.setFont(f);
    p.setPen(m_in.textColor);
    p.drawText(QRectF(left + kOutlinedIconSize + kGap, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace design
