/*
 * Masks CPF and CNPJ numbers after reducing the text to its ASCII digits. Any other count of
 * digits comes back bare.
 */
#include "core/utils/document_format.h"

#include "core/utils/data_tools.h"

namespace core {

QString DocumentFormat::formatCpf(const QString &text) {
    const QString d = DataTools::getOnlyNumbers(text);
    if (d.size() != 11) return d;
    return d.left(3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6, 3) + QLatin1Char('-') + d.mid(9, 2);
}

QString DocumentFormat::formatCnpj(const QString &text) {
    const QString d = DataTools::getOnlyNumbers(text);
    if (d.size() != 14) return d;
    // For example, "11222333444455" becomes "11.222.333/4444-55".
    return d.left(2) + QLatin1Char('.') + d.mid(2, 3) + QLatin1Char('.') + d.mid(5, 3) + QLatin1Char('/') + d.mid(8, 4)
        + QLatin1Char('-') + d.mid(12, 2);
}

} // namespace core
