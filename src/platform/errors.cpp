/*
 * Builds the platform's error type over std::runtime_error, names each error kind in short
 * lowercase text, and turns any exception into redacted text for the debug console.
 */
#include "platform/errors.h"

#include "platform/http/redaction.h"

namespace platform {

// what() carries the same text as message(), converted to a standard string.
PlatformError::PlatformError(ErrorKind kind, const QString &message, int httpStatus,
                             const QString &serviceStatus)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message),
      m_httpStatus(httpStatus), m_serviceStatus(serviceStatus) {}

QString errorKindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::NotFound: return QStringLiteral("not found");
    case ErrorKind::Permission: return QStringLiteral("permission denied");
    case ErrorKind::PreconditionFailed: return QStringLiteral("precondition failed");
    case ErrorKind::AlreadyExists: return QStringLiteral("already exists");
    case ErrorKind::Aborted: return QStringLiteral("aborted");
    case ErrorKind::InvalidArgument: return QStringLiteral("invalid argument");
    case ErrorKind::Unauthenticated: return QStringLiteral("unauthenticated");
    case ErrorKind::Network: return QStringLiteral("network");
    case ErrorKind::Decode: return QStringLiteral("decode");
    case ErrorKind::Authentication: return QStringLiteral("authentication");
    case ErrorKind::Unavailable: return QStringLiteral("unavailable");
    case ErrorKind::Internal: return QStringLiteral("internal");
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return QStringLiteral("unknown");
}

QString loggableText(const std::exception &e) {
    // A PlatformError gives its own message and any other exception gives what(); either way
    // redactText runs over it before it is returned.
    const auto *p = dynamic_cast<const PlatformError *>(&e);
    return redactText(p ? p->message() : QString::fromUtf8(e.what()));
}

} // namespace platform
