#pragma once

#include <QString>
#include <stdexcept>

namespace platform {

// The kinds of failure the platform layer reports. Callers branch on the kind,
// never on message text.
enum class ErrorKind {
    NotFound,
    Permission,
    PreconditionFailed,
    AlreadyExists,
    Aborted,
    InvalidArgument,
    Unauthenticated,
    Network,
    Decode,
    Authentication,
    Unavailable,
    Internal,
};

class PlatformError : public std::runtime_error {
public:
    PlatformError(ErrorKind kind, const QString &message, int httpStatus = 0,
                  const QString &serviceStatus = {});

    ErrorKind kind() const { return m_kind; }
    QString message() const { return m_message; }
    // HTTP status of the reply that carried the failure, 0 when there was none.
    int httpStatus() const { return m_httpStatus; }
    // The service's own status name ("NOT_FOUND", "ABORTED", ...), when it sent one.
    QString serviceStatus() const { return m_serviceStatus; }

private:
    ErrorKind m_kind;
    QString m_message;
    int m_httpStatus;
    QString m_serviceStatus;
};

// A single document that does not exist.
class NotFoundError : public PlatformError {
public:
    explicit NotFoundError(const QString &message, int httpStatus = 404)
        : PlatformError(ErrorKind::NotFound, message, httpStatus, QStringLiteral("NOT_FOUND")) {}
};

// No connection, a timeout, or a reply that could not be read as the service's shape.
class NetworkError : public PlatformError {
public:
    explicit NetworkError(const QString &message, int httpStatus = 0)
        : PlatformError(ErrorKind::Network, message, httpStatus) {}
};

// A request this program called off (abortAll, shutdown) before its answer
// came: not a timeout, and not the service's doing.
class RequestCancelled : public NetworkError {
public:
    explicit RequestCancelled(const QString &message) : NetworkError(message) {}
};

// A strict reader refused its input; the message names the key path that broke the rule.
class DecodeError : public PlatformError {
public:
    explicit DecodeError(const QString &message) : PlatformError(ErrorKind::Decode, message) {}
};

// A failed call of the authentication service. message() is the service's
// error message as sent (for example "EMAIL_NOT_FOUND").
class AuthError : public PlatformError {
public:
    explicit AuthError(const QString &serviceMessage, int httpStatus = 400)
        : PlatformError(ErrorKind::Authentication, serviceMessage, httpStatus) {}
};

QString errorKindName(ErrorKind kind);

// What the debug console may show of a failure: the service's message (or
// what()), with tokens and keys blanked.
QString loggableText(const std::exception &e);

} // namespace platform
