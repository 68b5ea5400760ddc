#include "design_system/widgets/shared/choice_box.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QWheelEvent>

namespace design {

ChoiceBox::ChoiceBox(QWidget *parent) : QComboBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFrame(false);
    setMenuLook(fonts::font(14), 8);
}

void ChoiceBox::setDisplay(const QString &text, const QFont &font, const QColor &color) {
    m_text = text;
    m_font = font;
    m_color = color;
    update();
}

void ChoiceBox::setChevron(const Glyph &glyph, int size, const QColor &color) {
    m_chevron = glyph;
    m_chevronSize = size;
    m_chevronColor = color;
    update();
}

void ChoiceBox::setMenuLook(const QFont &font, int radius) {
    view()->setFont(font);
    // Rounded, flat menu; no shadow.
    setStyleSheet(QStringLiteral(
        "QComboBox QAbstractItemView { background: white; border: 1px solid #C7C7CC; border-radius: %1px;"
        " padding: 4px; outline: 0; color: #131313; }"
        "QComboBox QAbstractItemView::item { min-height: 34px; padding-left: 10px; border-radius: 6px; }"
        "QComboBox QAbstractItemView::item:selected { background: rgba(38,58,150,0.16); color: #131313; }")
                      .arg(radius));
    if (QWidget *popup = view()->window()) {
        popup->setWindowFlag(Qt::NoDropShadowWindowHint, true);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
}

void ChoiceBox::showPopup() {
    m_popupOpen = true;
    Q_EMIT lookChanged();
    QComboBox::showPopup();
}

void ChoiceBox::hidePopup() {
    QComboBox::hidePopup();
    m_popupOpen = false;
    Q_EMIT lookChanged();
}

void ChoiceBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect chevron(width() - m_chevronSize, (height() - m_chevronSize) / 2, m_chevronSize, m_chevronSize);
    paintGlyph(p, chevron, m_chevron, m_chevronColor, m_chevronSize);
    p.setFont(m_font);
    p.setPen(m_color);
    const QRect text(0, 0, qMax(0, chevron.left() - 8), height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, text.width()));
}

void ChoiceBox::wheelEvent(QWheelEvent *event) { event->ignore(); }

void ChoiceBox::focusInEvent(QFocusEvent *event) {
    QComboBox::focusInEvent(event);
    Q_EMIT lookChanged();
}

void ChoiceBox::focusOutEvent(QFocusEvent *event) {
    QComboBox::focusOutEvent(event);
    Q_EMIT lookChanged();
}

} // namespace design
