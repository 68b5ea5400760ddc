/*
 * Searches an address through the Google Geocoding service. searchUrl builds the request with the
 * key as a query item, and searchByAddress sends it. searchByAddress turns every failure into a
 * NetworkError with a generic message, and logs the detail with the key removed from both the text
 * and the URL.
 */
#include "core/services/geocoding_client.h"

#include "core/services/google_maps_service.h"
#include "core/services/service_errors.h"
#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "platform/http/redaction.h"
#include "platform/settings/settings.h"

#include <QDebug>
#include <QUrlQuery>

namespace core {

// An empty baseUrl falls back to the geocoding origin in the settings, which is read when the
// client is built.
GeocodingClient::GeocodingClient(QString apiKey, QUrl baseUrl)
    : _apiKey(std::move(apiKey)),
      _baseUrl(baseUrl.isEmpty() ? QUrl(platform::Settings::current().value(platform::keys::geocodingBaseUrl))
                                 : std::move(baseUrl)) {}

QUrl GeocodingClient::searchUrl(const QString &address) const {
    QUrl url = _baseUrl;
    // Trailing slashes are dropped so the API path joins the base path with a single slash; for
    // example, a base path "/proxy/" gives "/proxy/maps/api/geocode/json".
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
        // A transport failure is logged with the key stripped and rethrown as a NetworkError
        // without the original message.
        reply = co_await platform::HttpClient::shared().get(url);
    } catch (const platform::PlatformError &e) {
        qDebug().noquote() << "geocoding:" << services::withoutSecret(e.message(), key);
        throw platform::NetworkError(kAddressLookupUnavailable);
    }
    if (reply.status != 200) {
        qDebug().noquote() << "geocoding:" << reply.status << platform::redactUrl(url);
        throw platform::NetworkError(kAddressLookupUnavailable, reply.status);
    }
    nlohmann::ordered_json body;
    // A parse failure is swallowed here so that it falls into the non-object case below.
    try {
        body = reply.json();
    } catch (const std::exception &) {
    }
    if (!body.is_object()) {
        qDebug().noquote() << "geocoding: reply is not a JSON object" << platform::redactUrl(url);
        throw platform::NetworkError(kAddressLookupUnavailable, reply.status);
    }
    const std::string status = body.value("status", std::string());
    // ZERO_RESULTS is the only non-OK status that means "no address"; it yields an empty array
    // instead of an exception.
    if (status == "ZERO_RESULTS") co_return nlohmann::ordered_json::array();
    if (status != "OK") {
        // A refused key or a spent quota is not "no address": say so and keep the reason.
        const QString message = body.contains("error_message") && body["error_message"].is_string()
            ? QString::fromStdString(body["error_message"].get<std::string>())
            : QString();
        qDebug().noquote() << "geocoding:" << QString::fromStdString(status)
                           << services::withoutSecret(message, key) << platform::redactUrl(url);
        throw platform::NetworkError(kAddressLookupUnavailable, reply.status);
    }
    const auto it = body.find("results");
    // An OK answer without a results array is treated as no results.
    if (it == body.end() || !it->is_array()) co_return nlohmann::ordered_json::array();
    co_return *it;
}

} // namespace core
