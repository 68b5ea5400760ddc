#include "core/cte/fiscal_text.h"

#include <QHash>
#include <QRegularExpression>

namespace core::fiscal {

std::optional<QString> ibgeStateCode(const QString &uf) {
    static const QHash<QString, QString> table = {
        {"RO", "11"}, {"AC", "12"}, {"AM", "13"}, {"RR", "14"}, {"PA", "15"}, {"AP", "16"}, {"TO", "17"},
        {"MA", "21"}, {"PI", "22"}, {"CE", "23"}, {"RN", "24"}, {"PB", "25"}, {"PE", "26"}, {"AL", "27"},
        {"SE", "28"}, {"BA", "29"}, {"MG", "31"}, {"ES", "32"}, {"RJ", "33"}, {"SP", "35"}, {"PR", "41"},
        {"SC", "42"}, {"RS", "43"}, {"MS", "50"}, {"MT", "51"}, {"GO", "52"}, {"DF", "53"},
    };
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
    if (text.contains(u'e') || text.contains(u'E')) text = QString::number(value, 'f', 6);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    return text;
}

QString moneyText(double reais) { return QString::number(reais, 'f', 2); }

QString issueTimeText(const QDateTime &localTime) {
    return localTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QStringLiteral("-03:00");
}

QString cfopFor(const QString &chosen, const QString &pickupUf, const QString &deliveryUf) {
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
    for (int i = first43Digits.size() - 1; i >= 0; --i) {
        sum += (first43Digits.at(i).unicode() - u'0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int dv = 11 - (sum % 11);
    return dv >= 10 ? 0 : dv;
}

} // namespace core::fiscal
