#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// Bounds of the date picker and the text the pickers write.
namespace design::text_rules {

// The earliest date the date picker offers.
QDate firstSelectableDate();
// The same day and month one year after today; a 29 February with no match
// next year gives 1 March (QDate::addYears would give 28 February).
QDate lastSelectableDate(const QDate &today);

// Brazilian short date, "05/03/2024".
QString formatPickedDate(const QDate &date);
// 24-hour clock, "07:05" and "19:05".
QString formatPickedTime(const QTime &time);

// Whether a key opens a date or time field's picker: Enter, Space, Alt+Down
// or F4, as a drop-down opens.
bool opensPicker(int key, Qt::KeyboardModifiers modifiers);

} // namespace design::text_rules
