#pragma once

#include "design_system/look/icons.h"
#include "design_system/widgets/shared/callbacks.h"

#include <QPixmap>
#include <QWidget>

class QPainter;

// Pieces shared by the cards: the rounded panel, the thin divider, the round
// action buttons, the cover picture and the tap of a whole card.
namespace design {

class SimpleIconButton;

// Fills (and, with a border width, outlines) a rounded panel.
void paintCardPanel(QPainter &painter, const QRectF &rect, const QColor &fill, qreal radius,
                    const QColor &border = Qt::transparent, qreal borderWidth = 0);

// A thin vertical line in a 30-wide slot, 10 pixels short of top and bottom.
class VerticalDivider : public QWidget {
    Q_OBJECT
public:
    explicit VerticalDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// A white icon in an orange circle; an empty tool tip shows none.
SimpleIconButton *roundActionButton(const Glyph &icon, const QString &toolTip, Callback onTap,
                                    QWidget *parent = nullptr);
// The muted forward chevron at the end of a row.
SimpleIconButton *chevronButton(Callback onTap, QWidget *parent = nullptr);

// A picture scaled to cover its rectangle and clipped to rounded corners,
// inside an optional 1-pixel border.
class CoverPicture : public QWidget {
    Q_OBJECT
public:
    struct Look {
        qreal clipRadius = 7;
        QColor borderColor = Qt::transparent;
        qreal borderRadius = 7;
        int borderGap = 0;  // space between the border and the picture
    };

    CoverPicture(QPixmap picture, Look look, QWidget *parent = nullptr);
    const QPixmap &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPixmap shaped() const;

    QPixmap m_picture;
    Look m_look;
};

// The picture of a person or company: the bytes when they hold a picture,
// else the placeholder at placeholderPath.
QPixmap pictureOrPlaceholder(const QByteArray &bytes, const char *placeholderPath);
// The same, decoded straight at the size it is drawn (covering `size` at the
// screen's pixel ratio), so a list of large pictures keeps small ones.
QPixmap pictureOrPlaceholder(const QByteArray &bytes, const char *placeholderPath, QSize size);

// A brand picture as a one-colour mark: the picture's background (its most
// common colour) drops out and what stands on it takes the colour. The
// bundled artwork is full colour; the cards show it as a muted silhouette.
// Silhouette: everything that differs from the background takes the full colour.
// Shaded: the darker a part, the stronger its colour, so light parts inside
// the shape (the house's door and window) stay readable.
enum class MarkTone { Silhouette, Shaded };
QPixmap monochromeMark(const char *path, const QColor &color, MarkTone tone = MarkTone::Silhouette);

// A card that reports a tap anywhere on it that its buttons do not take.
// It is a Tab stop: Enter or Space taps it, and the focus ring shows while
// the keyboard has put the focus on it.
class TappableCard : public QWidget {
    Q_OBJECT
public:
    explicit TappableCard(QWidget *parent = nullptr);

    bool showsFocusRing() const { return m_focusRing; }

Q_SIGNALS:
    void tapped();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_pressed = false;
    bool m_focusRing = false;
};

} // namespace design
