/*
 * Turns failed Firestore REST replies into thrown errors. errorKindFor maps a canonical status
 * name to an ErrorKind, and uses the HTTP status only when the name is empty. throwServiceError
 * reads the service's error object. throwFailedReply parses a reply body and hands a recognised
 * envelope to throwServiceError; otherwise it builds a message from the start of the body. Both
 * throw NotFoundError for NotFound and PlatformError for every other kind.
 */
#include "platform/firestore/rest_error.h"

#include "platform/http/json_text.h"
#include "platform/http/redaction.h"

namespace platform::firestore {

ErrorKind errorKindFor(const QString &s, int httpStatus) {
    if (s == QLatin1String("NOT_FOUND")) return ErrorKind::NotFound;
    if (s == QLatin1String("PERMISSION_DENIED")) return ErrorKind::Permission;
    if (s == QLatin1String("FAILED_PRECONDITION")) return ErrorKind::PreconditionFailed;
    if (s == QLatin1String("ALREADY_EXISTS")) return ErrorKind::AlreadyExists;
    if (s == QLatin1String("ABORTED")) return ErrorKind::Aborted;
    if (s == QLatin1String("UNAUTHENTICATED")) return ErrorKind::Unauthenticated;
    if (s == QLatin1String("INVALID_ARGUMENT") || s == QLatin1String("OUT_OF_RANGE")) return ErrorKind::InvalidArgument;
    if (s == QLatin1String("UNAVAILABLE") || s == QLatin1String("DEADLINE_EXCEEDED")
        || s == QLatin1String("RESOURCE_EXHAUSTED") || s == QLatin1String("CANCELLED"))
        return ErrorKind::Unavailable;
    // A name that is present but not listed is Internal whatever the HTTP status. The HTTP status
    // decides only when the service gives no name.
    if (!s.isEmpty()) return ErrorKind::Internal;
    switch (httpStatus) {
    case 400: return ErrorKind::InvalidArgument;
    case 401: return ErrorKind::Unauthenticated;
    case 403: return ErrorKind::Permission;
    case 404: return ErrorKind::NotFound;
    case 409: return ErrorKind::Aborted;
    case 412: return ErrorKind::PreconditionFailed;
    case 429:
    case 503:
    case 504: return ErrorKind::Unavailable;
    default: return ErrorKind::Internal;
    }
}

static QString textOf(const nlohmann::json &j, const char *key) {
    // Non-object input, a missing key and a non-string value all read as an empty QString, which
    // callers treat as absent.
    if (!j.is_object() || !j.contains(key)) return {};
    const auto &v = j.at(key);
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return {};
}

void throwServiceError(int httpStatus, const nlohmann::json &error) {
    const QString status = textOf(error, "status");
    QString message = textOf(error, "message");
    int code = httpStatus;
    if (error.is_object() && error.contains("code") && error.at("code").is_number_integer())
        code = error.at("code").get<int>();
    // An error inside a 200 array reply carries its own code.
    if (httpStatus >= 200 && httpStatus < 300) httpStatus = code;
    // Example: HTTP 200 with code 404 and no status name gives NotFound and reports 404. With
    // neither a code nor a name, the status stays 200 and maps to Internal.
    const ErrorKind kind = errorKindFor(status, httpStatus);
    // The message falls back to the status name, then to "HTTP <status>", so the thrown text is
    // never empty.
    if (message.isEmpty()) message = status.isEmpty() ? QStringLiteral("HTTP %1").arg(httpStatus) : status;
    if (kind == ErrorKind::NotFound) throw NotFoundError(message, httpStatus);
    throw PlatformError(kind, message, httpStatus, status);
}

void throwFailedReply(int httpStatus, const QByteArray &body) {
    nlohmann::json parsed = parseJson(body);
    if (!parsed.is_discarded()) {
        // Some proxies wrap the envelope in a one-element array.
        if (parsed.is_array() && parsed.size() == 1) parsed = parsed.front();
        if (parsed.is_object() && parsed.contains("error") && parsed.at("error").is_object())
            throwServiceError(httpStatus, parsed.at("error"));
    }
    const ErrorKind kind = errorKindFor({}, httpStatus);
    // At most the body's first 200 bytes go into the message, trimmed and passed through
    // redactText.
    const QString text = redactText(QString::fromUtf8(body.left(200)).trimmed());
    const QString message = QStringLiteral("HTTP %1%2").arg(httpStatus).arg(text.isEmpty() ? QString() : QStringLiteral(": ") + text);
    if (kind == ErrorKind::NotFound) throw NotFoundError(message, httpStatus);
    throw PlatformError(kind, message, httpStatus);
}

} // namespace platform::firestore
