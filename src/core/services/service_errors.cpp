/*
 * Masks secrets in a text: the platform's general redaction runs first, then every literal
 * occurrence of the given secret is replaced.
 */
#include "core/services/service_errors.h"

#include "platform/http/redaction.h"

namespace core::services {

QString withoutSecret(const QString &text, const QString &secret) {
    QString out = platform::redactText(text);
    if (!secret.isEmpty()) out.replace(secret, QStringLiteral("REDACTED"));
    return out;
}

} // namespace core::services
