/*
 * Draws one row of a label-value table. The constructor takes its corner style from
 * format::tableRowCorners(isFirst, isLast), outline() turns that style into a path, and paintEvent
 * fills and strokes the path. fitLabel splits the width between a fixed-width label and a value
 * that takes the rest, and it runs at construction and after every resize.
 */
#include "design_system/widgets/desktop/text/outlined_table_text.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/text/elided_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace design {

OutlinedTableText::OutlinedTableText(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_in(std::move(inputs)), m_corners(format::tableRowCorners(m_in.isFirst, m_in.isLast)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor grey = palette::color(palette::secondaryGrey);
    m_label = new ElidedLabel(m_in.label, fonts::font(13, 400), grey);
    m_value = new ElidedLabel(m_in.value, fonts::font(13, 600), grey);
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Ignored keeps the value's own size hint from widening the row; through its stretch of 1 the
    // value gets whatever width the label leaves.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(5);
    layout->addWidget(m_label);
    layout->addWidget(m_value, 1);
    fitLabel();
}

QPainterPath OutlinedTableText::outline() const {
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Only the corners named by m_corners get kRadius; a corner style other than all, top or
    // bottom leaves every corner square.
    const bool top = m_corners == format::RowCorners::all || m_corners == format::RowCorners::top;
    const bool bottom = m_corners == format::RowCorners::all || m_corners == format::RowCorners::bottom;
    const qreal rt = top ? kRadius : 0;
    const qreal rb = bottom ? kRadius : 0;
    QPainterPath path;
    // The path runs clockwise from the top-left, and each arc is swept by -90 degrees into the
    // next edge. With a zero radius the arc is skipped and the two lines meet at the corner.
    path.moveTo(r.left() + rt, r.top());
    path.lineTo(r.right() - rt, r.top());
    if (rt > 0) path.arcTo(QRectF(r.right() - 2 * rt, r.top(), 2 * rt, 2 * rt), 90, -90);
    path.lineTo(r.right(), r.bottom() - rb);
    if (rb > 0) path.arcTo(QRectF(r.right() - 2 * rb, r.bottom() - 2 * rb, 2 * rb, 2 * rb), 0, -90);
    path.lineTo(r.left() + rb, r.bottom());
    if (rb > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * rb, 2 * rb, 2 * rb), 270, -90);
    path.lineTo(r.left(), r.top() + rt);
    if (rt > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * rt, 2 * rt), 180, -90);
    path.closeSubpath();
    return path;
}

void OutlinedTableText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();
    p.fillPath(path, Qt::white);
    p.setPen(QPen(palette::color(palette::dividerGrey), 1));
    if (m_in.isFirst) {
        p.drawPath(path);
        return;
    }
    // The row above drew the shared line; draw the other three edges.
    p.setClipRect(QRectF(rect()).adjusted(0, 1, 0, 0));
    p.drawPath(path);
}

void OutlinedTableText::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitLabel();
}

void OutlinedTableText::fitLabel() {
    // The label keeps its length and leaves the value at least half the row.
    const int room = qMax(0, width() - 25);
    // The 25 is the 10 + 10 side margins plus the 5 spacing. Example: width 225 gives room 200. A
    // label wanting 150 beside a value wanting 60 gets min(150, max(100, 140)) = 140; beside a
    // value wanting 180 it gets max(100, 20) = 100.
    m_label->setFixedWidth(qMin(m_label->sizeHint().width(), qMax(room / 2, room - m_value->sizeHint().width())));
}

} // namespace design
