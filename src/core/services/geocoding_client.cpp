#include "core/services/geocoding_client.h"

#include "core/services/service_errors.h"
#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "platform/http/redaction.h"
#include "platform/settings/settings.h"

#include <QDebug>
#include <QUrlQuery>

namespace core {

GeocodingClient::GeocodingClient(QString apiKey, QUrl baseUrl)
    : _apiKey(std::move(apiKey)),
      _baseUrl(baseUrl.isEmpty() ? QUrl(platform::Settings::current().value(platform::keys::geocodingBaseUrl))
                                 : std::move(baseUrl)) {}

QUrl GeocodingClient::searchUrl(const QString &address) const {
    QUrl url = _baseUrl;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + QStringLiteral("/maps/api/geocode/json"));
    QString spaced = address;
    spaced.replace(QLatin1Char(' '), QLatin1Char('+'));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("address"), spaced);
    query.addQueryItem(QStringLiteral("key"), _apiKey);
    url.setQuery(query);
    return url;
}

QCoro::Task<nlohmann::ordered_json> GeocodingClient::searchByAddress(QString address) const {
    // Copied before the first suspension: the client may be gone when the reply comes.
    const QUrl url = searchUrl(address);
    const QString key = _apiKey;
    platform::HttpResponse reply;
    try {
        reply = co_await platform::HttpClient::shared().get(url);
    } catch (const platform::PlatformError &e) {
        throw platform::NetworkError(services::withoutSecret(e.message(), key));
    }
    if (reply.status != 200) {
        qDebug().noquote() << "geocoding:" << reply.status << platform::redactUrl(url);
        throw platform::NetworkError(QStringLiteral("Falha na busca de endereço (HTTP %1)").arg(reply.status), reply.status);
    }
    const nlohmann::ordered_json body = reply.json();
    if (!body.is_object()) throw platform::NetworkError(QStringLiteral("Resposta inválida da busca de endereço"));
    const std::string status = body.value("status", std::string());
    if (status != "OK") {
        const QString message = body.contains("error_message") && body["error_message"].is_string()
            ? QString::fromStdString(body["error_message"].get<std::string>())
            : QString();
        qDebug().noquote() << "geocoding:" << QString::fromStdString(status)
                           << services::withoutSecret(message, key) << platform::redactUrl(url);
        co_return nlohmann::ordered_json::array();
    }
    const auto it = body.find("results");
    if (it == body.end() || !it->is_array()) co_return nlohmann::ordered_json::array();
    co_return *it;
}

} // namespace core
