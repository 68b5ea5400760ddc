#pragma once

#include <QString>

namespace core::services {

// The text redacted for the debug console and error messages, with every
// occurrence of the secret masked as well.
QString withoutSecret(const QString &text, const QString &secret);

} // namespace core::services
