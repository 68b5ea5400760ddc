#pragma once

#include <QString>
#include <exception>

namespace design {

// The text a panel or toast shows for a failure: the error's own message with
// URL query strings, keys and tokens removed. Details such as a trace go to
// the debug console only.
QString userErrorText(const std::exception &error);
QString userErrorText(std::exception_ptr error);
// The same cleaning for a text the caller already has.
QString userErrorText(const QString &message);

} // namespace design
