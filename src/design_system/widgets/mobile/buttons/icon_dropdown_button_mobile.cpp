/*
 * Shows a fixed list of complaint reasons in a ChoiceBox placed inside a painted rounded panel
 * with a speech-bubble icon. The chosen string is kept here. choose() accepts only indices inside
 * the list, stores the string, redraws and calls onChanged. refresh() pushes the display text and
 * a chevron coloured by focus to the box. It runs at construction, after each pick and whenever
 * the box reports a look change, so focus and the open popup recolour the panel and icon.
 */
#include "design_system/widgets/mobile/buttons/icon_dropdown_button_mobile.h"

#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/shared/choice_box.h"

#include <QPainter>
#include <QPainterPath>

namespace design {
namespace {
constexpr int kMobileSide = 15, kMobileIconSize = 22, kRightGap = 22;
}

const QStringList &IconDropdownButtonMobile::choices() {
    // The list is built once and shared by every instance.
    static const QStringList reasons = {
        QStringLiteral("Atraso"),   QStringLiteral("Pagamento"),          QStringLiteral("Coleta"),
        QStringLiteral("Entrega"), QStringLiteral("Problemas técnicos"), QStringLiteral("Outro"),
    };
    return reasons;
}

IconDropdownButtonMobile::IconDropdownButtonMobile(qreal width, QString initialValue, TextCallback onChanged,
                                                   QWidget *parent)
    : QWidget(parent), m_selectedValue(std::move(initialValue)), m_onChanged(std::move(onChanged)),
      m_box(new ChoiceBox(this)) {
    // 80 px high with a 60 px panel centred in it, starting at y 10.
    setFixedSize(qRound(width), 80);
    m_box->addItems(choices());
    // An initialValue not in the list gives index -1, so the box has no current item, but refresh
    // still displays initialValue.
    m_box->setCurrentIndex(int(choices().indexOf(m_selectedValue)));
    m_box->setMenuLook(fonts::font(14), 12);
    setFocusProxy(m_box);
    connect(m_box, &QComboBox::activated, this, &IconDropdownButtonMobile::choose);
    connect(m_box, &ChoiceBox::lookChanged, this, &IconDropdownButtonMobile::refresh);
    refresh();
}

// The box loses focus while it is destroyed with this widget; its signal
// must not reach a widget whose destructor has already run.
IconDropdownButtonMobile::~IconDropdownButtonMobile() { m_box->disconnect(this); }

// An open popup keeps the focused look even when the box itself has lost focus.
bool IconDropdownButtonMobile::isFocusedLook() const { return m_box->hasFocus() || m_box->isPopupOpen(); }

void IconDropdownButtonMobile::choose(int index) {
    // Indices outside the list, such as -1, are ignored.
    if (index < 0 || index >= choices().size()) return;
    m_selectedValue = choices().at(index);
    refresh();
    if (m_onChanged) m_onChanged(m_selectedValue);
}

QRect IconDropdownButtonMobile::panelRect() const { return QRect(0, (height() - 60) / 2, width(), 60); }

void IconDropdownButtonMobile::refresh() {
    const QColor accent = isFocusedLook() ? palette::color(palette::primaryBlue) : palette::color(palette::hintDark);
    m_box->setDisplay(m_selectedValue, fonts::font(14), palette::color(palette::textDark));
    m_box->setChevron(glyphs::forwardChevron, 18, accent);
    update();
}

void IconDropdownButtonMobile::resizeEvent(QResizeEvent *) {
    const QRect panel = panelRect();
    const int left = kMobileSide + kMobileIconSize + kMobileSide;
    // The box starts after the icon, at 15 + 22 + 15 = 52 px, and sits 2 px inside the panel at
    // the top and bottom.
    m_box->setGeometry(left, panel.top() + 2, qMax(0, width() - left - kRightGap), panel.height() - 4);
}

void IconDropdownButtonMobile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = isFocusedLook();
    // Inset by half the 1.5 px pen so the stroke stays inside the panel.
    const QRectF panel = QRectF(panelRect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(panel, 10, 10);
    p.fillPath(path, focused ? palette::atOpacity(palette::primaryBlue, 0.2) : palette::color(palette::mobileInputFill));
    p.setPen(QPen(palette::color(focused ? palette::primaryBlue : palette::hintDark), 1.5));
    p.drawPath(path);
    paintGlyph(p, QRectF(kMobileSide, panel.center().y() - kMobileIconSize / 2.0, kMobileIconSize, kMobileIconSize), glyphs::speechBubble,
               palette::color(focused ? palette::primaryBlue : palette::hintDark), kMobileIconSize);
}

} // namespace design
