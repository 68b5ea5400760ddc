/*
 * Turns freight data into the text forms the fiscal service expects: IBGE state codes, digit-only
 * CNPJ, CPF, CEP and phone, shortest weights, two-decimal money, issue times in the São Paulo
 * zone, TX2-safe values, the CFOP and tpEmis choices, and the modulo-11 check digit of 44-digit
 * access keys. Apart from the lazily built state table and time zone, each function works only on
 * its arguments.
 */
#include "core/cte/fiscal_text.h"

#include <QHash>
#include <QTimeZone>
#include <cstdlib>
#include <QRegularExpression>

namespace core::fiscal {

std::optional<QString> ibgeStateCode(const QString &uf) {
    static const QHash<QString, QString> table = {
        {"RO", "11"}, {"AC", "12"}, {"AM", "13"}, {"RR", "14"}, {"PA", "15"}, {"AP", "16"}, {"TO", "17"},
        {"MA", "21"}, {"PI", "22"}, {"CE", "23"}, {"RN", "24"}, {"PB", "25"}, {"PE", "26"}, {"AL", "27"},
        {"SE", "28"}, {"BA", "29"}, {"MG", "31"}, {"ES", "32"}, {"RJ", "33"}, {"SP", "35"}, {"PR", "41"},
        {"SC", "42"}, {"RS", "43"}, {"MS", "50"}, {"MT", "51"}, {"GO", "52"}, {"DF", "53"},
    };
    // The lookup is exact and case-sensitive, so "sp" or " SP" gives nullopt.
    const auto it = table.find(uf);
    if (it == table.end()) return std::nullopt;
    return *it;
}

QString stateCodeText(const QString &uf) { return ibgeStateCode(uf).value_or(QString()); }

static QString without(QString text, const QString &characters) {
    text.removeIf([&characters](QChar c) { return characters.contains(c); });
    return text;
}

QString cnpjDigits(const QString &cnpj) { return without(cnpj, QStringLiteral("./-")); }
QString cpfDigits(const QString &cpf) { return without(cpf, QStringLiteral(". -")); }
QString cepDigits(const QString &cep) { return without(cep, QStringLiteral(". -")); }

QString phoneDigits(const QString &phone) {
    QString out = phone;
    out.removeIf([](QChar c) { return c == u'(' || c == u')' || c == u'-' || c.isSpace(); });
    return out;
}

QString weightText(double value) {
    QString text = QString::number(value, 'g', 17);
    // 'g' with 17 digits can show binary noise (12.5 stays, 0.1 would not): take the shortest exact form.
    for (int precision = 1; precision <= 17; ++precision) {
        const QString candidate = QString::number(value, 'g', precision);
        if (candidate.toDouble() == value) {
            text = candidate;
            break;
        }
    }
    // Exponent forms such as 25000's "2.5e+04" are rewritten with six fixed decimals
    // ("25000.000000"). Their trailing zeros and point are then dropped, giving "25000".
    if (text.contains(u'e') || text.contains(u'E')) text = QString::number(value, 'f', 6);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    return text;
}

QString moneyText(double reais) { return QString::number(reais, 'f', 2); }

QString issueTimeText(const QDateTime &instant) {
    // Brazil's official time; without the zone data, its offset since 2019.
    static const QTimeZone brazil = [] {
        const QTimeZone zone(QByteArrayLiteral("America/Sao_Paulo"));
        return zone.isValid() ? zone : QTimeZone(-3 * 3600);
    }();
    const QDateTime there = instant.toTimeZone(brazil);
    // offsetFromUtc is in seconds, so -10800 gives 180 minutes, printed as sign, hours and
    // minutes: "-03:00".
    const int offset = there.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return there.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(QChar(offset < 0 ? u'-' : u'+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString tx2Value(const QString &value) {
    QString out = value;
    for (QChar &c : out) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return out;
}

QString cfopFor(const QString &chosen, const QString &pickupUf, const QString &deliveryUf) {
    // Only the first digit changes, and only when the pickup and delivery states differ: "5353"
    // becomes "6353", and no choice gives "6000".
    QString cfop = chosen.isEmpty() ? QStringLiteral("5000") : chosen;
    if (pickupUf != deliveryUf) cfop.replace(0, 1, QStringLiteral("6"));
    return cfop;
}

QString tpEmisFor(const QString &driverUf) { return driverUf == QLatin1String("RS") ? QStringLiteral("7") : QStringLiteral("1"); }

int accessKeyCheckDigit(const QString &first43Digits) {
    static const QRegularExpression digits43(QStringLiteral("^[0-9]{43}$"));
    if (!digits43.match(first43Digits).hasMatch()) return -1;
    int sum = 0;
    int weight = 2;
    // Walks from the rightmost digit with weights 2, 3, up to 9, then back to 2. A remainder of 3
    // gives 11 - 3 = 8, while remainders 0 and 1 give 11 and 10, which both become 0.
    for (int i = first43Digits.size() - 1; i >= 0; --i) {
        sum += (first43Digits.at(i).unicode() - u'0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int dv = 11 - (sum % 11);
    return dv >= 10 ? 0 : dv;
}

bool isValidAccessKey(const QString &key) {
    // isDigit also accepts non-ASCII digits; those lie above '9' and are rejected here, so the
    // subtraction below only ever sees '0' to '9'.
    if (key.size() != 44 || !key.at(43).isDigit() || key.at(43).unicode() > u'9') return false;
    return accessKeyCheckDigit(key.left(43)) == key.at(43).unicode() - u'0';
}

} // namespace core::fiscal
