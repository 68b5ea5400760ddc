/*
 * Draws one line of text, cut with a right-side ellipsis to the current width at paint time. The
 * size hint asks for the full text's width and the minimum for the ellipsis alone, so layouts can
 * shrink the label down to "…". Each setter refreshes the accessible name where it applies and
 * requests relayout and repaint.
 */
#include "design_system/widgets/desktop/text/elided_label.h"

#include <QFontMetricsF>
#include <QPainter>

namespace design {

ElidedLabel::ElidedLabel(QString text, QFont font, QColor color, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_font(std::move(font)), m_color(std::move(color)) {
    // Fixed vertically: the height stays the font's line height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(m_text);
}

void ElidedLabel::setText(const QString &text) {
    // Unchanged text returns early, sparing a relayout.
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void ElidedLabel::setLetterSpacing(qreal pixels) {
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    return QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    // Ceiling plus one pixel: an advance of 80.2 gives a width of 82.
    return QSize(qCeil(metrics.horizontalAdvance(m_text)) + 1, qCeil(metrics.height()));
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(qCeil(QFontMetricsF(m_font).horizontalAdvance(QStringLiteral("…"))) + 1,
                 qCeil(QFontMetricsF(m_font).height()));
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_font);
    p.setPen(m_color);
    // TextSingleLine keeps line breaks in the text from starting a second line.
    p.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, shownText());
}

} // namespace design
