/*
 * Implements the small layout helpers the section builders use: caption, specimen, row, column and
 * stage. Each returns a new parentless QWidget, and all but caption lay out with zero margins.
 * Widgets passed in become children once added to the helper's layout, so the caller hands over
 * ownership. stage wraps its content in the private Stage class, which paints a mock page behind a
 * centered component.
 */
#include "design_system/gallery/gallery_widgets.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace design::gallery {

QWidget *caption(const QString &text) {
    auto *label = new QLabel(text);
    label->setFont(fonts::font(12, 400));
    label->setStyleSheet(QStringLiteral("color: #7F7F81; background: transparent;"));
    return label;
}

// Places the component above its caption, both left-aligned. The trailing stretch keeps them at
// the top when the surrounding row makes the box taller.
QWidget *specimen(QWidget *component, const QString &text) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(component, 0, Qt::AlignLeft);
    layout->addWidget(caption(text), 0, Qt::AlignLeft);
    layout->addStretch();
    return box;
}

// Items are top-aligned, and a trailing stretch packs them to the left at their natural widths
// instead of spreading them across the row.
QWidget *row(const QList<QWidget *> &items, int spacing) {
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *item : items) layout->addWidget(item, 0, Qt::AlignTop);
    layout->addStretch();
    return box;
}

QWidget *column(const QList<QWidget *> &items, int spacing) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *item : items) layout->addWidget(item);
    return box;
}

namespace {
class Stage : public QWidget {
public:
    // Places the content at its sizeHint, centered with integer division: a 130×110 hint in a
    // 360×220 stage lands at (115, 55). If the hint is larger than the stage, the offset goes
    // negative and the edges fall outside the stage.
    Stage(QWidget *content, QSize size, bool dimmed) : m_dimmed(dimmed) {
        setFixedSize(size);
        content->setParent(this);
        const QSize hint = content->sizeHint();
        content->setGeometry(QRect(QPoint((size.width() - hint.width()) / 2, (size.height() - hint.height()) / 2), hint));
    }

protected:
    // Painting order: clip to the rounded frame, fill pale blue, draw a white sidebar about 28%
    // wide and three stacked blocks, dim with black at alpha 138 when requested, then turn
    // clipping off and stroke the border last so the dim does not cover it.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        // The half-pixel inset centers the 1 px stroke on whole pixels, so the border is drawn
        // sharp inside the widget.
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.setClipPath(frame);
        p.fillRect(rect(), QColor(0xEE, 0xF0, 0xF7));
        // a sketch of a page behind the barrier
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(16, 16, width() * 0.28, height() - 32), 8, 8);
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(width() * 0.28 + 32, 16 + i * ((height() - 32) / 3.0), width() * 0.72 - 48,
                                     (height() - 32) / 3.0 - 10),
                              8, 8);
        if (m_dimmed) p.fillRect(rect(), QColor(0, 0, 0, 138));
        p.setClipping(false);
        p.setPen(QPen(palette::color(palette::dividerGrey), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(frame);
    }

private:
    bool m_dimmed;
};
} // namespace

QWidget *stage(QWidget *content, QSize size, bool dimmed) { return new Stage(content, size, dimmed); }

} // namespace design::gallery
