/*
 * Turns numbers, dates, times and flags into the strings the screens show, writing the Brazilian
 * conventions out by hand; only wholeNumber leans on the locale. number does the cent rounding and
 * the digit grouping that money and kilograms reuse. The date patterns go through pattern, which
 * converts to local time and turns an invalid value into an empty string.
 */
#include "design_system/formatting/formatting.h"

#include "core/models/apps/complaint_status_model.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace design::format {

QString number(double value) {
    if (!std::isfinite(value)) value = 0;
    // Whole cents first, so 0.005 and 1234.499 round once and the same way everywhere.
    const double scaled = std::round(std::fabs(value) * 100.0);
    // A magnitude too large to hold as qint64 cents is written as zero instead of going through
    // the cast below.
    if (scaled >= double(std::numeric_limits<qint64>::max())) return QStringLiteral("0,00");
    const qint64 cents = qint64(scaled);
    const QString whole = QString::number(cents / 100);
    QString grouped;
    grouped.reserve(whole.size() + whole.size() / 3);
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A dot goes before each digit that still has a multiple of three digits to its right:
        // "1234567" gives "1.234.567".
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += u'.';
        grouped += whole.at(i);
    }
    const QString fraction = QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    // The sign is taken after rounding, so -0.004 rounds to zero cents and prints "0,00" with no
    // minus.
    const bool negative = value < 0 && cents != 0;
    return (negative ? QStringLiteral("-") : QString()) + grouped + u',' + fraction;
}

QString money(double value) { return QStringLiteral("R$ ") + number(value); }

QString wholeNumber(double value) {
    if (!std::isfinite(value)) value = 0;
    // llround rounds half away from zero to a whole number, then the pt-BR locale adds the dots
    // between groups.
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(qint64(std::llround(value)));
}

QString kilograms(double value) { return number(value) + QStringLiteral(" kg"); }

namespace {
QString pattern(const QDateTime &when, const QString &format) {
    if (!when.isValid()) return {};
    return when.toLocalTime().toString(format);
}
} // namespace

QString date(const QDateTime &when) { return pattern(when, QStringLiteral("dd/MM/yyyy")); }
QString shortDate(const QDateTime &when) { return pattern(when, QStringLiteral("dd/MM/yy")); }
QString time24(const QDateTime &when) { return pattern(when, QStringLiteral("HH:mm")); }

QString shortDateTime(const QDateTime &when) {
    if (!when.isValid()) return {};
    return shortDate(when) + QStringLiteral(" - ") + time24(when);
}

QString chatTime(const QTime &time) {
    if (!time.isValid()) return {};
    // Qt's "hh" stays on the 24-hour clock unless the pattern carries AP, and
    // the mark is not wanted, so the hour is worked out here.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    // 13:05 gives "01:05", and the hours 0 and 12 both show as 12.
    return QStringLiteral("%1:%2").arg(hour12, 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString chatTime(const QDateTime &when) {
    if (!when.isValid()) return {};
    return chatTime(when.toLocalTime().time());
}

QString monthName(int month) {
    // A fixed table: the locale's names depend on the ICU data installed.
    static const char *const names[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                        "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    if (month < 1 || month > 12) return {};
    return QString::fromUtf8(names[month - 1]);
}

QString dayLabel(const QDate &day) {
    if (!day.isValid()) return {};
    // The day is padded to two digits, and a valid date always has a month from 1 to 12, so the
    // month name is never empty here.
    return QStringLiteral("%1 de %2").arg(day.day(), 2, 10, QLatin1Char('0')).arg(monthName(day.month()));
}

QString capitalizeFirst(const QString &text) {
    if (text.isEmpty()) return text;
    // The first character may be a surrogate pair; upper-case it whole.
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(first).toUpper() + text.mid(first);
}

QString complaintStatusLabel(bool resolvido, bool emAnalise) {
    if (resolvido) return QStringLiteral("Resolvida");
    if (emAnalise) return QStringLiteral("Em análise");
    return QStringLiteral("Aberta");
}

QString complaintStatusLabel(const core::ComplaintStatusModel &status) {
    return complaintStatusLabel(status.resolvido.situacao, status.emAnalise.situacao);
}

Glyph notificationIcon(const QString &tipo) {
    // Kinds are matched exactly and are case-sensitive; anything else, an empty tipo included,
    // falls through to the bell.
    if (tipo == QLatin1String("mensagem")) return notificationGlyphs::message;
    if (tipo == QLatin1String("frete")) return notificationGlyphs::parcel;
    if (tipo == QLatin1String("sistema")) return notificationGlyphs::gear;
    return notificationGlyphs::bell;
}

RowCorners tableRowCorners(bool isFirst, bool isLast) {
    // A table of one row is both first and last, so all four of its corners are rounded.
    if (isFirst && isLast) return RowCorners::all;
    if (isFirst) return RowCorners::top;
    if (isLast) return RowCorners::bottom;
    return RowCorners::none;
}

} // namespace design::format
