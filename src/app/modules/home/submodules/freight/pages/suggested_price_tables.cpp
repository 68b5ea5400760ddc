/*
 * Looks up a per-km coefficient and a loading amount by cargo type and axle count in a fixed
 * twelve-row table, and turns them into a price floor for a distance. rowOf picks the row from the
 * cargo text, and columnOf picks the column from the axle count. cell turns the -1 blanks into
 * nullopt. axleChoices, the two value getters and priceFloor are all built on these three. The
 * table and the cargo type list are function-local statics, built on first use and shared by every
 * later call.
 */
#include "app/modules/home/submodules/freight/pages/suggested_price_tables.h"

#include <array>
#include <cmath>

namespace suggested_price {
namespace {

// Columns of both tables.
constexpr std::array<int, 7> kAxles{2, 3, 4, 5, 6, 7, 9};
// A cell the table leaves blank.
constexpr double kNone = -1;

// One published row: trip coefficients and loading amounts, each indexed like kAxles, so index 3
// is the 5-axle column.
struct Row {
    const char *cargoType;
    std::array<double, 7> perKm;
    std::array<double, 7> loading;
};

// Used exactly as published, also where a value is below the one to its left.
const std::array<Row, 12> &rows() {
    static const std::array<Row, 12> table{{
        {"Granel Sólido",
         {2.9896, 3.8553, 4.3836, 5.0279, 5.749, 6.2105, 7.1446},
         {252.70, 300.69, 308.26, 341.28, 381.80, 442.25, 484.22}},
        {"Granel Líquido",
         {3.0295, 3.9057, 4.4134, 5.1129, 5.834, 6.3362, 7.2695},
         {258.72, 309.59, 306.52, 354.72, 395.24, 466.85, 508.64}},
        {"Frigorificada ou Aquecida",
         {3.5829, 4.59, 5.2523, 6.1047, 6.9383, 7.395, 8.4848},
         {291.86, 340.73, 360.30, 423.32, 463.84, 522.96, 569.98}},
        {"Conteinerizada",
         {kNone, 3.8425, 4.3773, 5.026, 5.7471, 6.2112, 7.1382},
         {kNone, 297.19, 306.52, 340.76, 381.28, 442.42, 482.47}},
        {"Carga Geral",
         {2.9826, 3.8425, 4.3773, 5.026, 5.7471, 6.2112, 7.1382},
         {250.78, 297.19, 306.52, 340.76, 381.28, 442.42, 482.47}},
        {"Neogranel",
         {2.6159, 3.8425, 4.395, 5.026, 5.7471, 6.2112, 7.1382},
         {250.78, 297.19, 311.40, 340.76, 381.28, 442.42, 482.47}},
        {"Perigosa (granel sólido)",
         {3.6113, 4.477, 5.0356, 5.6799, 6.401, 6.8824, 7.8164},
         {370.88, 418.87, 431.99, 465.00, 505.53, 571.45, 613.41}},
        {"Perigosa (granel líquido)",
         {3.6717, 4.5477, 5.0677, 5.7672, 6.4883, 7.0104, 7.9438},
         {387.49, 438.33, 440.84, 489.03, 529.55, 606.64, 648.43}},
        {"Perigosa (carga frigorificada ou aquecida)",
         {4.0649, 5.072, 5.7562, 6.6086, 7.4422, 7.9247, 9.0146},
         {375.59, 424.46, 451.24, 514.26, 554.79, 621.02, 668.04}},
        {"Perigosa (conteinerizada)",
         {kNone, 4.1264, 4.6914, 5.3401, 6.0612, 6.5452, 7.4723},
         {kNone, 372.47, 387.35, 421.59, 462.11, 528.72, 568.77}},
        {"Perigosa (carga geral)",
         {3.2665, 4.1264, 4.6914, 5.3401, 6.0612, 6.5452, 7.4723},
         {326.06, 372.47, 387.35, 421.59, 462.11, 528.72, 568.77}},
        {"Carga Granel Pressurizada",
         {kNone, kNone, kNone, 5.1956, 5.9167, kNone, 7.3893},
         {kNone, kNone, kNone, 387.41, 427.93, kNone, 551.52}},
    }};
    return table;
}

// An unknown or empty text falls to the pressurised-bulk row, which has values only for 5, 6 and 9
// axles.
const Row &rowOf(const QString &cargoType) {
    // Only the first eleven are matched; everything else is pressurised bulk.
    for (int i = 0; i < 11; ++i)
        if (cargoType == QString::fromUtf8(rows()[i].cargoType)) return rows()[i];
    return rows()[11];
}

// Maps an axle count to its column: 9 gives 6, while 8 or 1, which are not in kAxles, give
// nullopt.
std::optional<int> columnOf(int axles) {
    for (int i = 0; i < int(kAxles.size()); ++i)
        if (kAxles[i] == axles) return i;
    return std::nullopt;
}

std::optional<double> cell(const std::array<double, 7> &values, int axles) {
    const std::optional<int> column = columnOf(axles);
    // A count with no column and a blank cell both end as nullopt, so callers handle one case.
    if (!column || values[*column] == kNone) return std::nullopt;
    return values[*column];
}

} // namespace

const QStringList &cargoTypes() {
    // Built once from the table in its own order, so a type's index in the list matches its row.
    static const QStringList types = [] {
        QStringList out;
        for (const Row &r : rows()) out.append(QString::fromUtf8(r.cargoType));
        return out;
    }();
    return types;
}

QList<int> axleChoices(const QString &cargoType) {
    const Row &row = rowOf(cargoType);
    QList<int> out;
    // A count is offered where the per-km cell is filled; each row's loading blanks sit in the
    // same columns.
    for (int i = 0; i < int(kAxles.size()); ++i)
        if (row.perKm[i] != kNone) out.append(kAxles[i]);
    return out;
}

std::optional<double> perKmCoefficient(const QString &cargoType, int axles) { return cell(rowOf(cargoType).perKm, axles); }

std::optional<double> loadingAmount(const QString &cargoType, int axles) { return cell(rowOf(cargoType).loading, axles); }

std::optional<PriceFloor> priceFloor(const QString &cargoType, int axles, double distanceMetres) {
    const std::optional<double> perKm = perKmCoefficient(cargoType, axles);
    const std::optional<double> loading = loadingAmount(cargoType, axles);
    // Either value missing gives nullopt rather than a half-filled floor.
    if (!perKm || !loading) return std::nullopt;
    PriceFloor floor;
    floor.distanceMetres = distanceMetres;
    // Metres become km before the coefficient is applied. For Carga Geral with 3 axles over 250000
    // m, the trip is 250 × 3.8425 = 960.625; adding 297.19 for loading gives a total of 1257.815.
    floor.trip = distanceMetres / 1000.0 * *perKm;
    floor.loading = *loading;
    return floor;
}

} // namespace suggested_price
