/*
 * Turns typed digits into display text. applyPattern walks a pattern, copying one digit for each
 * '0' and the separators in between, and stops once the digits run out. The fixed masks are only
 * patterns passed to it, while maskPrice drops leading zeros and builds grouped reais with two
 * cents digits.
 */
#include "design_system/text_rules/masks.h"

namespace design::text_rules {

QString applyPattern(const QString &pattern, const QString &digits) {
    QString out;
    qsizetype next = 0;
    for (const QChar c : pattern) {
        // The check comes before the separator is written, so a separator never trails the last
        // digit ("1234" under the CPF pattern gives "123.4"). Digits beyond the pattern's end are
        // dropped.
        if (next >= digits.size()) break;
        if (c == u'0') out += digits.at(next++);
        else out += c;
    }
    return out;
}

QString maskCpf(const QString &digits) { return applyPattern(QStringLiteral("000.000.000-00"), digits); }

QString maskCnpj(const QString &digits) { return applyPattern(QStringLiteral("00.000.000/0000-00"), digits); }

QString maskPostCode(const QString &digits) { return applyPattern(QStringLiteral("00.000-000"), digits); }

QString maskPhone(const QString &digits) {
    // Eleven or more digits take the mobile layout, with a five-digit first part.
    return applyPattern(digits.size() > 10 ? QStringLiteral("(00) 00000-0000") : QStringLiteral("(00) 0000-0000"),
                        digits);
}

QString maskPrice(const QString &digits) {
    qsizetype first = 0;
    while (first < digits.size() && digits.at(first) == u'0') ++first;
    QString cents = digits.mid(first);
    if (cents.isEmpty()) return {};
    while (cents.size() < 3) cents.prepend(u'0');
    const QString whole = cents.left(cents.size() - 2);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A dot goes before each digit that has a multiple of three digits from it to the end:
        // "12345" gets one at i = 2, giving "12.345".
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += u'.';
        grouped += whole.at(i);
    }
    return QStringLiteral("R$ ") + grouped + u',' + cents.right(2);
}

} // namespace design::text_rules
