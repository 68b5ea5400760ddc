#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace core::fiscal {

// The two-digit IBGE code of a federative unit ("SP" -> "35"); nullopt
// outside the 27 units.
std::optional<QString> ibgeStateCode(const QString &uf);
// The state code for a text: "" when the state is unknown, so the service
// rejects the document instead of getting another state's code.
QString stateCodeText(const QString &uf);

// Value forms shared by the CT-e and MDF-e texts.
QString cnpjDigits(const QString &cnpj);   // ".", "/" and "-" removed
QString cpfDigits(const QString &cpf);     // ".", blanks and "-" removed
QString cepDigits(const QString &cep);     // ".", blanks and "-" removed
QString phoneDigits(const QString &phone); // "(", ")", white space and "-" removed
// Shortest decimal text, "25000.0" -> "25000", 12.5 -> "12.5".
QString weightText(double value);
// Reais with two decimals and a point: 1500 -> "1500.00".
QString moneyText(double reais);
// "yyyy-MM-ddTHH:mm:ss-03:00": the instant in America/Sao_Paulo with that
// zone's offset, whatever the computer's own zone.
QString issueTimeText(const QDateTime &instant);
// A value as it may stand in a TX2 line: CR, LF and every other control
// character become a blank, so no value can start a line of its own.
QString tx2Value(const QString &value);
// The CFOP as sent: "5000" when none was chosen; an interstate freight gets "6" as first digit.
QString cfopFor(const QString &chosen, const QString &pickupUf, const QString &deliveryUf);
// "7" for a driver in "RS", "1" otherwise.
QString tpEmisFor(const QString &driverUf);

// The check digit of a 43-digit access key (modulo 11, weights 2..9 from the
// right; 10 and 11 give 0). -1 when the text is not 43 digits.
int accessKeyCheckDigit(const QString &first43Digits);
// 44 digits whose last one is the check digit of the 43 before it.
bool isValidAccessKey(const QString &key);

} // namespace core::fiscal
