#pragma once

#include <QString>

// Brazilian display masks, applied to the digits typed so far. A separator is
// written only once a digit follows it, so a partly typed value reads as
// typed ("123.4", "(11) 9").
namespace design::text_rules {

QString maskCpf(const QString &digits);       // 000.000.000-00
QString maskCnpj(const QString &digits);      // 00.000.000/0000-00
QString maskPostCode(const QString &digits);  // 00.000-000
// (00) 0000-0000 up to ten digits, (00) 00000-0000 for eleven.
QString maskPhone(const QString &digits);
// Cents as money: "1" gives "R$ 0,01", "1234567" gives "R$ 12.345,67".
// Leading zeros are dropped; no digits (or only zeros) give "".
QString maskPrice(const QString &digits);

// Applies a pattern where '0' stands for a digit and anything else is a
// separator.
QString applyPattern(const QString &pattern, const QString &digits);

} // namespace design::text_rules
