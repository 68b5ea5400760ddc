#pragma once

#include "design_system/look/icons.h"

#include <QComboBox>

namespace design {

// The drop-down inside the design system's drop-down panels. It draws the text
// its owner gives it (the choice or the hint) and a chevron, and ignores the
// mouse wheel: Qt would change the choice on a scroll and report it as picked.
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget *parent = nullptr);

    void setDisplay(const QString &text, const QFont &font, const QColor &color);
    void setChevron(const Glyph &glyph, int size, const QColor &color);
    void setMenuLook(const QFont &font, int radius);
    QString displayText() const { return m_text; }
    bool isPopupOpen() const { return m_popupOpen; }

    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    void lookChanged();  // focus or pop-up state moved

protected:
    void paintEvent(QPaintEvent *) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    Glyph m_chevron = glyphs::forwardChevron;
    int m_chevronSize = 20;
    QColor m_chevronColor;
    bool m_popupOpen = false;
    int m_menuRadius = 8;
};

} // namespace design
