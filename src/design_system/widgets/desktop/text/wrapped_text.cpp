/*
 * Wraps text with QTextLayout in two places. layoutLines only finds where lines start and end,
 * which drives lineCount, heightForWidth, shownLines and the elision check. paintEvent lays the
 * text out again, with alignment and positions, to draw it. Both use the same wrap mode and
 * newline conversion, so the painted lines match the measured ones. Height is the line count,
 * capped by the limit, times lineStep.
 */
#include "design_system/widgets/desktop/text/wrapped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace design {
namespace {
// QTextLayout breaks lines only at the line separator.
QString layoutText(const QString &text) {
    QString out = text;
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return out;
}
} // namespace

WrappedText::WrappedText(QString text, QFont font, QColor color, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_font(std::move(font)), m_color(std::move(color)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The accessible name carries the text, and setText keeps it in step.
    setAccessibleName(m_text);
}

void WrappedText::setText(const QString &text) {
    m_text = text;
    setAccessibleName(m_text);
    // New text can change the line count and so the height for a width, hence updateGeometry
    // before the repaint.
    updateGeometry();
    update();
}

void WrappedText::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    // Alignment does not enter layoutLines, so it never changes the height and only a repaint is
    // needed.
    update();
}

void WrappedText::setLineHeight(qreal factor) {
    m_lineHeight = factor;
    updateGeometry();
    update();
}

void WrappedText::setMaxLines(int lines) {
    m_maxLines = lines;
    updateGeometry();
    update();
}

void WrappedText::setElided(bool elided) {
    m_elided = elided;
    // Elision only changes what the last shown line draws, not how many lines there are, so the
    // geometry stays as it is.
    update();
}

void WrappedText::setColor(const QColor &color) {
    m_color = color;
    update();
}

qreal WrappedText::lineStep() const {
    const QFontMetricsF metrics(m_font);
    if (m_lineHeight <= 0) return metrics.height();
    // A font sized in points has no pixel size, so its point size is used as the base. For
    // example, factor 1.5 at pixel size 16 gives 24 px lines.
    const qreal size = m_font.pixelSize() > 0 ? m_font.pixelSize() : m_font.pointSizeF();
    return m_lineHeight * size;
}

QList<WrappedText::Line> WrappedText::layoutLines(int width) const {
    QList<Line> lines;
    if (m_text.isEmpty()) return lines;
    QTextLayout layout(layoutText(m_text), m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Clamped to 1 so a widget with no width yet still lays out, breaking anywhere when a word
        // does not fit.
        line.setLineWidth(qMax(1, width));
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return lines;
}

QString WrappedText::elidedLastLine(const QList<Line> &lines, int width) const {
    // Empty when elision is off, when there is no limit, or when the text fits within the limit.
    if (!m_elided || m_maxLines <= 0 || lines.size() <= m_maxLines) return {};
    QString rest = m_text.mid(lines.at(m_maxLines - 1).start);
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetricsF(m_font).elidedText(rest.trimmed(), Qt::ElideRight, qMax(1, width));
}

QStringList WrappedText::shownLines(int width) const {
    QStringList out;
    QList<Line> lines = layoutLines(width);
    const QString elided = elidedLastLine(lines, width);
    if (m_maxLines > 0 && lines.size() > m_maxLines) lines.resize(m_maxLines);
    for (const Line &l : lines) {
        // A line's range includes the separator or spaces where it broke; these are chopped so
        // shownLines reports visible text only.
        QString piece = m_text.mid(l.start, l.length);
        while (!piece.isEmpty() && (piece.back() == QLatin1Char('\n') || piece.back().isSpace())) piece.chop(1);
        out << piece;
    }
    // elided is non-empty only when lines were cut to the limit, so out is never empty here.
    if (!elided.isEmpty()) out.back() = elided;
    return out;
}

int WrappedText::lineCount(int width) const { return int(layoutLines(width).size()); }

int WrappedText::naturalWidth() const {
    const QFontMetricsF metrics(m_font);
    qreal widest = 0;
    // Paragraphs are measured one by one; the extra pixel covers the rounding of the fractional
    // advance.
    for (const QString &part : m_text.split(QLatin1Char('\n'))) widest = qMax(widest, metrics.horizontalAdvance(part));
    return qCeil(widest) + 1;
}

int WrappedText::heightForWidth(int width) const {
    int count = lineCount(width);
    if (m_maxLines > 0) count = qMin(count, m_maxLines);
    return qCeil(count * lineStep());
}

QSize WrappedText::sizeHint() const {
    // The hint never asks for more than 400 px, and its height is what that width needs.
    const int w = qMin(naturalWidth(), 400);
    return QSize(w, heightForWidth(w));
}

// Lets layouts shrink the text to 20 px wide and no height; the real height comes from
// heightForWidth.
QSize WrappedText::minimumSizeHint() const { return QSize(20, 0); }

void WrappedText::paintEvent(QPaintEvent *) {
    if (m_text.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(m_color);
    QTextLayout layout(layoutText(m_text), m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(m_alignment);
    layout.setTextOption(option);
    const qreal step = lineStep();
    int index = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (m_maxLines > 0 && index >= m_maxLines) {
            // Lines past the limit are laid out off the widget and not drawn.
            line.setLineWidth(width());
            line.setPosition(QPointF(0, height() + step * (index + 1)));
            ++index;
            continue;
        }
        line.setLineWidth(width());
        // The face's line box sits centred in the chosen line height.
        line.setPosition(QPointF(0, index * step + (step - line.height()) / 2));
        ++index;
    }
    layout.endLayout();
    const int shown = m_maxLines > 0 ? qMin(m_maxLines, layout.lineCount()) : layout.lineCount();
    // The clip stops at the last shown line plus 1 px, so nothing past the limit shows, even in a
    // widget taller than heightForWidth.
    p.setClipRect(QRectF(0, 0, width(), shown * step + 1));
    // The cut is checked on a fresh measuring layout at the current width, the same test that
    // shownLines uses.
    const QString elided = elidedLastLine(layoutLines(width()), width());
    const int whole = elided.isEmpty() ? shown : shown - 1;
    for (int i = 0; i < whole; ++i) layout.lineAt(i).draw(&p, QPointF(0, 0));
    if (elided.isEmpty()) return;
    // The cut line is laid out on its own, in the same place and alignment.
    QTextLayout last(elided, m_font);
    last.setTextOption(option);
    last.beginLayout();
    QTextLine line = last.createLine();
    line.setLineWidth(width());
    // Uses the same vertical placement as the line it replaces, centred in its step.
    line.setPosition(QPointF(0, whole * step + (step - line.height()) / 2));
    last.endLayout();
    line.draw(&p, QPointF(0, 0));
}

} // namespace design
