/*
 * Paints a rounded, filled button whose icon and optional label are centred together as one group.
 * iconRect works out the group's width, cutting the label to fit inside the padding, and labelRect
 * places the label after the icon. paintEvent draws the fill, PaintedButton's interaction look,
 * the icon and the elided label from these rectangles. Clicks run onTap.
 */
#include "design_system/widgets/desktop/buttons/icon_filled_button.h"

#include "design_system/look/fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace design {
namespace {
constexpr qreal kFilledPadding = 10;
constexpr qreal kFilledGap = 12;
}

IconFilledButton::IconFilledButton(Inputs inputs, QWidget *parent) : PaintedButton(parent) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_in.onTap) m_in.onTap();  // the task runs on its own; a new tap starts another
    });
    setInputs(std::move(inputs));
}

void IconFilledButton::setInputs(Inputs inputs) {
    m_in = std::move(inputs);
    setAccessibleName(m_in.label);
    setFixedSize(qRound(m_in.width), qRound(m_in.height));
    update();
}

QSize IconFilledButton::sizeHint() const { return QSize(qRound(m_in.width), qRound(m_in.height)); }

QRectF IconFilledButton::iconRect() const {
    const qreal inner = width() - 2 * kFilledPadding;
    qreal content = m_in.iconSize;
    qreal labelWidth = 0;
    if (!m_in.label.isEmpty()) {
        labelWidth = QFontMetricsF(fonts::font(m_in.fontSize, 500)).horizontalAdvance(m_in.label);
        // The label may use only what the icon and gap leave of the inner width, and never less
        // than zero.
        labelWidth = qMin(labelWidth, qMax<qreal>(0, inner - m_in.iconSize - kFilledGap));
        content += kFilledGap + labelWidth;
    }
    // The group is centred inside the padding and clamped at the left edge. With width 200, icon
    // 24 and a 100-wide label, the group is 136 wide and starts at 10 + 22 = 32.
    const qreal left = kFilledPadding + qMax<qreal>(0, (inner - content) / 2);
    return QRectF(left, (height() - m_in.iconSize) / 2, m_in.iconSize, m_in.iconSize);
}

QRectF IconFilledButton::labelRect() const {
    if (m_in.label.isEmpty()) return {};
    const QRectF icon = iconRect();
    const qreal left = icon.right() + kFilledGap;
    const qreal labelWidth = QFontMetricsF(fonts::font(m_in.fontSize, 500)).horizontalAdvance(m_in.label);
    // The extra pixel is slack, so a label that just fits is not elided. The right padding caps
    // the width.
    return QRectF(left, 0, qMin(labelWidth + 1, width() - kFilledPadding - left), height());
}

void IconFilledButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    path.addRoundedRect(r, m_in.radius, m_in.radius);
    p.fillPath(path, m_in.fillColor);
    paintInteraction(p, r, m_in.radius, m_in.fillColor);
    paintGlyph(p, iconRect(), m_in.icon, m_in.iconColor, qRound(m_in.iconSize));
    if (!m_in.label.isEmpty()) {
        const QRectF lr = labelRect();
        const QFont f = fonts::font(m_in.fontSize, 500);
        p.setFont(f);
        p.setPen(m_in.textColor);
        const QString shown = QFontMetricsF(f).elidedText(m_in.label, Qt::ElideRight, lr.width());
        p.drawText(lr, Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
}

} // namespace design
