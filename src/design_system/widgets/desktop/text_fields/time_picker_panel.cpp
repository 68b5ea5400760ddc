/*
 * Builds the in-window time picker: two wrapping two-digit spin boxes for hour and minute, with
 * chevron steppers above and below, plus the Cancelar and OK buttons. OK, or Enter pressed
 * anywhere but Cancelar, emits picked with the boxes' time; Cancelar emits cancelled. The panel
 * paints its own white rounded card and hands its focus to the hour box.
 */
#include "design_system/widgets/desktop/text_fields/time_picker_panel.h"

#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace design {
namespace {

// Hours and minutes always with two digits.
class TwoDigitSpinBox : public QSpinBox {
public:
    // Range 0..maximum with wrapping, so stepping up from 23 hours gives 0 and stepping down from
    // 0 gives 23. The built-in arrows are hidden because the chevron steppers take their place.
    TwoDigitSpinBox(int maximum, QWidget *parent) : QSpinBox(parent) {
        setRange(0, maximum);
        setWrapping(true);
        setAlignment(Qt::AlignCenter);
        setButtonSymbols(QAbstractSpinBox::NoButtons);
        setFont(fonts::font(40, 500));
        setFixedSize(112, 80);
        setStyleSheet(QStringLiteral("QSpinBox { background: rgba(38, 58, 150, 40); color: #263A96; border: none;"
                                     " border-radius: 8px; }"
                                     "QSpinBox:focus { border: 2px solid #263A96; }"));
    }

protected:
    // Pads to two digits, so 7 shows as 07.
    QString textFromValue(int value) const override { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
    // Digits typed as soon as the box has the focus replace its value.
    void focusInEvent(QFocusEvent *event) override {
        QSpinBox::focusInEvent(event);
        selectAll();
    }
};

// A chevron that steps a box up or down.
QToolButton *stepper(QSpinBox *box, bool up, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Clicking a chevron does not take the focus away from the box being edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(glyphIcon(Glyph{GlyphFont::Material, up ? char32_t(0xE5CE) : char32_t(0xE5CF)},
                              palette::color(palette::primaryBlue), 24));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(112, 26);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; }"
                                         "QToolButton:hover { background: rgba(38, 58, 150, 25); }"));
    // The box is the connection's context, so the connection ends with the box. Steps follow the
    // wrapping, so 59 minutes stepped up gives 00.
    QObject::connect(button, &QToolButton::clicked, box, [box, up] { up ? box->stepUp() : box->stepDown(); });
    return button;
}

QLabel *caption(const QString &text, QWidget *parent) {
    return styledLabel(text, LabelStyle{12, 400, palette::secondaryGrey}, parent);
}

} // namespace

TimePickerPanel::TimePickerPanel(QTime initialTime, QWidget *parent)
    : QWidget(parent), m_hour(new TwoDigitSpinBox(23, this)), m_minute(new TwoDigitSpinBox(59, this)) {
    using namespace palette;
    // Seconds are dropped, so 14:35:50 starts at 14:35. An invalid time gives -1, which setValue
    // clamps to 0.
    m_hour->setValue(initialTime.hour());
    m_minute->setValue(initialTime.minute());

    auto *heading = new design::TextLabel(QStringLiteral("Selecione o horário"), this);
    heading->setFont(fonts::font(13, 500));
    heading->setStyleSheet(QStringLiteral("color: #444444;"));
    auto *colon = new design::TextLabel(QStringLiteral(":"), this);
    colon->setFont(fonts::font(40, 500));
    colon->setStyleSheet(QStringLiteral("color: #131313;"));

    // Both buttons only emit signals; whoever listens must close the layer.
    m_cancel = new StandardButton({.label = QStringLiteral("Cancelar"), .height = 36, .width = 110,
                                   .fillColor = Qt::transparent, .textColor = color(primaryBlue), .fontSize = 14,
                                   .radius = 8, .onPressed = [this] { Q_EMIT cancelled(); }},
                                  this);
    m_ok = new StandardButton({.label = QStringLiteral("OK"), .height = 36, .width = 80, .fillColor = color(primaryBlue),
                               .textColor = Qt::white, .fontSize = 14, .radius = 8,
                               .onPressed = [this] { Q_EMIT picked(selectedTime()); }},
                              this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 16, 16);
    layout->setSpacing(14);
    layout->addWidget(heading);
    // Columns are hour, colon and minute; rows are up chevron, box, down chevron and caption.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->addWidget(stepper(m_hour, true, this), 0, 0);
    grid->addWidget(stepper(m_minute, true, this), 0, 2);
    grid->addWidget(m_hour, 1, 0);
    grid->addWidget(colon, 1, 1, Qt::AlignCenter);
    grid->addWidget(m_minute, 1, 2);
    grid->addWidget(stepper(m_hour, false, this), 2, 0);
    grid->addWidget(stepper(m_minute, false, this), 2, 2);
    grid->addWidget(caption(QStringLiteral("Hora"), this), 3, 0);
    grid->addWidget(caption(QStringLiteral("Minuto"), this), 3, 2);
    auto *centre = new QHBoxLayout;
    centre->addStretch();
    centre->addLayout(grid);
    centre->addStretch();
    layout->addLayout(centre);
    // Pushes the buttons to the bottom when the panel is taller than its contents.
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Right-aligns the buttons, Cancelar then OK.
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    // Focusing the panel lands in the hour box, whose focus handler selects its digits.
    setFocusProxy(m_hour);
}

// Seconds are always 0, and the boxes keep both values in range; for example, 9 and 5 give 09:05.
QTime TimePickerPanel::selectedTime() const { return QTime(m_hour->value(), m_minute->value()); }

void TimePickerPanel::keyPressEvent(QKeyEvent *event) {
    // Other keys go to the base class. Enter is accepted so it travels no further.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return QWidget::keyPressEvent(event);
    event->accept();
    // The boxes read what was typed into them before the time is taken.
    m_hour->interpretText();
    m_minute->interpretText();
    // Enter cancels only from Cancelar; from the boxes or OK it picks.
    if (m_cancel->hasFocus()) Q_EMIT cancelled();
    else Q_EMIT picked(selectedTime());
}

void TimePickerPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Only the rounded card is filled; the corners outside the 12-pixel radius are not painted.
    card.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(card, Qt::white);
}

} // namespace design
