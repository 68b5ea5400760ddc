/*
 * Builds the fiscal service's request addresses and headers from the settings, and wraps HTTP
 * calls so that every failure surfaces as FiscalServiceError. requestUrl joins a configured or
 * fallback base with a path whose port prefix mappedPath may rewrite. send turns network failures
 * into status 0 errors with no body, and textReply turns a non-success status or an empty body
 * into an error carrying the status and any body, for callers to sort by status.
 */
#include "core/cte/fiscal_service.h"

#include "platform/http/redaction.h"
#include "platform/settings/settings.h"

#include <QDebug>
#include <QRegularExpression>

namespace core::fiscal {

namespace {

// ":1337/..." -> ":<override>/..." when the sandbox moved the port.
QString mappedPath(const QString &path) {
    // Only paths that start with a colon and a port match, such as ":8080/x"; any other path is
    // returned unchanged.
    static const QRegularExpression portPrefix(QStringLiteral("^:(\\d+)(/.*)?$"));
    const auto m = portPrefix.match(path);
    if (!m.hasMatch()) return path;
    const int port = m.captured(1).toInt();
    const auto &settings = platform::Settings::current();
    int mapped = 0;
    if (port == accountPort) mapped = settings.intValue(QStringLiteral("tecnospeed.accountPort"), 0);
    if (port == managerPort) mapped = settings.intValue(QStringLiteral("tecnospeed.managerPort"), 0);
    // A missing, zero or out-of-range setting keeps the original port; with the matching setting
    // at 9000, ":<port>/x" becomes ":9000/x".
    if (mapped <= 0 || mapped > 65535) return path;
    return QStringLiteral(":%1%2").arg(mapped).arg(m.captured(2));
}

} // namespace

QUrl requestUrl(const QString &baseAddress, const QString &path, const QUrl &fallbackBase) {
    const QString mapped = mappedPath(path);
    QString base = baseAddress.trimmed();
    // An empty setting falls back to the given base, and a relative base is resolved against that
    // base.
    if (base.isEmpty()) base = fallbackBase.toString();
    QUrl baseUrl(base);
    if (baseUrl.isRelative() && fallbackBase.isValid() && !fallbackBase.isEmpty()) baseUrl = fallbackBase.resolved(baseUrl);
    QString origin = baseUrl.toString(QUrl::RemoveUserInfo);
    while (origin.endsWith(u'/')) origin.chop(1);
    return QUrl(origin + mapped);
}

QString baseAddressSetting() { return platform::Settings::current().value(QString::fromLatin1(platform::keys::tecnospeedBaseUrl)); }

std::optional<QByteArray> basicAuthorization() {
    const QString credentials = platform::Settings::current().value(QString::fromLatin1(platform::keys::tecnospeedBasicCredentials));
    if (credentials.isEmpty()) return std::nullopt;
    // The stored credentials follow "Basic " exactly as stored; no encoding is applied here.
    return QByteArray("Basic ") + credentials.toUtf8();
}

QString groupName() {
    return platform::Settings::current().value(QString::fromLatin1(platform::keys::tecnospeedGroupName), QStringLiteral("drovana2"));
}

platform::HttpHeaders presentHeaders(const QList<QPair<QByteArray, std::optional<QByteArray>>> &headers) {
    platform::HttpHeaders out;
    for (const auto &[name, value] : headers)
        if (value && !value->isEmpty()) out.append({name, *value});
    return out;
}

QString textReply(const platform::HttpResponse &response, const QString &what) {
    if (!response.isSuccess())
        throw FiscalServiceError(QStringLiteral("%1: status %2").arg(what).arg(response.status), response.status, response.body);
    // A successful status with an empty body is an error as well, and it carries no body.
    if (response.body.isEmpty())
        throw FiscalServiceError(QStringLiteral("%1: resposta vazia").arg(what), response.status, {});
    return QString::fromUtf8(response.body);
}

QCoro::Task<platform::HttpResponse> send(platform::HttpRequest request, QString what) {
    try {
        co_return co_await platform::HttpClient::shared().send(std::move(request));
    } catch (const platform::NetworkError &e) {
        qDebug().noquote() << "fiscal:" << what << "sem resposta:" << platform::redactText(e.message());
        // Status 0 and an empty body mark the call as unanswered, which callers report with
        // unreadableAnswerText(0).
        throw FiscalServiceError(QStringLiteral("%1: sem resposta").arg(what), 0, {});
    }
}

} // namespace core::fiscal
