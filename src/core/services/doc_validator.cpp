/*
 * Checks e-mail syntax and the check digits of CPF and CNPJ numbers. Each document check strips
 * the input to digits, requires the exact length, rejects numbers made of one repeated digit, and
 * then compares two modulo-11 digits computed over the leading digits.
 */
#include "core/services/doc_validator.h"

#include "core/utils/data_tools.h"

#include <QRegularExpression>

namespace core {

namespace {

// Modulo-11 check digit over the given digits with the given weights.
int checkDigit(const QString &digits, const int *weights, int count) {
    // For a weighted sum of 295 the remainder is 9, so the digit is 11 - 9 = 2; remainders 0 and 1
    // give 0. Every character must be an ASCII digit.
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += (digits[i].unicode() - u'0') * weights[i];
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

// The string must not be empty; the callers check its length first.
bool allSame(const QString &digits) {
    return digits.count(digits.front()) == digits.size();
}

} // namespace

bool DocValidator::validateEmail(const QString &text) {
    if (text.isEmpty()) return false;
    // Dot-atom local part, then at least two host labels; the last one is
    // alphabetic. Quoted local parts and address literals are not accepted.
    static const QRegularExpression re(QStringLiteral(
        R"(^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
        R"(@([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\.)+[A-Za-z]{2,63}$)"));
    // Limits the whole address to 254 characters and, through the position of the last '@', the
    // local part to 64. A missing '@' gives -1 and is left for the pattern to reject.
    if (text.size() > 254) return false;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at > 64) return false;
    return re.match(text).hasMatch();
}

bool DocValidator::validateCpf(const QString &text) {
    if (text.isEmpty()) return false;
    const QString digits = DataTools::getOnlyNumbers(text);
    if (digits.size() != 11) return false;
    // Repeated digits and this sequence must be rejected explicitly because they pass the
    // arithmetic. For 12345678909 the first sum is 210, remainder 1, digit 0; the second sum is
    // 255, remainder 2, digit 9.
    if (allSame(digits) || digits == QLatin1String("12345678909")) return false;
    static const int first[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int second[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    return checkDigit(digits, first, 9) == digits[9].unicode() - u'0'
        && checkDigit(digits, second, 10) == digits[10].unicode() - u'0';
}

bool DocValidator::validateCnpj(const QString &text) {
    if (text.isEmpty()) return false;
    const QString digits = DataTools::getOnlyNumbers(text);
    if (digits.size() != 14) return false;
    if (allSame(digits)) return false;
    static const int first[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int second[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    return checkDigit(digits, first, 12) == digits[12].unicode() - u'0'
        && checkDigit(digits, second, 13) == digits[13].unicode() - u'0';
}

} // namespace core
