#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The minimum freight floors for road cargo published by ANTT: a per-km
// coefficient for the trip and a fixed loading-and-unloading amount, by
// cargo type and by the vehicle's number of axles. Pure tables, no widgets.
namespace suggested_price {

// The twelve cargo types, in the order the forms list them.
const QStringList &cargoTypes();

// The axle counts offered for a cargo type, the default first. A text that
// is none of the first eleven types takes the last row ("Carga Granel
// Pressurizada").
QList<int> axleChoices(const QString &cargoType);

// R$/km for the trip; nullopt where the table has no value (a count not
// offered for the type, or outside 2, 3, 4, 5, 6, 7 and 9).
std::optional<double> perKmCoefficient(const QString &cargoType, int axles);
// R$ for loading and unloading; nullopt as above.
std::optional<double> loadingAmount(const QString &cargoType, int axles);

struct PriceFloor {
    double distanceMetres = 0;
    double trip = 0;     // "Deslocamento"
    double loading = 0;  // "Carga e descarga"
    double total() const { return trip + loading; }
};

// km x coefficient + loading amount; nullopt when the table has no value for
// the count (the shown amounts then stay as they were).
std::optional<PriceFloor> priceFloor(const QString &cargoType, int axles, double distanceMetres);

} // namespace suggested_price
