#pragma once

#include "design_system/look/icons.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace core {
class ComplaintStatusModel;
}

// How the screens write numbers, money, dates and labels. Pure functions, no
// widgets: every card and page formats through here so the whole program
// writes a value the same way.
namespace design::format {

// Two decimals, "," before the decimals and "." between groups of three
// digits: 1234.5 gives "1.234,50". Rounded half away from zero to the cent.
QString number(double value);
// "R$ " and the number: "R$ 1.234,50".
QString money(double value);
// Whole, with "." between groups of three digits: 15000 gives "15.000".
QString wholeNumber(double value);
// A weight in kilograms: "1.500,00 kg".
QString kilograms(double value);

// Date patterns of the screens, in local time. A null date-time gives "".
QString date(const QDateTime &when);           // "dd/MM/yyyy"
QString shortDate(const QDateTime &when);      // "dd/MM/yy"
QString time24(const QDateTime &when);         // "HH:mm"
QString shortDateTime(const QDateTime &when);  // "dd/MM/yy - HH:mm"

// The chat's time: hours on the 12-hour clock (01 to 12) and minutes, with no
// morning or afternoon mark: 14:30 gives "02:30", 00:15 gives "12:15".
QString chatTime(const QDateTime &when);
QString chatTime(const QTime &time);

// The full name of a month in Brazilian Portuguese, lower case (1 = "janeiro").
// "" outside 1..12.
QString monthName(int month);
// The day separator of a chat: "05 de março".
QString dayLabel(const QDate &day);

// The first character in upper case, the rest untouched; "" stays "".
QString capitalizeFirst(const QString &text);

// The label of a complaint's state: resolved wins over under review, and a
// complaint with neither is open.
QString complaintStatusLabel(bool resolvido, bool emAnalise);
QString complaintStatusLabel(const core::ComplaintStatusModel &status);

// The icons of the notification kinds.
namespace notificationGlyphs {
inline constexpr Glyph message{GlyphFont::Material, 0xE0C9};
inline constexpr Glyph parcel = glyphs::parcel;
inline constexpr Glyph gear{GlyphFont::Material, 0xE8B8};
inline constexpr Glyph bell = glyphs::notifications;
} // namespace notificationGlyphs

// The icon of a notification by its "tipo"; an unknown kind shows the bell.
Glyph notificationIcon(const QString &tipo);

// Which corners of a bordered table row are rounded, by its place in the table.
enum class RowCorners { all, top, bottom, none };
RowCorners tableRowCorners(bool isFirst, bool isLast);

} // namespace design::format
