/*
 * Turns a failure into one line for the user. Every path ends in the string overload, which
 * redacts the text and logs all of it when it spans lines. It then keeps the first line, or gives
 * the generic message when that line is blank.
 */
#include "design_system/widgets/shared/error_text.h"

#include "platform/errors.h"
#include "platform/http/redaction.h"

#include <QDebug>

namespace design {
namespace {
const QString kUnexpected = QStringLiteral("Ocorreu um erro inesperado. Tente novamente.");
}

QString userErrorText(const QString &message) {
    // Only the first line is for the user; anything after it is diagnostics.
    const QString cleaned = platform::redactText(message);
    const qsizetype lineEnd = cleaned.indexOf(QLatin1Char('\n'));
    if (lineEnd >= 0) qDebug().noquote() << "design: error detail:" << cleaned;
    // "Timeout\ntrace" gives "Timeout"; "  \n trace" trims to empty and gives the generic message.
    const QString firstLine = (lineEnd >= 0 ? cleaned.left(lineEnd) : cleaned).trimmed();
    return firstLine.isEmpty() ? kUnexpected : firstLine;
}

QString userErrorText(const std::exception &error) {
    // A PlatformError's message() is used instead of what().
    if (const auto *platformError = dynamic_cast<const platform::PlatformError *>(&error))
        return userErrorText(platformError->message());
    return userErrorText(QString::fromUtf8(error.what()));
}

QString userErrorText(std::exception_ptr error) {
    // A null pointer maps straight to the generic message, with nothing rethrown.
    if (!error) return kUnexpected;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return userErrorText(e);
    } catch (...) {
        qDebug() << "design: a failure that is not an exception";
    }
    return kUnexpected;
}

} // namespace design
