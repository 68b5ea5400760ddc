/*
 * Reads TX2 fiscal text and builds document access keys. parse checks the formato=tx2 header,
 * pairs INCLUIR and SALVAR markers on a stack and collects name=value fields. It records each
 * structural problem with its 1-based line number and keeps going rather than stopping. accessKey
 * joins the numeric parts into 43 digits and appends checkDigit's modulo-11 digit; isAccessKey
 * recomputes that digit to check a full key.
 */
#include "sandbox/fiscal/tx2.h"

#include <QRegularExpression>

namespace sandbox::tx2 {

Parsed parse(const QString &text) {
    Parsed out;
    const QStringList lines = text.split(u'\n');
    if (lines.isEmpty() || lines.first().trimmed().compare(QLatin1String("formato=tx2"), Qt::CaseInsensitive) != 0)
        out.problems << QStringLiteral("primeira linha deve ser formato=tx2");
    static const QRegularExpression field(QStringLiteral("^([A-Za-z]+(?:_[A-Za-z]+)*_\\d+|[A-Za-z]+)=(.*)$"));
    QStringList open;
    for (int i = 1; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty()) continue;
        const QString lower = line.toLower();
        // A line starting INCLUIR with no '=' opens a block named by the lowercased rest. SALVAR
        // must close the most recent block: INCLUIRA, INCLUIRB, SALVARA reports the SALVARA line
        // and leaves both a and b unclosed.
        if (lower.startsWith(QLatin1String("incluir")) && !line.contains(u'=')) {
            open.append(lower.mid(7));
            continue;
        }
        if (lower.startsWith(QLatin1String("salvar")) && !line.contains(u'=')) {
            const QString block = lower.mid(6);
            if (open.isEmpty() || open.last() != block)
                out.problems << QStringLiteral("linha %1: salvar%2 sem incluir correspondente").arg(i + 1).arg(block);
            else
                open.removeLast();
            continue;
        }
        const auto m = field.match(line);
        if (!m.hasMatch()) {
            out.problems << QStringLiteral("linha %1 inválida").arg(i + 1);
            continue;
        }
        // A duplicate name keeps its first value.
        if (!out.fields.contains(m.captured(1))) out.fields.insert(m.captured(1), m.captured(2).trimmed());
    }
    for (const QString &block : open) out.problems << QStringLiteral("bloco %1 não fechado").arg(block);
    return out;
}

int checkDigit(const QString &first43) {
    int sum = 0, weight = 2;
    // Weights run 2 to 9 starting from the rightmost digit, then wrap back to 2.
    for (int i = first43.size() - 1; i >= 0; --i) {
        sum += (first43.at(i).unicode() - u'0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    // Remainders 0 and 1 give 11 and 10, which both become 0; a sum of 25 gives 25 % 11 = 3 and
    // digit 8.
    const int dv = 11 - sum % 11;
    return dv >= 10 ? 0 : dv;
}

bool isAccessKey(const QString &key) {
    static const QRegularExpression digits44(QStringLiteral("^[0-9]{44}$"));
    return digits44.match(key).hasMatch() && checkDigit(key.left(43)) == key.at(43).unicode() - u'0';
}

QString accessKey(const QString &cUF, const QString &dhEmi, const QString &cnpj, const QString &model,
                  const QString &series, const QString &number, const QString &tpEmis, const QString &code) {
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    // Year and month come from fixed positions of an ISO date: 2024-05-10 gives 2405.
    const QString yymm = dhEmi.mid(2, 2) + dhEmi.mid(5, 2);
    for (const QString &part : {cUF, yymm, cnpj, model, series, number, tpEmis, code})
        if (!digits.match(part).hasMatch()) return {};
    if (cUF.size() != 2 || cnpj.size() != 14 || number.size() > 9 || code.size() > 8 || tpEmis.size() != 1) return {};
    const QString first43 = cUF + yymm + cnpj + model.rightJustified(2, u'0') + series.rightJustified(3, u'0') +
                            number.rightJustified(9, u'0') + tpEmis + code.rightJustified(8, u'0');
    // Padding only widens, so a model over 2 digits or a series over 3 makes the string longer
    // than 43 (2+4+14+2+3+9+1+8) and is rejected here.
    if (first43.size() != 43) return {};
    return first43 + QString::number(checkDigit(first43));
}

} // namespace sandbox::tx2
