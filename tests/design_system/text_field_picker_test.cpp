/*
 * Drives the date and time picker fields through real mouse and key events in a shown, active
 * window that has an OverlayHost installed. A click or an opening key on a field's editor opens
 * its picker layer, and the layer's content is cast to DatePickerPanel or TimePickerPanel. The
 * tests check the panel's range, starting value, heading, focus order and drawing. OK writes the
 * chosen value as short text into the field's controller. Cancel, Escape and a disabled day leave
 * the controller as it was. The today and now callbacks fix the clock, so the expected dates and
 * times do not depend on when the tests run.
 */
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text_fields/date_picker_panel.h"
#include "design_system/widgets/desktop/text_fields/date_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/text_field_glyphs.h"
#include "design_system/widgets/desktop/text_fields/time_picker_panel.h"
#include "design_system/widgets/desktop/text_fields/time_text_field_web.h"
#include "support/widget_snapshot.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace design;

namespace {

// The widget is shown and made active before the host is installed, so focus and key events reach
// the fields and layers can open over the window.
struct PickerWindow {
    QWidget widget;
    OverlayHost *host;
    PickerWindow() {
        widget.resize(1000, 720);
        widget.show();
        QApplication::setActiveWindow(&widget);
        host = OverlayHost::install(&widget);
    }
};

// Returns null instead of failing, so each caller checks the result with ASSERT_NE; the cast also
// yields null if the layer holds a different panel type.
template <class Panel, class Field> Panel *openPicker(Field *field) {
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    if (!field->pickerLayer().isOpen()) return nullptr;
    return qobject_cast<Panel *>(field->pickerLayer().content());
}

// Clicks at the centre of the button's own rectangle, which is where a user would press it.
void press(QWidget *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

} // namespace

// With today at 2024-02-29, the same day next year does not exist, and the expected last date
// rolls over to 2025-03-01; with 2024-03-10, it is simply 2025-03-10.
TEST(DatePicker, OffersFrom1940ToTheSameDayNextYearAndWritesTheShortDate) {
    struct Case {
        QDate today;
        QDate last;
    };
    for (const Case &c : {Case{QDate(2024, 2, 29), QDate(2025, 3, 1)}, Case{QDate(2024, 3, 10), QDate(2025, 3, 10)}}) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        // A fresh window and controller for each case, so the cases do not share a picker, a layer
        // or any text.
        PickerWindow win;
        TextController controller;
        auto *field = new DateTextFieldWeb({.width = 300, .hint = "Data de coleta", .icon = glyphs::calendar,
                                            .controller = &controller, .helpText = "Data de coleta",
                                            .today = [&] { return c.today; }},
                                           &win.widget);
        field->show();
        auto *panel = openPicker<DatePickerPanel>(field);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->calendar()->minimumDate(), QDate(1940, 1, 1));
        EXPECT_EQ(panel->calendar()->maximumDate(), c.last);
        EXPECT_EQ(panel->calendar()->selectedDate(), c.today);
        EXPECT_EQ(panel->headingText(), "Data de coleta");

        // The chosen day differs from today, which shows that OK writes the selected day and not
        // the starting one, in day/month/year form with two-digit day and month.
        panel->calendar()->setSelectedDate(QDate(2024, 3, 5));
        press(panel->okButton());
        EXPECT_FALSE(field->pickerLayer().isOpen());
        EXPECT_EQ(controller.text(), "05/03/2024");
        EXPECT_EQ(field->text(), "05/03/2024");
        EXPECT_FALSE(field->hasError());
    }
}

// A controller made with text "01/02/2024" is read as day/month/year, so the panel must open at 1
// February and not at the injected today of 1 June.
TEST(DatePicker, OpensAtTheFieldsDateAndCancelOrDismissLeavesItAsItWas) {
    PickerWindow win;
    TextController controller("01/02/2024");
    auto *field = new DateTextFieldWeb(
        {.width = 300, .hint = "Data", .controller = &controller, .today = [] { return QDate(2024, 6, 1); }},
        &win.widget);
    field->show();

    auto *panel = openPicker<DatePickerPanel>(field);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->headingText().isEmpty()) << "no heading without a helpText";
    EXPECT_EQ(panel->calendar()->selectedDate(), QDate(2024, 2, 1)) << "opens at the field's date";
    panel->calendar()->setSelectedDate(QDate(2024, 3, 5));
    // Cancel is pressed after a new day was selected, to show that a selection alone never reaches
    // the controller.
    press(panel->cancelButton());
    EXPECT_FALSE(field->pickerLayer().isOpen());
    EXPECT_EQ(controller.text(), "01/02/2024");

    panel = openPicker<DatePickerPanel>(field);
    ASSERT_NE(panel, nullptr);
    // Escape is sent to whichever widget holds focus inside the open panel, and it must close the
    // layer just as Cancel does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(field->pickerLayer().isOpen());
    EXPECT_EQ(controller.text(), "01/02/2024");
    // After both closes, no layers remain in the host, so closing also removes the layer rather
    // than only hiding it.
    EXPECT_EQ(win.host->layerCount(), 0);

    // Typing into the field does nothing: only the picker fills it.
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), "12");
    EXPECT_EQ(field->text(), "01/02/2024");
}

// The injected time has 42 seconds; the panel drops them and the written text is "07:05", with
// two-digit hour and minute.
TEST(TimePicker, StartsAtTheCurrentTimeAndWritesTwentyFourHourText) {
    PickerWindow win;
    TextController controller;
    auto *field = new TimeTextFieldWeb(
        {.width = 300, .hint = "Horário", .icon = glyphs::clock, .controller = &controller,
         .now = [] { return QTime(7, 5, 42); }},
        &win.widget);
    field->show();

    auto *panel = openPicker<TimePickerPanel>(field);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->selectedTime(), QTime(7, 5));
    EXPECT_EQ(panel->hourBox()->text(), "07");
    EXPECT_EQ(panel->minuteBox()->text(), "05");
    testing_support::saveSnapshot(&win.widget, "time_picker");
    press(panel->okButton());
    EXPECT_EQ(controller.text(), "07:05");

    panel = openPicker<TimePickerPanel>(field);
    ASSERT_NE(panel, nullptr);
    panel->hourBox()->setValue(19);
    panel->minuteBox()->setValue(5);
    press(panel->okButton());
    EXPECT_EQ(controller.text(), "19:05");

    // After a successful "19:05", setting the hour to 23 and cancelling must leave the last
    // written value untouched.
    panel = openPicker<TimePickerPanel>(field);
    ASSERT_NE(panel, nullptr);
    panel->hourBox()->setValue(23);
    press(panel->cancelButton());
    EXPECT_EQ(controller.text(), "19:05");
}

// From the keyboard alone: Tab walks hour, minute, "Cancelar", "OK" and wraps;
// digits go into the box with the focus; Enter confirms, or cancels from "Cancelar".
TEST(TimePicker, WorksFromTheKeyboard) {
    PickerWindow win;
    TextController controller;
    auto *field = new TimeTextFieldWeb(
        {.width = 300, .hint = "Horário", .controller = &controller, .now = [] { return QTime(7, 5); }}, &win.widget);
    field->show();

    auto *panel = openPicker<TimePickerPanel>(field);
    ASSERT_NE(panel, nullptr);
    // Focus counts as inside w when the focus widget is w, when either widget is the other's focus
    // proxy, or when the focus widget is a child of w, as with a spin box's inner line edit.
    auto focusIn = [](QWidget *w) {
        QWidget *f = QApplication::focusWidget();
        return f == w || (f && f->focusProxy() == w) || (f && w->focusProxy() == f) || w->isAncestorOf(f);
    };
    EXPECT_TRUE(focusIn(panel->hourBox()));
    // Forward order from the hour box: minute, Cancel, OK, and then back to the hour, which shows
    // that Tab wraps inside the panel.
    const QList<QWidget *> order = {panel->minuteBox(), panel->cancelButton(), panel->okButton(), panel->hourBox()};
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(focusIn(next)) << next->metaObject()->className();
    }
    // Shift+Tab from the hour wraps back to OK and walks the same order in reverse, ending on the
    // hour box again.
    for (QWidget *previous : QList<QWidget *>{panel->okButton(), panel->cancelButton(), panel->minuteBox(), panel->hourBox()}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(focusIn(previous)) << previous->metaObject()->className();
    }

    // The digits land in the hour box that holds focus after the round trip, and Tab moves them on
    // to the minute box.
    QTest::keyClicks(QApplication::focusWidget(), "19");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "42");
    EXPECT_EQ(panel->hourBox()->text(), "19");
    EXPECT_EQ(panel->minuteBox()->text(), "42");
    // Return from inside the minute box confirms the panel just as pressing OK does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(field->pickerLayer().isOpen());
    EXPECT_EQ(controller.text(), "19:42");

    panel = openPicker<TimePickerPanel>(field);
    ASSERT_NE(panel, nullptr);
    // Typing 23 into the hour and then cancelling with Enter on Cancel must keep the earlier
    // "19:42".
    QTest::keyClicks(QApplication::focusWidget(), "23");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);  // wraps to "OK"
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), panel->cancelButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_FALSE(field->pickerLayer().isOpen());
    EXPECT_EQ(controller.text(), "19:42");
}

// The pickers open from the keyboard as a drop-down does, so a form with
// dates and hours needs no mouse; other keys leave the field alone.
TEST(Pickers, EnterSpaceAltDownAndF4OpenThemAndTypedDigitsGoIntoTheHour) {
    PickerWindow win;
    TextController date, time;
    auto *dateField = new DateTextFieldWeb({.width = 300, .hint = "Data", .controller = &date,
                                            .today = [] { return QDate(2024, 3, 5); }},
                                           &win.widget);
    auto *timeField = new TimeTextFieldWeb({.width = 300, .hint = "Horário", .controller = &time,
                                            .now = [] { return QTime(14, 30); }},
                                           &win.widget);
    timeField->move(0, 80);
    dateField->show();
    timeField->show();
    // Return, keypad Enter, Space, Alt+Down and F4 each have to open the picker of both the date
    // field and the time field.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } opening[] = {{Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, {}},
                   {Qt::Key_Down, Qt::AltModifier}, {Qt::Key_F4, {}}};
    for (ValidatedTextField *field : QList<ValidatedTextField *>{dateField, timeField}) {
        // Returns the picker layer of whichever concrete field is under test, since the loop
        // variable only has the base type.
        const auto layer = [&] {
            return field == dateField ? dateField->pickerLayer() : timeField->pickerLayer();
        };
        for (const auto &k : opening) {
            SCOPED_TRACE(std::string(field->metaObject()->className()) + " key " + std::to_string(k.key));
            // Focus is set with a Tab reason before each key, as a user tabbing into the field
            // would, and each round must end with the focus back on the editor.
            field->editor()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(field->editor(), k.key, k.modifiers);
            ASSERT_TRUE(layer().isOpen());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ASSERT_FALSE(layer().isOpen());
            EXPECT_EQ(QApplication::focusWidget(), field->editor()) << "the focus comes back to the field";
        }
        // A plain Down and a digit on the closed field neither open a picker nor write text, so
        // both controllers stay empty.
        QTest::keyClick(field->editor(), Qt::Key_Down);
        QTest::keyClick(field->editor(), Qt::Key_5);
        EXPECT_FALSE(layer().isOpen());
    }
    EXPECT_EQ(date.text(), "");
    EXPECT_EQ(time.text(), "");

    // Digits typed as soon as the time picker opens replace the hour.
    QTest::keyClick(timeField->editor(), Qt::Key_Return);
    auto *panel = qobject_cast<TimePickerPanel *>(timeField->pickerLayer().content());
    ASSERT_NE(panel, nullptr);
    QTest::keyClicks(QApplication::focusWidget(), "09");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "15");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(time.text(), "09:15");

    // The date picker takes the arrows on its days and Enter picks.
    QTest::keyClick(dateField->editor(), Qt::Key_F4);
    ASSERT_TRUE(dateField->pickerLayer().isOpen());
    // The calendar opens at 2024-03-05 with its days focused; Right moves to the next day and
    // Return picks it, giving "06/03/2024".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(date.text(), "06/03/2024");
}

// The panel is built directly with its options, without a field, and is checked once without a
// heading and once with one.
TEST(DatePicker, TheBandEndsUnderTheChosenDateWithOrWithoutAHeading) {
    for (const QString &heading : {QString(), QStringLiteral("Data de coleta")}) {
        DatePickerPanel panel({.firstDate = QDate(1940, 1, 1), .lastDate = QDate(2025, 3, 5),
                               .initialDate = QDate(2024, 3, 5), .helpText = heading});
        panel.resize(panel.sizeHint());
        panel.show();
        QCoreApplication::processEvents();
        const QImage shot = panel.grab().toImage();
        // bandHeight() is the bottom edge of the blue band. Two pixels above it must be
        // primaryBlue and two below it must not, at x = 4 near the left edge.
        const int below = panel.bandHeight();
        EXPECT_EQ(shot.pixelColor(4, below - 2), palette::color(palette::primaryBlue)) << heading.toStdString();
        EXPECT_NE(shot.pixelColor(4, below + 2), palette::color(palette::primaryBlue)) << heading.toStdString();
        // The band holds the chosen date and stops before the calendar.
        const auto *selection = panel.findChildren<QLabel *>().value(1);
        ASSERT_NE(selection, nullptr);
        EXPECT_LT(selection->geometry().bottom(), below);
        EXPECT_LE(below, panel.calendar()->geometry().top());
    }
}

// No controller is passed here, so the field is expected to work with its own text.
TEST(DatePicker, RendersAsALayer) {
    PickerWindow win;
    auto *field = new DateTextFieldWeb({.width = 300, .hint = "Data de entrega", .icon = glyphs::calendar,
                                        .today = [] { return QDate(2024, 3, 5); }},
                                       &win.widget);
    field->move(20, 20);
    field->show();
    auto *panel = openPicker<DatePickerPanel>(field);
    ASSERT_NE(panel, nullptr);
    testing_support::saveSnapshot(&win.widget, "date_picker");
    // A layer of the window, shown whole inside it, not a window of its own.
    EXPECT_FALSE(panel->isWindow());
    EXPECT_EQ(panel->window(), field->window());
    EXPECT_TRUE(panel->isVisible());
    // The panel's rectangle, mapped into window coordinates, must lie wholly inside the window.
    const QRect placed(panel->mapTo(&win.widget, QPoint(0, 0)), panel->size());
    EXPECT_TRUE(win.widget.rect().contains(placed));
    // The window's picture shows the panel where it sits, over the field.
    const QRect inside = panel->rect().adjusted(12, 12, -12, -12);
    const QImage inWindow = win.widget.grab(inside.translated(placed.topLeft())).toImage();
    const QImage own = panel->grab(inside).toImage();
    EXPECT_EQ(inWindow.convertToFormat(QImage::Format_RGB32), own.convertToFormat(QImage::Format_RGB32));
}

namespace {
// The darkest pixel of a day's cell: the colour its number is drawn in.
int darkestIn(const QImage &image, const QRect &cell) {
    // Starts at 255, the lightest grey, so a cell with only white pixels yields 255.
    int darkest = 255;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) darkest = qMin(darkest, qGray(image.pixel(x, y)));
    return darkest;
}
} // namespace

// Days after the last selectable one are drawn grey and a click on them picks
// nothing; the days show a blue ring while they hold the keyboard, which
// moves to the buttons' own ring on Tab.
TEST(DatePicker, DaysOutOfRangeAreGreyAndTheKeyboardFocusShows) {
    PickerWindow win;
    TextController controller;
    auto *field = new DateTextFieldWeb({.width = 300, .hint = "Data de entrega", .icon = glyphs::calendar,
                                        .controller = &controller, .today = [] { return QDate(2024, 6, 16); }},
                                       &win.widget);
    field->show();
    auto *panel = openPicker<DatePickerPanel>(field);
    ASSERT_NE(panel, nullptr);
    // With today at 2024-06-16, the last date offered is 2025-06-16, so June 2025 shows days both
    // inside and outside the range.
    panel->calendar()->setCurrentPage(2025, 6);  // the last month: the 16th is the last day offered
    auto *days = panel->calendar()->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QCoreApplication::processEvents();
    testing_support::saveSnapshot(panel, QStringLiteral("date_picker_last_month"));

    // Row 0 holds the day names, so the search starts at row 1; days 10 and 20 occur only once in
    // any month's grid, so the first match is the right cell.
    auto cellOf = [&](int day) {
        // Rows after the day names; 10 and 20 each show once in a month's grid.
        for (int row = 1; row < days->model()->rowCount(); ++row)
            for (int column = 0; column < days->model()->columnCount(); ++column) {
                const QModelIndex index = days->model()->index(row, column);
                if (index.data().toString() == QString::number(day)) return index;
            }
        return QModelIndex();
    };
    const QModelIndex inRange = cellOf(10), outOfRange = cellOf(20);
    ASSERT_TRUE(inRange.isValid() && outOfRange.isValid());
    const QImage look = days->viewport()->grab().toImage();
    // A day in range must have a pixel darker than grey 60, while a day out of range must stay
    // above 150 everywhere in its cell.
    EXPECT_LT(darkestIn(look, days->visualRect(inRange)), 60) << "a day offered is dark";
    EXPECT_GT(darkestIn(look, days->visualRect(outOfRange)), 150) << "a day out of range is grey";

    // Clicking day 20, which is past the last date, must keep the selection at today and keep the
    // layer open.
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(outOfRange).center());
    EXPECT_EQ(panel->calendar()->selectedDate(), QDate(2024, 6, 16)) << "a grey day picks nothing";
    EXPECT_TRUE(field->pickerLayer().isOpen());

    // Samples the top row at the middle of the days view, where the focus ring is drawn.
    auto ringColour = [&] { return days->grab().toImage().pixelColor(days->width() / 2, 0).rgb(); };
    ASSERT_TRUE(days->hasFocus());
    EXPECT_EQ(ringColour(), QColor::fromRgba(palette::primaryBlue).rgb()) << "the focused days are ringed";
    // One Tab from the days moves focus to Cancel, which then draws its own focus ring while the
    // days view turns white at the sampled pixel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), panel->cancelButton());
    EXPECT_TRUE(panel->cancelButton()->showsFocusRing());
    EXPECT_EQ(ringColour(), QColor(Qt::white).rgb()) << "no ring once the focus left the days";
    testing_support::saveSnapshot(panel, QStringLiteral("date_picker_cancel_focused"));
}
