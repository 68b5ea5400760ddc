#pragma once

#include <QAbstractButton>

class QKeyEvent;
class QPainter;

namespace design {

// The design system's focus ring inside rect: blue around light controls,
// white inside dark ones, where blue would not show.
void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QColor &base);
// Whether a key taps what the keyboard has put the focus on: Enter (either
// key) or Space, without modifiers; a held key's repeats are accepted and
// tap nothing (see isAutoRepeat()).
bool tapsFocused(const QKeyEvent &event);

// Base of the custom-drawn buttons: a pointing hand, a soft light on hover and
// a shade on press drawn over the fill, and a 2-pixel ring while the keyboard
// has put the focus on the button (not after a click). Space and Enter press it.
class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PaintedButton(QWidget *parent = nullptr);

    bool showsFocusRing() const { return m_focusRing; }

protected:
    // Paints the hover/press overlay and the focus ring inside a rounded rectangle.
    void paintInteraction(QPainter &painter, const QRectF &rect, qreal radius, const QColor &base) const;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool m_hovered = false;

private:
    bool m_focusRing = false;
};

} // namespace design
