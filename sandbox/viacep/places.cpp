/*
 * Answers postal-code, city and coordinate questions from fixed in-memory tables. lookup checks
 * the code's shape, then the street table, then the range table in order, and turns the matching
 * row into a PostalAddress whose city is taken from cities(). findCity compares accent- and
 * case-folded names against the same city rows, and cityNear measures every seat with
 * greatCircleMetres. Every table is a function-local static built on first use and never changed,
 * so the City pointers passed between the helpers stay valid for the whole run. isOnLand stands
 * apart, testing a point against a fixed polygon.
 */
#include "sandbox/viacep/places.h"

#include <QHash>
#include <QList>
#include <cmath>
#include <numbers>

namespace sandbox::places {

namespace {

// Capitals (and two more seats for the street table's cities). IBGE codes,
// DDD and coordinates of the municipal seats as IBGE publishes them.
const QList<City> &cities() {
    // Built once, on the first call, and never modified. The first 27 rows hold one city per
    // state, and capitalOf relies on that position. Campinas and Santos follow so that the range
    // and street tables can name them.
    static const QList<City> table = {
        {"Rio Branco", "AC", "Acre", "Norte", "1200401", "68", "0139", "", -9.97499, -67.8243},
        {"Maceió", "AL", "Alagoas", "Nordeste", "2704302", "82", "2785", "", -9.66599, -35.735},
        {"Macapá", "AP", "Amapá", "Norte", "1600303", "96", "0605", "", 0.034934, -51.0694},
        {"Manaus", "AM", "Amazonas", "Norte", "1302603", "92", "0255", "", -3.11866, -60.0212},
        {"Salvador", "BA", "Bahia", "Nordeste", "2927408", "71", "3849", "", -12.9718, -38.5011},
        {"Fortaleza", "CE", "Ceará", "Nordeste", "2304400", "85", "1389", "", -3.71664, -38.5423},
        {"Brasília", "DF", "Distrito Federal", "Centro-Oeste", "5300108", "61", "9701", "", -15.7795, -47.9297},
        {"Vitória", "ES", "Espírito Santo", "Sudeste", "3205309", "27", "5705", "", -20.3155, -40.3128},
        {"Goiânia", "GO", "Goiás", "Centro-Oeste", "5208707", "62", "9373", "", -16.6864, -49.2643},
        {"São Luís", "MA", "Maranhão", "Nordeste", "2111300", "98", "0921", "", -2.53874, -44.2825},
        {"Cuiabá", "MT", "Mato Grosso", "Centro-Oeste", "5103403", "65", "9067", "", -15.601, -56.0974},
        {"Campo Grande", "MS", "Mato Grosso do Sul", "Centro-Oeste", "5002704", "67", "9051", "", -20.4486, -54.6295},
        {"Belo Horizonte", "MG", "Minas Gerais", "Sudeste", "3106200", "31", "4123", "", -19.9102, -43.9266},
        {"Belém", "PA", "Pará", "Norte", "1501402", "91", "0427", "", -1.4554, -48.4898},
        {"João Pessoa", "PB", "Paraíba", "Nordeste", "2507507", "83", "2051", "", -7.11509, -34.8641},
        {"Curitiba", "PR", "Paraná", "Sul", "4106902", "41", "7535", "", -25.4195, -49.2646},
        {"Recife", "PE", "Pernambuco", "Nordeste", "2611606", "81", "2531", "", -8.04666, -34.8771},
        {"Teresina", "PI", "Piauí", "Nordeste", "2211001", "86", "1219", "", -5.09194, -42.8034},
        {"Rio de Janeiro", "RJ", "Rio de Janeiro", "Sudeste", "3304557", "21", "6001", "", -22.9129, -43.2003},
        {"Natal", "RN", "Rio Grande do Norte", "Nordeste", "2408102", "84", "1761", "", -5.79357, -35.1986},
        {"Porto Alegre", "RS", "Rio Grande do Sul", "Sul", "4314902", "51", "8801", "", -30.0318, -51.2065},
        {"Porto Velho", "RO", "Rondônia", "Norte", "1100205", "69", "0003", "", -8.76077, -63.8999},
        {"Boa Vista", "RR", "Roraima", "Norte", "1400100", "95", "0301", "", 2.82384, -60.6753},
        {"Florianópolis", "SC", "Santa Catarina", "Sul", "4205407", "48", "8105", "", -27.5945, -48.5477},
        {"São Paulo", "SP", "São Paulo", "Sudeste", "3550308", "11", "7107", "1004", -23.5329, -46.6395},
        {"Aracaju", "SE", "Sergipe", "Nordeste", "2800308", "79", "3105", "", -10.9091, -37.0677},
        {"Palmas", "TO", "Tocantins", "Norte", "1721000", "63", "9733", "", -10.24, -48.3558},
        {"Campinas", "SP", "São Paulo", "Sudeste", "3509502", "19", "6291", "2446", -22.9053, -47.0659},
        {"Santos", "SP", "São Paulo", "Sudeste", "3548500", "13", "7071", "6336", -23.9535, -46.3350},
    };
    return table;
}

// A linear scan that needs both name and uf to match exactly, with case and accents counting. It
// returns a pointer into the static table, or null when no row matches, for example for an empty
// name.
const City *cityByName(const QString &name, const QString &uf) {
    for (const City &c : cities())
        if (c.name == name && c.uf == uf) return &c;
    return nullptr;
}

// One row of the range table. from and to are inclusive bounds on the code read as an integer, so
// leading zeros vanish: "01001000" becomes 1001000.
struct Range {
    int from;
    int to;
    const char *uf;
    const char *city; // null: the state's capital
};

// Checked in order: the city ranges first, then the published state ranges.
const QList<Range> &ranges() {
    // The first match wins. 13010000 lies inside both the Campinas row and the SP row, and it
    // answers Campinas because that row comes earlier. Codes below 1000000 fall in no row.
    static const QList<Range> table = {
        {13000000, 13139999, "SP", "Campinas"},
        {11000000, 11099999, "SP", "Santos"},
        {1000000, 19999999, "SP", nullptr},
        {20000000, 28999999, "RJ", nullptr},
        {29000000, 29999999, "ES", nullptr},
        {30000000, 39999999, "MG", nullptr},
        {40000000, 48999999, "BA", nullptr},
        {49000000, 49999999, "SE", nullptr},
        {50000000, 56999999, "PE", nullptr},
        {57000000, 57999999, "AL", nullptr},
        {58000000, 58999999, "PB", nullptr},
        {59000000, 59999999, "RN", nullptr},
        {60000000, 63999999, "CE", nullptr},
        {64000000, 64999999, "PI", nullptr},
        {65000000, 65999999, "MA", nullptr},
        {66000000, 68899999, "PA", nullptr},
        {68900000, 68999999, "AP", nullptr},
        {69000000, 69299999, "AM", nullptr},
        {69300000, 69399999, "RR", nullptr},
        {69400000, 69899999, "AM", nullptr},
        {69900000, 69999999, "AC", nullptr},
        {70000000, 72799999, "DF", nullptr},
        {72800000, 72999999, "GO", nullptr},
        {73000000, 73699999, "DF", nullptr},
        {73700000, 76799999, "GO", nullptr},
        {76800000, 76999999, "RO", nullptr},
        {77000000, 77999999, "TO", nullptr},
        {78000000, 78899999, "MT", nullptr},
        {79000000, 79999999, "MS", nullptr},
        {80000000, 87999999, "PR", nullptr},
        {88000000, 89999999, "SC", nullptr},
        {90000000, 99999999, "RS", nullptr},
    };
    return table;
}

const City *capitalOf(const QString &uf) {
    // Maps each uf to its capital's name using the first 27 city rows, built once. An unknown uf
    // yields an empty name, which no row has, so the result is null.
    static const QHash<QString, QString> capitals = [] {
        QHash<QString, QString> h;
        for (int i = 0; i < 27; ++i) h.insert(cities().at(i).uf, cities().at(i).name);
        return h;
    }();
    return cityByName(capitals.value(uf), uf);
}

// A known street address. The text fields are UTF-8 literals converted by lookup, while uf is
// plain ASCII read as Latin-1. city and uf together must name a row of cities(), because lookup
// dereferences the match.
struct Street {
    const char *cep;
    const char *logradouro;
    const char *complemento;
    const char *bairro;
    const char *city;
    const char *uf;
    double latitude;
    double longitude;
};

// Searched before the ranges, so these codes answer with a street and its own coordinates rather
// than the city seat.
const QList<Street> &streets() {
    static const QList<Street> table = {
        {"01001000", "Praça da Sé", "lado ímpar", "Sé", "São Paulo", "SP", -23.5503, -46.6339},
        {"01310100", "Avenida Paulista", "de 612 a 1510 - lado par", "Bela Vista", "São Paulo", "SP", -23.5629, -46.6544},
    };
    return table;
}

// Codes inside a state range that the service answers as unknown.
bool knownMissing(const QString &digits) {
    // Checked before any table, so 99999999, which falls inside the RS range, answers nullopt
    // instead of Porto Alegre.
    return digits == QLatin1String("99999999") || digits == QLatin1String("00000000");
}

// Makes names comparable. NFD splits each accented letter into a base letter plus a combining
// mark, the marks are dropped, the rest is lowercased and inner runs of spaces collapse. Example:
// "  São   Paulo " becomes "sao paulo".
QString folded(const QString &text) {
    const QString decomposed = text.trimmed().normalized(QString::NormalizationForm_D);
    QString out;
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) out.append(c.toLower());
    return out.simplified();
}

} // namespace

bool isWellFormedCep(const QString &digits) {
    // The length counts UTF-16 units. Comparing against '0' and '9' lets only ASCII digits
    // through, so digits from other scripts fail.
    if (digits.size() != 8) return false;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Expects an already well-formed code, since nothing is checked here. Example: "13010000" becomes
// "13010-000".
QString formatCep(const QString &digits) { return digits.left(5) + QLatin1Char('-') + digits.mid(5); }

std::optional<PostalAddress> lookup(const QString &digits) {
    // Malformed codes and the known-missing ones stop here, before any table search.
    if (!isWellFormedCep(digits) || knownMissing(digits)) return std::nullopt;
    for (const Street &s : streets()) {
        if (digits != QLatin1String(s.cep)) continue;
        const City *city = cityByName(QString::fromUtf8(s.city), QString::fromLatin1(s.uf));
        return PostalAddress{formatCep(digits), QString::fromUtf8(s.logradouro), QString::fromUtf8(s.complemento),
                             QString::fromUtf8(s.bairro), *city, s.latitude, s.longitude};
    }
    // Fits an int: eight ASCII digits are at most 99999999.
    const int code = digits.toInt();
    for (const Range &r : ranges()) {
        if (code < r.from || code > r.to) continue;
        const QString uf = QString::fromLatin1(r.uf);
        // A range that names a city is resolved within the range's state; otherwise the state's
        // capital answers. Example: 20040002 gives Rio de Janeiro.
        const City *city = r.city ? cityByName(QString::fromUtf8(r.city), uf) : capitalOf(uf);
        // City-level answers leave the street, complement and district empty, and place the
        // address at the seat.
        return PostalAddress{formatCep(digits), {}, {}, {}, *city, city->latitude, city->longitude};
    }
    // Reached only by well-formed codes outside every range, such as 00500000.
    return std::nullopt;
}

std::optional<City> findCity(const QString &name, const QString &state) {
    // Both inputs are folded once here, while each row is folded anew on every comparison.
    const QString n = folded(name);
    const QString s = folded(state);
    const City *found = nullptr;
    for (const City &c : cities()) {
        if (folded(c.name) != n) continue;
        // An empty state accepts every row. Otherwise the state must equal the row's folded
        // abbreviation ("sp") or its folded full state name ("sao paulo").
        if (!s.isEmpty() && s != folded(c.uf) && s != folded(c.state)) continue;
        if (found) return std::nullopt; // ambiguous without a state
        found = &c;
    }
    return found ? std::optional<City>(*found) : std::nullopt;
}

std::optional<City> cityNear(double latitude, double longitude, double radiusKm) {
    const City *best = nullptr;
    // Starting at the radius means rows beyond it never win. A zero radius accepts only a seat at
    // the very point, and a negative one accepts none.
    double bestMetres = radiusKm * 1000.0;
    for (const City &c : cities()) {
        const double d = greatCircleMetres(latitude, longitude, c.latitude, c.longitude);
        // Because the test is <=, a later row at an equal distance replaces an earlier one.
        if (d <= bestMetres) {
            bestMetres = d;
            best = &c;
        }
    }
    return best ? std::optional<City>(*best) : std::nullopt;
}

bool isOnLand(double latitude, double longitude) {
    // (longitude, latitude), around the continent with the coast slightly offshore.
    static const double outline[][2] = {
        {-77.5, 8.5},   {-75.5, 11.2},  {-71.5, 12.6},  {-68.0, 11.0},  {-63.0, 10.8},  {-60.0, 8.6},
        {-57.0, 6.2},   {-53.0, 6.0},   {-51.0, 4.5},   {-49.5, 1.5},   {-47.5, -0.3},  {-44.0, -2.0},
        {-39.5, -2.5},  {-37.5, -4.3},  {-35.0, -5.0},  {-34.5, -7.0},  {-34.8, -9.0},  {-37.0, -11.5},
        {-38.3, -13.2}, {-38.8, -17.5}, {-39.6, -19.5}, {-40.0, -20.5}, {-41.5, -22.5}, {-43.0, -23.2},
        {-45.0, -23.9}, {-46.5, -24.3}, {-48.3, -25.9}, {-48.3, -27.5}, {-48.7, -28.5}, {-50.0, -30.0},
        {-51.5, -32.0}, {-53.5, -34.0}, {-54.5, -35.0}, {-57.5, -35.0}, {-57.0, -38.5}, {-62.0, -39.0},
        {-65.0, -42.0}, {-65.5, -47.5}, {-68.5, -50.5}, {-68.5, -55.0}, {-72.0, -54.0}, {-75.5, -48.0},
        {-73.8, -41.0}, {-71.8, -33.0}, {-71.5, -28.0}, {-70.4, -18.3}, {-76.0, -14.5}, {-79.5, -7.5},
        {-81.3, -5.0},  {-80.5, -1.0},  {-79.0, 1.5},   {-77.5, 4.0},
    };
    constexpr int n = int(std::size(outline));
    bool inside = false;
    // An even-odd ray cast with longitude as x and latitude as y. Each edge whose end latitudes
    // straddle the point's latitude, and whose crossing lies east of the point, toggles the flag,
    // so an odd count means inside. j starts at the last vertex so that the closing edge is tested
    // too.
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const double xi = outline[i][0], yi = outline[i][1], xj = outline[j][0], yj = outline[j][1];
        // The straddle test guarantees that yi and yj differ, so the division never divides by
        // zero.
        if ((yi > latitude) != (yj > latitude) && longitude < (xj - xi) * (latitude - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

double greatCircleMetres(double lat1, double lng1, double lat2, double lng2) {
    // Haversine formula on a sphere of mean Earth radius. Example: two points one degree of
    // latitude apart at equal longitude give about 111195 metres.
    constexpr double kEarthRadius = 6371008.8;
    const auto rad = [](double deg) { return deg * std::numbers::pi / 180.0; };
    const double dLat = rad(lat2 - lat1);
    const double dLng = rad(lng2 - lng1);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(rad(lat1)) * std::cos(rad(lat2)) * std::sin(dLng / 2) * std::sin(dLng / 2);
    // Rounding can push sqrt(a) slightly above 1 for nearly opposite points; clamping keeps asin
    // inside its domain.
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(a)));
}

} // namespace sandbox::places
