#pragma once

#include "platform/errors.h"
#include "platform/http/http_client.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace core::fiscal {

// A call of the fiscal-document service that failed. reply() is the
// service's body when it answered (an error status), empty when it did not.
class FiscalServiceError : public platform::PlatformError {
public:
    FiscalServiceError(const QString &message, int httpStatus, QByteArray reply)
        : platform::PlatformError(platform::ErrorKind::Unavailable, message, httpStatus), m_reply(std::move(reply)) {}
    bool hasReply() const { return httpStatus() != 0; }
    QByteArray reply() const { return m_reply; }
    QString replyText() const { return QString::fromUtf8(m_reply); }

private:
    QByteArray m_reply;
};

// The service's account interface and document manager listen on two ports
// of one host; every request path starts with ":<port>".
inline constexpr int accountPort = 1337;
inline constexpr int managerPort = 8081;

// The address of a request: the base address followed by the path. The
// ports may be moved by the sandbox-only settings tecnospeed.accountPort and
// tecnospeed.managerPort; an empty or blank base falls back to fallbackBase
// (the HTTP client's own), and a relative base is resolved against it.
QUrl requestUrl(const QString &baseAddress, const QString &path, const QUrl &fallbackBase = {});

// The base address setting (tecnospeed.baseUrl).
QString baseAddressSetting();
// "Basic <credentials>" from tecnospeed.basicCredentials; nullopt when unset.
std::optional<QByteArray> basicAuthorization();
// The group name of the platform's account ("drovana2" unless configured).
QString groupName();

// Drops headers whose value is absent.
platform::HttpHeaders presentHeaders(const QList<QPair<QByteArray, std::optional<QByteArray>>> &headers);

// Text replies: the body of a 2xx reply; anything else fails with a
// FiscalServiceError (carrying the body), and so does an empty body.
QString textReply(const platform::HttpResponse &response, const QString &what);
// Sends and turns a missing reply into a FiscalServiceError without reply.
QCoro::Task<platform::HttpResponse> send(platform::HttpRequest request, QString what);

// The document manager's two calls, shared by the CT-e and MDF-e clients:
// form-encoded GRUPO, CNPJ, ARQUIVO; and the print link query Grupo, CNPJ,
// ChaveNota, Url=1 (absent values dropped).
QCoro::Task<QString> sendDocumentAt(QUrl url, QString cnpj, QString tx2, QString what);
QCoro::Task<QString> printLinkAt(QUrl url, QString cnpj, QString key, QString what);
// The look-up of an emitter's documents by a filter: Grupo, CNPJ, Filtro, Campos=chave,situacao.
QCoro::Task<QString> lookUpAt(QUrl url, QString cnpj, QString filter, QString what);

} // namespace core::fiscal
