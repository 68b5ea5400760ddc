#pragma once

#include <QLabel>
#include <functional>

namespace design {

// A text that acts as a link: a click, Enter or Space runs onClick. It is a
// Tab stop with the design system's focus ring while the keyboard has put
// the focus on it; with underlineOnHover it is underlined under the mouse.
class LinkText : public QLabel {
    Q_OBJECT
public:
    LinkText(const QString &text, std::function<void()> onClick, QWidget *parent = nullptr);

    void setUnderlineOnHover(bool on);
    bool showsFocusRing() const { return m_focusRing; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // A form hidden behind a spinner gets no leave event.
    void hideEvent(QHideEvent *event) override;

private:
    void setUnderlined(bool on);

    std::function<void()> m_onClick;
    bool m_underlineOnHover = false;
    bool m_focusRing = false;
};

} // namespace design
