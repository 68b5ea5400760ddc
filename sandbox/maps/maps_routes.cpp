// Google Geocoding (/maps/api/geocode/json) and Directions
// (/maps/api/directions/json). Both answer HTTP 200 with a status text, errors
// included, as the real web services do.
#include "sandbox/server/route.h"
#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"
#include "sandbox/viacep/places.h"

#include <QRegularExpression>
#include <cmath>

namespace sandbox {

namespace {


// Roads are longer than the straight line; 1.3 is a common detour factor.
constexpr double kRoadFactor = 1.3;
constexpr double kAverageSpeedKmh = 60.0;

// Empty when the key is right; otherwise the service's denial text.
QString keyProblem(const Request &req, Services &services) {
    // Only the query parameter is read here; unlike the identity routes, no header fallback
    // exists.
    const QString key = req.queryValue(QStringLiteral("key"));
    if (key.isEmpty())
        return QStringLiteral("You must use an API key to authenticate each request to Google Maps Platform APIs. "
                              "For additional information, please refer to http://g.co/dev/maps-no-account");
    // A constant-time comparison against the configured Maps key.
    if (!crypto::constantTimeEquals(key.toUtf8(), services.credentials().mapsApiKey().toUtf8()))
        return QStringLiteral("The provided API key is invalid. ");
    return {};
}

// The reply is HTTP 200 even for failures. listKey names the empty array that clients expect,
// "results" or "routes", and error_message is omitted when empty.
Response failure(const char *listKey, const char *status, const QString &message = {}) {
    Json out;
    if (!message.isEmpty()) out["error_message"] = jsonText(message);
    out[listKey] = Json::array();
    out["status"] = status;
    return Response::json(out);
}

Json component(const QString &longName, const QString &shortName, std::initializer_list<const char *> types) {
    Json c;
    c["long_name"] = jsonText(longName);
    c["short_name"] = jsonText(shortName);
    c["types"] = Json::array();
    for (const char *t : types) c["types"].push_back(t);
    return c;
}

Json point(double lat, double lng) { return Json{{"lat", lat}, {"lng", lng}}; }

QString placeId(const QString &what) {
    // A hash of the input makes the id deterministic: the same CEP or IBGE code always yields the
    // same place_id.
    return QStringLiteral("ChIJ") + QString::fromLatin1(crypto::base64Url(crypto::sha256(what.toUtf8())).left(23));
}

// The viewport is a square of spanDegrees each way around the point. The callers pass 0.005 for a
// street address, 0.1 for a CEP without a street, and 0.2 for a whole city.
Json geometry(double lat, double lng, double spanDegrees) {
    Json g;
    g["location"] = point(lat, lng);
    g["location_type"] = "APPROXIMATE";
    g["viewport"] = Json{{"northeast", point(lat + spanDegrees, lng + spanDegrees)},
                         {"southwest", point(lat - spanDegrees, lng - spanDegrees)}};
    return g;
}

Json postalResult(const places::PostalAddress &a) {
    const places::City &c = a.city;
    Json components = Json::array();
    components.push_back(component(a.cep, a.cep, {"postal_code"}));
    if (!a.logradouro.isEmpty()) components.push_back(component(a.logradouro, a.logradouro, {"route"}));
    if (!a.bairro.isEmpty())
        components.push_back(component(a.bairro, a.bairro, {"political", "sublocality", "sublocality_level_1"}));
    components.push_back(component(c.name, c.name, {"administrative_area_level_2", "political"}));
    components.push_back(component(c.state, c.uf, {"administrative_area_level_1", "political"}));
    components.push_back(component(QStringLiteral("Brasil"), QStringLiteral("BR"), {"country", "political"}));
    QString formatted;
    // For example, "Rua A - Centro, Campinas - SP, 13010-000, Brasil". The street part, the bairro
    // part, or both drop out when empty.
    if (!a.logradouro.isEmpty()) formatted = a.logradouro + (a.bairro.isEmpty() ? QString() : QStringLiteral(" - ") + a.bairro) + QStringLiteral(", ");
    formatted += c.name + QStringLiteral(" - ") + c.uf + QStringLiteral(", ") + a.cep + QStringLiteral(", Brasil");
    Json r;
    r["address_components"] = components;
    r["formatted_address"] = jsonText(formatted);
    r["geometry"] = geometry(a.latitude, a.longitude, a.logradouro.isEmpty() ? 0.1 : 0.005);
    r["place_id"] = jsonText(placeId(a.cep));
    r["types"] = Json::array({"postal_code"});
    return r;
}

Json cityResult(const places::City &c) {
    Json components = Json::array();
    components.push_back(component(c.name, c.name, {"administrative_area_level_2", "political"}));
    components.push_back(component(c.state, c.uf, {"administrative_area_level_1", "political"}));
    components.push_back(component(QStringLiteral("Brasil"), QStringLiteral("BR"), {"country", "political"}));
    Json r;
    r["address_components"] = components;
    r["formatted_address"] = jsonText(c.name + QStringLiteral(" - ") + c.uf + QStringLiteral(", Brasil"));
    r["geometry"] = geometry(c.latitude, c.longitude, 0.2);
    r["place_id"] = jsonText(placeId(c.ibge));
    r["types"] = Json::array({"administrative_area_level_2", "political"});
    return r;
}

// The one result for an address text, when the tables know it.
std::optional<Json> geocodeText(QString text) {
    // In a query, "+" stands for a blank.
    text = text.replace(QLatin1Char('+'), QLatin1Char(' ')).simplified();
    // Accepts "01310-100" or "01310100". The two groups are joined, so the lookup always gets
    // eight digits. An unknown CEP ends here without trying the city parse.
    static const QRegularExpression postal(QStringLiteral(R"(^(\d{5})-?(\d{3})$)"));
    const auto m = postal.match(text);
    if (m.hasMatch()) {
        const auto address = places::lookup(m.captured(1) + m.captured(2));
        if (!address) return std::nullopt;
        return postalResult(*address);
    }
    // "Cidade, UF", "Cidade - UF", "Cidade, Estado, Brasil" or a city alone.
    QStringList parts = text.split(QRegularExpression(QStringLiteral(R"(\s*,\s*|\s+-\s+)")), Qt::SkipEmptyParts);
    if (parts.size() > 1 && (parts.last().compare(QLatin1String("Brasil"), Qt::CaseInsensitive) == 0
                             || parts.last().compare(QLatin1String("Brazil"), Qt::CaseInsensitive) == 0))
        parts.removeLast();
    // More than two remaining parts, or none (for example, an empty address), gives no result.
    if (parts.isEmpty() || parts.size() > 2) return std::nullopt;
    const auto city = places::findCity(parts.first(), parts.value(1));
    if (!city) return std::nullopt;
    return cityResult(*city);
}

Response geocode(const Request &req, Services &services) {
    const QString denied = keyProblem(req, services);
    if (!denied.isEmpty()) return failure("results", "REQUEST_DENIED", denied);
    // Any one of the four parameters passes this check, but only "address" is geocoded. A request
    // carrying only latlng reaches geocodeText with "" and answers ZERO_RESULTS.
    if (!req.hasQuery(QStringLiteral("address")) && !req.hasQuery(QStringLiteral("components"))
        && !req.hasQuery(QStringLiteral("latlng")) && !req.hasQuery(QStringLiteral("place_id")))
        return failure("results", "INVALID_REQUEST", QStringLiteral("Invalid request. Missing the 'address', "
                                                                     "'components', 'latlng' or 'place_id' parameter."));
    const auto result = geocodeText(req.queryValue(QStringLiteral("address")));
    if (!result) return failure("results", "ZERO_RESULTS");
    Json out;
    out["results"] = Json::array({*result});
    out["status"] = "OK";
    return Response::json(out);
}

struct Place {
    double lat = 0.0;
    double lng = 0.0;
};

// "lat,lng", or a text the geocoder knows.
std::optional<Place> waypoint(const QString &text) {
    // Exactly two numeric parts are read as coordinates. An out-of-range pair such as "95,10"
    // fails outright and is not geocoded. "Campinas, SP" fails the number parse and goes to the
    // geocoder.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() == 2) {
        bool okLat = false, okLng = false;
        const double lat = parts[0].trimmed().toDouble(&okLat);
        const double lng = parts[1].trimmed().toDouble(&okLng);
        if (okLat && okLng) {
            if (std::abs(lat) > 90 || std::abs(lng) > 180) return std::nullopt;
            return Place{lat, lng};
        }
    }
    const auto result = geocodeText(text);
    if (!result) return std::nullopt;
    const Json &loc = (*result)["geometry"]["location"];
    return Place{loc["lat"].get<double>(), loc["lng"].get<double>()};
}

QString distanceText(qint64 metres) {
    // For example, 850 gives "850 m", 12345 gives "12.3 km", and 150000 gives "150 km".
    if (metres < 1000) return QStringLiteral("%1 m").arg(metres);
    const double km = metres / 1000.0;
    return km < 100 ? QStringLiteral("%1 km").arg(km, 0, 'f', 1) : QStringLiteral("%1 km").arg(qRound64(km));
}

QString durationText(qint64 seconds) {
    const qint64 hours = seconds / 3600;
    // Minutes round up. For example, 3725 seconds is 1 hour and 125 seconds, so (125+59)/60 = 3,
    // giving "1 hour 3 mins".
    const qint64 mins = (seconds % 3600 + 59) / 60;
    const QString m = QStringLiteral("%1 min%2").arg(mins).arg(mins == 1 ? "" : "s");
    if (hours == 0) return m;
    return QStringLiteral("%1 hour%2 %3").arg(hours).arg(hours == 1 ? "" : "s", m);
}

Response directions(const Request &req, Services &services) {
    const QString denied = keyProblem(req, services);
    if (!denied.isEmpty()) return failure("routes", "REQUEST_DENIED", denied);
    for (const char *name : {"origin", "destination"})
        if (req.queryValue(QString::fromLatin1(name)).trimmed().isEmpty())
            return failure("routes", "INVALID_REQUEST",
                           QStringLiteral("Invalid request. Missing the '%1' parameter.").arg(QLatin1String(name)));
    const QString mode = req.queryValue(QStringLiteral("mode"));
    if (!mode.isEmpty() && mode != QLatin1String("driving") && mode != QLatin1String("walking")
        && mode != QLatin1String("bicycling") && mode != QLatin1String("transit"))
        return failure("routes", "INVALID_REQUEST", QStringLiteral("Invalid request. Invalid 'mode' parameter."));

    const auto from = waypoint(req.queryValue(QStringLiteral("origin")));
    const auto to = waypoint(req.queryValue(QStringLiteral("destination")));
    if (!from || !to) {
        Json out;
        Json waypoints = Json::array();
        // One geocoder_status per endpoint, origin first, so the client can tell which one failed.
        for (bool found : {bool(from), bool(to)}) waypoints.push_back(Json{{"geocoder_status", found ? "OK" : "ZERO_RESULTS"}});
        out["geocoded_waypoints"] = waypoints;
        out["routes"] = Json::array();
        out["status"] = "NOT_FOUND";
        return Response::json(out);
    }
    const double straight = places::greatCircleMetres(from->lat, from->lng, to->lat, to->lng);
    // Coincident points closer than a metre, or a point off land, give ZERO_RESULTS, not a
    // zero-length route.
    if (straight < 1.0 || !places::isOnLand(from->lat, from->lng) || !places::isOnLand(to->lat, to->lng))
        return Response::json(Json{{"geocoded_waypoints", Json::array()}, {"routes", Json::array()}, {"status", "ZERO_RESULTS"}});

    const qint64 metres = qRound64(straight * kRoadFactor);
    // 60 km/h is 16.67 m/s. For example, 10000 m straight becomes 13000 m of road, taking 780
    // seconds, which reads as "13.0 km" and "13 mins".
    const qint64 seconds = qRound64(metres / (kAverageSpeedKmh / 3.6));
    Json leg;
    leg["distance"] = Json{{"text", jsonText(distanceText(metres))}, {"value", metres}};
    leg["duration"] = Json{{"text", jsonText(durationText(seconds))}, {"value", seconds}};
    // The address names the nearest known city within 30 of the point, and is empty when none is
    // found.
    const auto near = [](const Place &p) {
        const auto c = places::cityNear(p.lat, p.lng, 30);
        return c ? c->name + QStringLiteral(" - ") + c->uf + QStringLiteral(", Brasil") : QString();
    };
    leg["end_address"] = jsonText(near(*to));
    leg["end_location"] = point(to->lat, to->lng);
    leg["start_address"] = jsonText(near(*from));
    leg["start_location"] = point(from->lat, from->lng);
    leg["steps"] = Json::array();
    leg["traffic_speed_entry"] = Json::array();
    leg["via_waypoint"] = Json::array();

    Json route;
    // The bounds box is built from the two endpoints alone, since the leg carries no steps or
    // polyline.
    route["bounds"] = Json{{"northeast", point(std::max(from->lat, to->lat), std::max(from->lng, to->lng))},
                           {"southwest", point(std::min(from->lat, to->lat), std::min(from->lng, to->lng))}};
    route["copyrights"] = "Map data ©2024 Google";
    route["legs"] = Json::array({leg});
    route["overview_polyline"] = Json{{"points", ""}};
    route["summary"] = "";
    route["warnings"] = Json::array();
    route["waypoint_order"] = Json::array();

    Json out;
    out["geocoded_waypoints"] = Json::array({Json{{"geocoder_status", "OK"}}, Json{{"geocoder_status", "OK"}}});
    out["routes"] = Json::array({route});
    out["status"] = "OK";
    return Response::json(out);
}

} // namespace

void registerMapsRoutes(RouteTable &table) {
    table.add({QStringLiteral("maps.geocode"),
               {QStringLiteral("maps"), QStringLiteral("api"), QStringLiteral("geocode"), QStringLiteral("json")},
               {"GET"},
               geocode,
               {}});
    table.add({QStringLiteral("maps.directions"),
               {QStringLiteral("maps"), QStringLiteral("api"), QStringLiteral("directions"), QStringLiteral("json")},
               {"GET"},
               directions,
               {}});
}

} // namespace sandbox
