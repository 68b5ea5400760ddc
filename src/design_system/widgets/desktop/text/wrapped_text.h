#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

namespace design {

// Text that wraps to its width: left, right, centred or justified, with an
// optional line height (a multiple of the font size) and an optional limit
// of lines beyond which the text is cut off (with an ellipsis on the last
// line shown, when asked). Height follows the width.
class WrappedText : public QWidget {
    Q_OBJECT
public:
    WrappedText(QString text, QFont font, QColor color, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setAlignment(Qt::Alignment alignment);  // Qt::AlignJustify justifies
    Qt::Alignment alignment() const { return m_alignment; }
    void setLineHeight(qreal factor);            // 0 keeps the face's own
    void setMaxLines(int lines);                 // 0 shows every line
    void setElided(bool elided);                 // a cut text ends its last line in "…"
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    QFont textFont() const { return m_font; }

    // The lines drawn at a width, after the limit.
    QStringList shownLines(int width) const;
    QStringList shownLines() const { return shownLines(width()); }
    // Lines the whole text needs at a width, before the limit.
    int lineCount(int width) const;
    // The widest line when nothing wraps.
    int naturalWidth() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    struct Line {
        int start;
        int length;
    };
    QList<Line> layoutLines(int width) const;
    // The last line shown when the limit cuts the text and it is to be elided; "" otherwise.
    QString elidedLastLine(const QList<Line> &lines, int width) const;
    qreal lineStep() const;

    QString m_text;
    QFont m_font;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    qreal m_lineHeight = 0;
    int m_maxLines = 0;
    bool m_elided = false;
};

} // namespace design
