#include "design_system/widgets/shared/choice_box.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace design {
namespace {
// Draws the menu's items in the design system's face; the style sheet alone
// does not reach the delegate's font.
class MenuDelegate : public QStyledItemDelegate {
public:
    explicit MenuDelegate(QObject *parent) : QStyledItemDelegate(parent) {}
    QFont font = fonts::font(14);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font = font;
        option->fontMetrics = QFontMetrics(font);
    }
};
} // namespace

ChoiceBox::ChoiceBox(QWidget *parent) : QComboBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFrame(false);
    // The styled delegate lets the menu's item rules (height, selection) apply.
    setItemDelegate(new MenuDelegate(this));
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
    if (auto *delegate = dynamic_cast<MenuDelegate *>(itemDelegate())) delegate->font = font;
    // Rounded, flat menu; no shadow.
    m_menuRadius = radius;
    setStyleSheet(QStringLiteral(
        "QComboBox QAbstractItemView { background: white; border: 1px solid #C7C7CC; border-radius: %1px;"
        " padding: 4px; outline: 0; color: #131313; font-family: '%2'; font-size: %3px; }"
        "QComboBox QAbstractItemView::item { min-height: 34px; padding-left: 10px; border-radius: 6px; }"
        "QComboBox QAbstractItemView::item:selected { background: rgba(38,58,150,0.16); color: #131313; }")
                      .arg(radius)
                      .arg(font.family())
                      .arg(font.pixelSize()));
    if (QWidget *popup = view()->window()) {
        popup->setWindowFlag(Qt::NoDropShadowWindowHint, true);
        // Opaque and white: where nothing composites the window, the pixels
        // between the mask's edge and the list's rounded border would
        // otherwise show black.
        popup->setAttribute(Qt::WA_TranslucentBackground, false);
        QPalette white = popup->palette();
        white.setColor(QPalette::Window, Qt::white);
        popup->setPalette(white);
        popup->setAutoFillBackground(true);
    }
}

void ChoiceBox::showPopup() {
    m_popupOpen = true;
    Q_EMIT lookChanged();
    QComboBox::showPopup();
    // The menu's window is cut to the list's rounded shape: a translucent
    // window alone still shows square corners where nothing composites it.
    if (QWidget *popup = view()->window(); popup && popup != window()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(popup->rect()), m_menuRadius, m_menuRadius);
        popup->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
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
