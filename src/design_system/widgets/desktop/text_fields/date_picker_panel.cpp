/*
 * Builds the date picker card: a heading and the chosen date over a blue band, a restyled
 * QCalendarWidget limited to the given range, and Cancelar and OK buttons. OK or an activated day
 * emits picked, and Cancelar emits cancelled; the panel closes nothing itself. showSelection keeps
 * the large label in step with the selection, and greyDaysOutOfRange recolours out-of-range days
 * whenever the page changes. paintEvent sizes the band from the laid-out label, so the band
 * follows the layout.
 */
#include "design_system/widgets/desktop/text_fields/date_picker_panel.h"

#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace design {
namespace {
// The band runs this far below the chosen date, with or without a heading.
constexpr int kBandBelowSelection = 14;
// Built once on first call and shared by the calendar and the date label, so both name days and
// months in the same language.
const QLocale &brazil() {
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}
} // namespace

DatePickerPanel::DatePickerPanel(Options options, QWidget *parent)
    : QWidget(parent), m_heading(new QLabel(this)), m_selection(new QLabel(this)),
      m_calendar(new QCalendarWidget(this)) {
    using namespace palette;
    // An empty heading is no heading.
    m_heading->setText(options.helpText);
    // A hidden label takes no room in the layout, so the band shrinks to fit the date alone.
    m_heading->setVisible(!options.helpText.isEmpty());
    m_heading->setFont(fonts::font(13, 500));
    m_heading->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 200);"));
    m_selection->setFont(fonts::font(26, 500));
    m_selection->setStyleSheet(QStringLiteral("color: white;"));

    m_calendar->setLocale(brazil());
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_calendar->setDateRange(options.firstDate, options.lastDate);
    m_calendar->setSelectedDate(options.initialDate);
    m_calendar->setFont(fonts::font(13));
    QTextCharFormat weekend;
    weekend.setForeground(color(textDark));
    // Saturdays and Sundays get the same dark text as weekdays instead of the calendar's own
    // weekend colour.
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    QTextCharFormat header;
    header.setForeground(color(secondaryGrey));
    header.setFont(fonts::font(12, 500));
    header.setBackground(Qt::white);
    m_calendar->setHeaderTextFormat(header);
    // %1 is filled with the family for weight 500, so the navigation bar and the spin box match
    // the program's font.
    m_calendar->setStyleSheet(QStringLiteral(
        "QCalendarWidget QWidget#qt_calendar_navigationbar { background: white; }"
        "QCalendarWidget QToolButton { color: #131313; background: transparent; border: none; padding: 4px 8px;"
        "  font-family: '%1'; font-size: 14px; font-weight: 500; }"
        "QCalendarWidget QToolButton:hover { background: rgba(38, 58, 150, 30); border-radius: 6px; }"
        "QCalendarWidget QToolButton::menu-indicator { image: none; width: 0px; }"
        "QCalendarWidget QSpinBox { font-family: '%1'; font-size: 14px; }"
        "QCalendarWidget QAbstractItemView { background: white; selection-background-color: #263A96;"
        "  selection-color: white; outline: 0; border: 2px solid white; border-radius: 8px; }"
        // The days hold the keyboard: a ring around them, as around a focused button.
        "QCalendarWidget QAbstractItemView:focus { border-color: #263A96; }"
        "QCalendarWidget QAbstractItemView:disabled { color: #C7C7CC; }")
                                      .arg(fonts::poppinsFamily(500)));

    // Month arrows in the product's blue instead of the platform's.
    const std::pair<const char *, char32_t> arrows[] = {{"qt_calendar_prevmonth", 0xE5CB}, {"qt_calendar_nextmonth", 0xE5CC}};
    for (const auto &[name, codePoint] : arrows) {
        // The arrows are found by the calendar's internal object names; if a name does not match,
        // that arrow keeps its default icon.
        if (auto *arrow = m_calendar->findChild<QToolButton *>(QLatin1String(name))) {
            arrow->setIcon(glyphIcon(Glyph{GlyphFont::Material, codePoint}, color(primaryBlue), 24));
            arrow->setIconSize(QSize(24, 24));
            arrow->setCursor(Qt::PointingHandCursor);
        }
    }

    m_cancel = new StandardButton({.label = QStringLiteral("Cancelar"), .height = 36, .width = 110,
                                   .fillColor = Qt::transparent, .textColor = color(primaryBlue), .fontSize = 14,
                                   .radius = 8, .onPressed = [this] { Q_EMIT cancelled(); }},
                                  this);
    m_ok = new StandardButton({.label = QStringLiteral("OK"), .height = 36, .width = 80, .fillColor = color(primaryBlue),
                               .textColor = Qt::white, .fontSize = 14, .radius = 8,
                               .onPressed = [this] { Q_EMIT picked(m_calendar->selectedDate()); }},
                              this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    auto *head = new QVBoxLayout;
    // The bottom margin is kBandBelowSelection, the same amount that bandHeight adds, so the band
    // ends exactly at the bottom of this head layout.
    head->setContentsMargins(24, 18, 24, kBandBelowSelection);
    head->setSpacing(10);
    head->addWidget(m_heading);
    head->addWidget(m_selection);
    layout->addLayout(head);
    layout->addSpacing(12);
    auto *calendarRow = new QHBoxLayout;
    calendarRow->setContentsMargins(12, 0, 12, 0);
    calendarRow->addWidget(m_calendar);
    // Stretch 1 gives the calendar all the spare height between the band and the buttons.
    layout->addLayout(calendarRow, 1);
    layout->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);

    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &DatePickerPanel::showSelection);
    // Activating a day, by double click or Enter, picks it at once without the OK button.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate date) { Q_EMIT picked(date); });
    // Days of the other months are drawn in the palette's disabled text colour.
    if (auto *days = m_calendar->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"))) {
        QPalette pal = days->palette();
        pal.setColor(QPalette::Disabled, QPalette::Text, color(idleBorderGrey));
        days->setPalette(pal);
    }
    // Days out of the range: the calendar ignores clicks on them but only
    // changes their background, so their text is greyed here, page by page.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &DatePickerPanel::greyDaysOutOfRange);
    // The first page raises no currentPageChanged, so it is greyed here once.
    greyDaysOutOfRange(m_calendar->yearShown(), m_calendar->monthShown());
    showSelection();
    // Focus given to the panel goes to the calendar, so the keyboard works on the days at once.
    setFocusProxy(m_calendar);
}

void DatePickerPanel::greyDaysOutOfRange(int year, int month) {
    QTextCharFormat grey;
    grey.setForeground(palette::color(palette::idleBorderGrey));
    // The page shows at most two weeks of the months beside it.
    const QDate first = QDate(year, month, 1).addDays(-14);
    const QDate last = QDate(year, month, 1).addMonths(1).addDays(14);
    for (QDate day = first; day <= last; day = day.addDays(1))
        if (day < m_calendar->minimumDate() || day > m_calendar->maximumDate()) m_calendar->setDateTextFormat(day, grey);
}

QString DatePickerPanel::headingText() const { return m_heading->text(); }

// geometry().bottom() is the label's last pixel row, hence the + 1. A label at y 46 and 36 px high
// ends at 81, so the band is 82 + 14 = 96 px.
int DatePickerPanel::bandHeight() const { return m_selection->geometry().bottom() + 1 + kBandBelowSelection; }

void DatePickerPanel::showSelection() {
    // "ter., 5 de mar." as the locale abbreviates it.
    m_selection->setText(brazil().toString(m_calendar->selectedDate(), QStringLiteral("ddd, d 'de' MMM")));
}

void DatePickerPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(card, Qt::white);
    // Clipping to the card makes the blue band follow the card's rounded top corners.
    p.setClipPath(card);
    p.fillRect(QRect(0, 0, width(), bandHeight()), palette::color(palette::primaryBlue));
}

} // namespace design
