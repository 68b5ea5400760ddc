#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace design {

// One line of text in a face and colour; text wider than the label is cut
// with an ellipsis. Mouse presses pass through to the parent, so a card
// stays tappable over its texts.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(QString text, QFont font, QColor color, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // What is drawn at the current width ("…" when cut).
    QString shownText() const;
    QFont textFont() const { return m_font; }
    QColor textColor() const { return m_color; }
    void setAlignment(Qt::Alignment alignment);
    void setLetterSpacing(qreal pixels);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace design
