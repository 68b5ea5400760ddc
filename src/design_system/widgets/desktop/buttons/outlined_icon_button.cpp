#include "design_system/widgets/desktop/buttons/outlined_icon_button.h"

#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace design {
namespace {
const QString kLabel = QStringLiteral("Desconectar");
constexpr qreal kHeight = 60, kRadius = 10, kPadding = 10, kIconSize = 20, kGap = 10, kFontSize = 16;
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
    path.addRoundedRect(r, kRadius, kRadius);
    p.fillPath(path, palette::color(palette::lightSurface));
    paintInteraction(p, r, kRadius, palette::color(palette::lightSurface));
    p.setPen(QPen(m_in.borderColor, 1));
    p.drawPath(path);

    const QFont f = fonts::font(kFontSize, 500);
    const qreal inner = width() - 2 * kPadding;
    const qreal labelMax = qMax<qreal>(0, inner - kIconSize - kGap);
    const QString shown = QFontMetricsF(f).elidedText(kLabel, Qt::ElideRight, labelMax);
    const qreal labelWidth = QFontMetricsF(f).horizontalAdvance(shown);
    const qreal left = kPadding + qMax<qreal>(0, (inner - kIconSize - kGap - labelWidth) / 2);
    paintGlyph(p, QRectF(left, (height() - kIconSize) / 2, kIconSize, kIconSize), glyphs::logout, m_in.iconColor,
               int(kIconSize));
    p.setFont(f);
    p.setPen(m_in.textColor);
    p.drawText(QRectF(left + kIconSize + kGap, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace design
