#pragma once

#include "platform/errors.h"

#include <QByteArray>
#include <nlohmann/json.hpp>

namespace platform::firestore {

// The kind a canonical status name ("NOT_FOUND", "ABORTED", ...) stands for;
// without a name, the HTTP status decides.
ErrorKind errorKindFor(const QString &serviceStatus, int httpStatus);

// Throws the typed failure for the service's error envelope
// {"error":{"code","message","status"}} (given as its "error" member), or for
// a failed reply whose body is no envelope. NOT_FOUND becomes NotFoundError.
[[noreturn]] void throwServiceError(int httpStatus, const nlohmann::json &error);
[[noreturn]] void throwFailedReply(int httpStatus, const QByteArray &body);

} // namespace platform::firestore
