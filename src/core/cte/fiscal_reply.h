#pragma once

#include <QString>
#include <optional>

// Reading the document manager's replies to a sent CT-e or MDF-e: comma-
// separated fields, the access key second, the situation in words.
namespace core::fiscal {

bool isAuthorised(const QString &reply);
// The access key of an authorised reply (its second field); nullopt for any
// other reply, so a rejection never stands in for an issued key.
std::optional<QString> authorisedKey(const QString &reply);
// Whether one of the reply's fields is the status code: the field trimmed is
// the code, or starts with the code and a blank or "-". A code inside a key
// or a protocol does not count.
bool hasStatusCode(const QString &reply, const QString &code);
// The service's text for a dialog: on one line, at most maxLength characters,
// a JSON reply read for its message instead of shown raw.
QString serviceText(const QString &reply, int maxLength = 300);

} // namespace core::fiscal
