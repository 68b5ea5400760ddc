#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace core {

// The Google Geocoding web service, address search only.
class GeocodingClient {
public:
    // The origin comes from the settings unless given.
    explicit GeocodingClient(QString apiKey, QUrl baseUrl = {});

    // The results of a search for the address text (blanks sent as "+"),
    // with no language, region, bounds or component filter. OK gives the
    // results and ZERO_RESULTS none; any other status (a refused key, a quota,
    // an invalid request), an HTTP error, a connection failure or a reply
    // that is not JSON throws NetworkError with kAddressLookupUnavailable and
    // the service's status in its code. No error text carries the key.
    QCoro::Task<nlohmann::ordered_json> searchByAddress(QString address) const;

    QUrl searchUrl(const QString &address) const;

private:
    QString _apiKey;
    QUrl _baseUrl;
};

} // namespace core
