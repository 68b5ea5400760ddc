/*
 * Wraps a ChoiceBox in a painted panel with a widgets icon at the left. The constructor fills the
 * box and selects the given value only when it is one of the items. Activated picks go through
 * choose, which stores the text, refreshes and calls onChanged. refresh also runs on the box's
 * lookChanged to switch between idle grey and focused blue, and resizeEvent keeps the box right of
 * the icon inside the panel.
 */
#include "design_system/widgets/desktop/buttons/icon_dropdown_button_web.h"

#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/shared/choice_box.h"

#include <QPainter>
#include <QPainterPath>

namespace design {
namespace {
constexpr int kIconLeft = 15, kWebIconSize = 22, kWebSide = 15;
}

IconDropdownButtonWeb::IconDropdownButtonWeb(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_in(std::move(inputs)), m_box(new ChoiceBox(this)) {
    setFixedSize(qRound(m_in.width), qRound(m_in.height));
    m_box->addItems(m_in.items);
    // A value that is not among the items leaves m_selectedValue empty. For an empty text that is
    // no item, indexOf gives -1 and the box starts with no current item.
    if (m_in.items.contains(m_in.value)) m_selectedValue = m_in.value;
    m_box->setCurrentIndex(int(m_in.items.indexOf(m_selectedValue)));
    m_box->setMenuLook(fonts::font(14), 8);
    // Focus given to this widget passes to the box, and the box's focus drives the blue look.
    setFocusProxy(m_box);
    connect(m_box, &QComboBox::activated, this, &IconDropdownButtonWeb::choose);
    connect(m_box, &ChoiceBox::lookChanged, this, &IconDropdownButtonWeb::refresh);
    refresh();
}

// The box loses focus while it is destroyed with this widget; its signal
// must not reach a widget whose destructor has already run.
IconDropdownButtonWeb::~IconDropdownButtonWeb() { m_box->disconnect(this); }

QSize IconDropdownButtonWeb::sizeHint() const { return QSize(qRound(m_in.width), qRound(m_in.height)); }

bool IconDropdownButtonWeb::isFocusedLook() const { return m_box->hasFocus() || m_box->isPopupOpen(); }

void IconDropdownButtonWeb::choose(int index) {
    // Indices outside the items, such as -1, are ignored.
    if (index < 0 || index >= m_in.items.size()) return;
    m_selectedValue = m_in.items.at(index);
    refresh();
    if (m_in.onChanged) m_in.onChanged(m_selectedValue);
}

QRect IconDropdownButtonWeb::panelRect() const {
    // The panel is at most 60 high and centred vertically: an 80-high widget gets a panel from y
    // 10 to 70.
    const int h = qMin(height(), 60);
    return QRect(0, (height() - h) / 2, width(), h);
}

void IconDropdownButtonWeb::refresh() {
    const bool focused = isFocusedLook();
    const QColor iconColor = palette::color(focused ? palette::primaryBlue : palette::idleIconGrey);
    // An empty selection shows the hint in the hint colour, even when an empty text is among the
    // items.
    if (m_in.items.contains(m_selectedValue) && !m_selectedValue.isEmpty())
        m_box->setDisplay(m_selectedValue, fonts::font(m_in.fontSize), palette::color(palette::textDark));
    else
        m_box->setDisplay(m_in.hint, fonts::font(m_in.fontSize), palette::color(palette::hintDark));
    m_box->setChevron(glyphs::forwardChevron, 20, iconColor);
    update();
}

void IconDropdownButtonWeb::resizeEvent(QResizeEvent *) {
    const QRect panel = panelRect();
    // The box starts after the icon and its margins, at 15 + 22 + 15 = 52, and leaves 15 pixels
    // free at the right. It sits 2 pixels inside the panel's top and bottom.
    const int left = kIconLeft + kWebIconSize + kWebSide;
    m_box->setGeometry(left, panel.top() + 2, qMax(0, width() - left - kWebSide), panel.height() - 4);
}

void IconDropdownButtonWeb::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = isFocusedLook();
    const QRectF panel = QRectF(panelRect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(panel, 8, 8);
    p.fillPath(path, focused ? palette::atOpacity(palette::primaryBlue, 0.2) : QColor(Qt::white));
    p.setPen(QPen(palette::color(focused ? palette::primaryBlue : palette::idleBorderGrey), 1.5));
    p.drawPath(path);
    paintGlyph(p, QRectF(kIconLeft, panel.center().y() - kWebIconSize / 2.0, kWebIconSize, kWebIconSize), glyphs::widgetsOutlined,
               palette::color(focused ? palette::primaryBlue : palette::idleIconGrey), kWebIconSize);
}

} // namespace design
