#pragma once

#include "core/models/apps/address_model.h"
#include "core/services/geocoding_client.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace core {

// What the screens show when the address search cannot be done now.
inline const QString kAddressLookupUnavailable =
    QStringLiteral("Não foi possível consultar o endereço agora. Tente novamente.");

// Address and coordinates by postal code (Geocoding) and road distance
// (Directions), with the Google Maps API key from the settings.
class GoogleMapsBusinessService {
public:
    GoogleMapsBusinessService();
    explicit GoogleMapsBusinessService(QString apiKey);

    // The first geocoding result for the text; the empty address for "" (no
    // request). A search without results fails with a NotFoundError; a refused
    // search or no answer fails with a NetworkError holding
    // kAddressLookupUnavailable.
    QCoro::Task<AddressModel> getAddressFromPostCode(QString text) const;

    // Road distance in metres, destination first; 0.0 when there is no route.
    // A connection failure throws NetworkError.
    QCoro::Task<double> getDistanceBetweenCoords(double destinationLatitude, double destinationLongitude,
                                                 double originLatitude, double originLongitude) const;

    // The same distance for a screen that must not take a failure for a
    // distance: 0.0 only when the service answers that there is no route
    // ("ZERO_RESULTS", "NOT_FOUND"); a refused request, an error status, a
    // reply that is not a success, or no reply at all throws.
    QCoro::Task<double> measureRoadDistance(double destinationLatitude, double destinationLongitude,
                                            double originLatitude, double originLongitude) const;

    QUrl directionsUrl(double destinationLatitude, double destinationLongitude, double originLatitude,
                       double originLongitude) const;
    // Shortest fixed-point form that reads back as the same number; whole numbers keep ".0".
    static QString coordinateText(double value);
    // The distance a directions reply gives, 0.0 when it has none.
    static double distanceFromReply(const QByteArray &body);

private:
    QString _apiKey;
    GeocodingClient _geocodingClient;
};

} // namespace core
