/*
 * Strips a text down to its ASCII digits and keeps their order; for example, "123.456-78" gives
 * "12345678".
 */
#include "core/utils/data_tools.h"

namespace core {

QString DataTools::getOnlyNumbers(const QString &text) {
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    }
    return digits;
}

} // namespace core
