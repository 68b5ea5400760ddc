/*
 * Uses the Google Maps web services to find an address from a postal code through GeocodingClient,
 * and to measure the road distance between two coordinates with the Directions service. Both
 * distance methods build the URL with directionsUrl, fetch it through directionsReply and read the
 * metres with distanceFromReply. getDistanceBetweenCoords answers 0 for a non-200 status or an
 * unusable answer. measureRoadDistance throws for HTTP and service errors but still answers 0 when
 * there is no route.
 */
#include "core/services/google_maps_service.h"

#include "core/services/service_errors.h"
#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "platform/http/json_text.h"
#include "platform/http/redaction.h"
#include "platform/settings/settings.h"

#include <QDebug>
#include <QUrlQuery>
#include <charconv>
#include <cmath>

namespace core {

namespace {

// Any status is a reply; no reply at all is a NetworkError without the key.
QCoro::Task<platform::HttpResponse> directionsReply(QUrl url, QString key) {
    // url and key are by-value parameters, so the coroutine frame holds its own copies while the
    // request is pending.
    platform::HttpResponse reply;
    try {
        reply = co_await platform::HttpClient::shared().get(url);
    } catch (const platform::PlatformError &e) {
        const QString message = services::withoutSecret(e.message(), key);
        qDebug().noquote() << "directions:" << message;
        throw platform::NetworkError(message);
    }
    co_return reply;
}

} // namespace

// The default constructor reads the key from the settings when the service is made.
GoogleMapsBusinessService::GoogleMapsBusinessService()
    : GoogleMapsBusinessService(platform::Settings::current().value(platform::keys::mapsApiKey)) {}

// _geocodingClient is built from the _apiKey member, which requires _apiKey to be initialised
// before it.
GoogleMapsBusinessService::GoogleMapsBusinessService(QString apiKey)
    : _apiKey(std::move(apiKey)), _geocodingClient(_apiKey) {}

QCoro::Task<AddressModel> GoogleMapsBusinessService::getAddressFromPostCode(QString text) const {
    // Empty text returns the empty address without sending any request.
    if (text.isEmpty()) co_return AddressModel::create();
    const GeocodingClient client = _geocodingClient; // the service may be gone when the reply comes
    const nlohmann::ordered_json results = co_await client.searchByAddress(text);
    // An empty result list becomes a NotFoundError; otherwise only the first result is used.
    if (!results.is_array() || results.empty())
        throw platform::NotFoundError(QStringLiteral("Nenhum endereço encontrado para o CEP informado."), 0);
    co_return AddressModel::fromGoogleMaps(results.front());
}

QString GoogleMapsBusinessService::coordinateText(double value) {
    // NaN is the only value unequal to itself, so this test picks it out before the sign selects
    // which infinity to write.
    if (!std::isfinite(value)) return value != value ? QStringLiteral("NaN") : value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Fixed notation: the services read "1e-05" as no coordinate at all.
    char buffer[400];
    // Gives the shortest round-trip digits in fixed notation, so 1e-05 becomes "0.00001". The 400
    // bytes hold the roughly 309 integer digits of the largest double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString out = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // A whole value such as 5 comes out as "5" and becomes "5.0".
    if (!out.contains(QLatin1Char('.'))) out += QStringLiteral(".0");
    return out;
}

// Both distance methods pass the destination before the origin. The base is read from the settings
// on each call, and its trailing slashes are dropped before the API path is added.
QUrl GoogleMapsBusinessService::directionsUrl(double destinationLatitude, double destinationLongitude,
                                              double originLatitude, double originLongitude) const {
    QUrl url(platform::Settings::current().value(platform::keys::mapsBaseUrl));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + QStringLiteral("/maps/api/directions/json"));
    QUrlQuery query;
    // The key travels in the query, so each log of this URL goes through redactUrl.
    query.addQueryItem(QStringLiteral("key"), _apiKey);
    query.addQueryItem(QStringLiteral("origin"),
                       coordinateText(originLatitude) + QLatin1Char(',') + coordinateText(originLongitude));
    query.addQueryItem(QStringLiteral("destination"),
                       coordinateText(destinationLatitude) + QLatin1Char(',') + coordinateText(destinationLongitude));
    query.addQueryItem(QStringLiteral("mode"), QStringLiteral("driving"));
    query.addQueryItem(QStringLiteral("alternatives"), QStringLiteral("false"));
    query.addQueryItem(QStringLiteral("units"), QStringLiteral("metric"));
    url.setQuery(query);
    return url;
}

double GoogleMapsBusinessService::distanceFromReply(const QByteArray &body) {
    // An empty body counts as no distance rather than a decode error.
    if (body.isEmpty()) return 0.0;
    const nlohmann::ordered_json json = platform::parseOrderedJson(body);
    if (json.is_discarded()) throw platform::DecodeError(QStringLiteral("directions: resposta não é JSON"));
    if (!json.is_object()) throw platform::DecodeError(QStringLiteral("directions: expected map"));
    const auto status = json.find("status");
    // The status is compared case-insensitively; any status other than OK, or a missing one, means
    // no distance.
    if (status == json.end() || !status->is_string() || QString::fromStdString(status->get<std::string>()).toLower() != QLatin1String("ok"))
        return 0.0;
    const auto routes = json.find("routes");
    if (routes == json.end() || !routes->is_array() || routes->empty()) return 0.0;
    // Only the first route and its first leg are measured.
    const auto &route = routes->front();
    if (!route.is_object()) return 0.0;
    const auto legs = route.find("legs");
    if (legs == route.end() || !legs->is_array() || legs->empty()) return 0.0;
    const auto &leg = legs->front();
    // The metres are an integer; anything else breaks the reader.
    if (!leg.is_object() || !leg.contains("distance") || !leg["distance"].is_object()
        || !leg["distance"].contains("value") || !leg["distance"]["value"].is_number_integer())
        throw platform::DecodeError(QStringLiteral("routes[0].legs[0].distance.value: expected integer"));
    // The metres become a double unchanged; for example, an integer 12345 gives 12345.0.
    return double(leg["distance"]["value"].get<qint64>());
}

QCoro::Task<double> GoogleMapsBusinessService::getDistanceBetweenCoords(double destinationLatitude,
                                                                        double destinationLongitude,
                                                                        double originLatitude,
                                                                        double originLongitude) const {
    const QUrl url = directionsUrl(destinationLatitude, destinationLongitude, originLatitude, originLongitude);
    const platform::HttpResponse reply = co_await directionsReply(url, _apiKey);
    // The lenient path: any HTTP status other than 200 is logged and answered with 0.
    if (reply.status != 200) {
        qDebug().noquote() << "directions:" << reply.status << platform::redactUrl(url);
        co_return 0.0;
    }
    co_return distanceFromReply(reply.body);
}

QCoro::Task<double> GoogleMapsBusinessService::measureRoadDistance(double destinationLatitude,
                                                                   double destinationLongitude, double originLatitude,
                                                                   double originLongitude) const {
    const QUrl url = directionsUrl(destinationLatitude, destinationLongitude, originLatitude, originLongitude);
    const platform::HttpResponse reply = co_await directionsReply(url, _apiKey);
    // The strict path: an answer other than 200 throws Unavailable carrying the HTTP status.
    if (reply.status != 200) {
        qDebug().noquote() << "directions:" << reply.status << platform::redactUrl(url);
        throw platform::PlatformError(platform::ErrorKind::Unavailable,
                                      QStringLiteral("directions: HTTP %1").arg(reply.status), reply.status);
    }
    QString status;
    {
        // The body is parsed here only for its upper-cased status; distanceFromReply parses it
        // again to read the distance.
        const auto json = platform::parseOrderedJson(reply.body);
        if (json.is_discarded()) throw platform::DecodeError(QStringLiteral("directions: resposta não é JSON"));
        if (json.is_object() && json.contains("status") && json["status"].is_string())
            status = QString::fromStdString(json["status"].get<std::string>()).toUpper();
    }
    // No route gives 0, not an error; a missing status stays empty and throws below.
    if (status == QLatin1String("ZERO_RESULTS") || status == QLatin1String("NOT_FOUND")) co_return 0.0;
    if (status != QLatin1String("OK")) {
        qDebug().noquote() << "directions: status" << status;
        throw platform::PlatformError(platform::ErrorKind::Unavailable, QStringLiteral("directions: status ") + status,
                                      reply.status, status);
    }
    co_return distanceFromReply(reply.body);
}

} // namespace core
