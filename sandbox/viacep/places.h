#pragma once

#include <QString>
#include <optional>

// Postal codes and city seats the ViaCEP and Maps stand-ins share: a few real
// street addresses, the published postal-code ranges of the 27 states (each
// answered with its capital), and the coordinates of the city seats.
namespace sandbox::places {

struct City {
    QString name;     // "São Paulo"
    QString uf;       // "SP"
    QString state;    // "São Paulo"
    QString region;   // "Sudeste"
    QString ibge;
    QString ddd;
    QString siafi;
    QString gia;      // only São Paulo state has GIA codes
    double latitude = 0.0;
    double longitude = 0.0;
};

struct PostalAddress {
    QString cep;          // "01001-000"
    QString logradouro;
    QString complemento;
    QString bairro;
    City city;
    double latitude = 0.0; // the street's own point, or the city seat
    double longitude = 0.0;
};

// True for exactly eight ASCII digits.
bool isWellFormedCep(const QString &digits);
// "01001000" -> "01001-000".
QString formatCep(const QString &digits);

// The address of a well-formed code: a real street from the table, or a
// city-level answer for the state range it falls in; nullopt for a code that
// does not exist (outside every range, or known not to exist).
std::optional<PostalAddress> lookup(const QString &digits);

// A city seat by name and state (abbreviation or full name), ignoring case
// and accents; the state may be empty when the name alone is unambiguous.
std::optional<City> findCity(const QString &name, const QString &state);

// The city whose seat is nearest to the point, when one lies within radiusKm.
std::optional<City> cityNear(double latitude, double longitude, double radiusKm);

// A coarse outline of South America: points outside it count as sea.
bool isOnLand(double latitude, double longitude);

double greatCircleMetres(double lat1, double lng1, double lat2, double lng2);

} // namespace sandbox::places
