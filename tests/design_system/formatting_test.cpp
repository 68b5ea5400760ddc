/*
 * Checks the formatting helpers: Brazilian number, money and weight strings, date and time
 * patterns shown in local time, twelve-hour chat time, Portuguese month and day labels,
 * first-letter capitalisation, complaint status labels, notification icons and table row corners.
 * Most tests are tables of inputs and expected strings run in a loop. The input is streamed into
 * each failure message, so a failing row names itself.
 */
#include "core/models/apps/complaint_status_model.h"
#include "design_system/formatting/formatting.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace design;
using namespace design::format;

namespace {
// One row of the number table: the input value and the exact expected text, kept as UTF-8 and
// converted at comparison.
struct NumberCase {
    double value;
    const char *number;
};
} // namespace

TEST(Formatting, NumbersMoneyAndWeightTheBrazilianWay) {
    // A period groups thousands and a comma leads exactly two decimals; the rounding to cents
    // happens before grouping, which is why 999.999 gains a group.
    const NumberCase cases[] = {
        {0, "0,00"},
        {0.5, "0,50"},
        {1234.5, "1.234,50"},
        {1500, "1.500,00"},
        {999.999, "1.000,00"},   // rounding carries into the thousands
        {0.005, "0,01"},         // half a cent rounds away from zero
        {123456789.1, "123.456.789,10"},
        {100000, "100.000,00"},
        {-1234.5, "-1.234,50"},
        {-0.001, "0,00"},        // no "-0,00"
    };
    for (const NumberCase &c : cases) EXPECT_EQ(number(c.value), QString::fromUtf8(c.number)) << c.value;
    EXPECT_EQ(money(1234.5), QStringLiteral("R$ 1.234,50"));
    EXPECT_EQ(kilograms(1500), QStringLiteral("1.500,00 kg"));
    // NaN is shown as zero rather than as a word or an empty string.
    EXPECT_EQ(number(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("0,00"));
}

TEST(Formatting, DatePatternsInLocalTime) {
    // Built without a time zone, this QDateTime is in local time, which is the reference the
    // expected strings use.
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 30, 59));
    EXPECT_EQ(date(local), QStringLiteral("05/03/2024"));
    EXPECT_EQ(shortDate(local), QStringLiteral("05/03/24"));
    EXPECT_EQ(time24(local), QStringLiteral("14:30"));
    EXPECT_EQ(shortDateTime(local), QStringLiteral("05/03/24 - 14:30"));
    // A stored timestamp comes back in UTC; the screens show local time.
    const QDateTime utc = local.toUTC();
    // The UTC copy formats to the same 14:30, so the helpers convert to local time before applying
    // the pattern.
    EXPECT_EQ(shortDateTime(utc), QStringLiteral("05/03/24 - 14:30"));
    // An invalid date or date-time gives an empty string, not a placeholder.
    EXPECT_EQ(date(QDateTime()), QString());
    EXPECT_EQ(chatTime(QDateTime()), QString());
}

TEST(Formatting, ChatTimeIsTwelveHourWithoutMark) {
    const struct {
        QTime time;
        const char *shown;
    } cases[] = {
        {QTime(0, 15), "12:15"}, {QTime(9, 5), "09:05"},  {QTime(12, 0), "12:00"},
        {QTime(13, 0), "01:00"}, {QTime(14, 30), "02:30"}, {QTime(23, 59), "11:59"},
    };
    // Each time is checked both as a bare QTime and inside a QDateTime, so the two overloads must
    // agree; hour 0 shows as 12 and hour 13 as 01, with no AM or PM mark.
    for (const auto &c : cases) {
        EXPECT_EQ(chatTime(c.time), QString::fromUtf8(c.shown)) << c.time.toString().toStdString();
        EXPECT_EQ(chatTime(QDateTime(QDate(2024, 1, 1), c.time)), QString::fromUtf8(c.shown));
    }
}

TEST(Formatting, DayLabelsInPortuguese) {
    const struct {
        QDate day;
        const char *label;
    } cases[] = {
        {QDate(2024, 3, 5), "05 de março"},     {QDate(2024, 12, 1), "01 de dezembro"},
        {QDate(2024, 1, 31), "31 de janeiro"},  {QDate(2024, 2, 29), "29 de fevereiro"},
        {QDate(2023, 6, 10), "10 de junho"},
    };
    // The day is zero-padded to two digits and the month is lowercase, joined by "de".
    for (const auto &c : cases) EXPECT_EQ(dayLabel(c.day), QString::fromUtf8(c.label));
    const char *months[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                            "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    // monthName is 1-based; 0 and 13 fall outside and give empty strings, as does an invalid date
    // for dayLabel.
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(monthName(m), QString::fromUtf8(months[m - 1]));
    EXPECT_EQ(monthName(0), QString());
    EXPECT_EQ(monthName(13), QString());
    EXPECT_EQ(dayLabel(QDate()), QString());
}

TEST(Formatting, CapitalisesOnlyTheFirstCharacter) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""},
        {"nova mensagem", "Nova mensagem"},
        {"érro", "Érro"},
        {"Já maiúscula", "Já maiúscula"},
        {"frete 123 vinculado", "Frete 123 vinculado"},
        {"1º aviso", "1º aviso"},
        {"ç", "Ç"},
    };
    // Only the first character changes: accented letters such as é and ç are upper-cased, while a
    // capital or a digit at the start leaves the string as it is, and the empty string stays
    // empty.
    for (const auto &c : cases) EXPECT_EQ(capitalizeFirst(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Formatting, ComplaintStatusLabelForEachFlagPair) {
    const struct {
        bool resolvido;
        bool emAnalise;
        const char *label;
    } cases[] = {
        {false, false, "Aberta"},
        {false, true, "Em análise"},
        {true, false, "Resolvida"},
        {true, true, "Resolvida"},
    };
    for (const auto &c : cases) {
        // Resolved wins over under review, so both rows with resolvido set read "Resolvida".
        EXPECT_EQ(complaintStatusLabel(c.resolvido, c.emAnalise), QString::fromUtf8(c.label));
        core::ComplaintStatusModel status = core::ComplaintStatusModel::create();
        // The novo flag is set on every row and the label still follows only resolvido and
        // emAnalise, so the model overload ignores it.
        status.novo.situacao = true;
        status.resolvido.situacao = c.resolvido;
        status.emAnalise.situacao = c.emAnalise;
        EXPECT_EQ(complaintStatusLabel(status), QString::fromUtf8(c.label));
    }
}

TEST(Formatting, NotificationIconByKind) {
    EXPECT_EQ(notificationIcon(QStringLiteral("mensagem")), notificationGlyphs::message);
    // The freight kind is compared with an explicit Glyph value rather than a named constant,
    // pinning both its font and its code point.
    EXPECT_EQ(notificationIcon(QStringLiteral("frete")), (Glyph{GlyphFont::FontAwesomeSolid, 0xF466}));
    EXPECT_EQ(notificationIcon(QStringLiteral("sistema")), notificationGlyphs::gear);
    // Matching is exact and case-sensitive: the empty string, an unknown kind and capitalised
    // spellings all fall back to the bell.
    for (const char *other : {"", "aviso", "Mensagem", "FRETE"})
        EXPECT_EQ(notificationIcon(QString::fromUtf8(other)), notificationGlyphs::bell) << other;
    // Four different icons, and each one is in the bundled fonts.
    const Glyph all[] = {notificationGlyphs::message, notificationGlyphs::parcel, notificationGlyphs::gear,
                         notificationGlyphs::bell};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(glyphAvailable(all[i])) << i;
        // j starts after i, so each pair of the four icons is compared once and all four must
        // differ.
        for (int j = i + 1; j < 4; ++j) EXPECT_NE(all[i], all[j]);
    }
}

TEST(Formatting, TableRowCornersByPlace) {
    EXPECT_EQ(tableRowCorners(true, false), RowCorners::top);      // first
    EXPECT_EQ(tableRowCorners(false, false), RowCorners::none);    // middle
    EXPECT_EQ(tableRowCorners(false, true), RowCorners::bottom);   // last
    EXPECT_EQ(tableRowCorners(true, true), RowCorners::all);       // single
}
