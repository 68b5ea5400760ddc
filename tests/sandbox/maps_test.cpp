/*
 * Tests the sandbox's maps endpoints for geocoding and directions over HTTP against the running
 * sandbox server. The fixture builds each request as the service path plus a raw query with the
 * maps key from the sandbox credentials appended, and expects HTTP 200 even when the JSON status
 * reports an error. Geocoding accepts postal codes in either form and "city, state" texts, and
 * road distances are checked against the great-circle distance from the places module.
 */
#include "sandbox_test_helpers.h"
#include "sandbox/viacep/places.h"

#include <QUrlQuery>
#include <gtest/gtest.h>
#include <cmath>

using namespace sandbox_tests;

namespace {

// Each helper goes through call(), so the key and the 200 check are applied the same way in every
// test.
class MapsTest : public testing_support::SandboxFixture {
protected:
    QString key() { return sandbox().credentials().mapsApiKey(); }
    // The query as sent, "+" kept: the service reads it as a blank.
    Json call(const char *service, const QString &query, const QString &apiKey) {
        // The path is joined to the base URL as text, so baseUrl() is expected to carry no
        // trailing "/".
        QUrl url(baseUrl().toString() + QStringLiteral("/maps/api/%1/json").arg(QLatin1String(service)));
        url.setQuery(query + QStringLiteral("&key=") + apiKey);
        const auto r = get(url);
        // Failures such as REQUEST_DENIED or ZERO_RESULTS still come back with HTTP 200, and only
        // the JSON "status" tells them apart.
        EXPECT_EQ(r.status, 200);
        return r.json();
    }
    Json geocode(const QString &address) { return call("geocode", QStringLiteral("address=") + address, key()); }
    Json directions(const QString &origin, const QString &destination) {
        return call("directions", QStringLiteral("origin=%1&destination=%2").arg(origin, destination), key());
    }
};

TEST_F(MapsTest, KeyIsChecked) {
    // An empty QString sends "key=" with nothing after it, which must be denied just like a wrong
    // key.
    for (const QString &bad : {QStringLiteral("AIzaWrong"), QString()}) {
        for (const char *service : {"geocode", "directions"}) {
            // The query carries the parameters of both services, so the same text works for
            // geocode and directions and only the key is at fault.
            const Json j = call(service, QStringLiteral("address=80010000&origin=1,1&destination=2,2"), bad);
            EXPECT_EQ(j["status"], "REQUEST_DENIED");
            EXPECT_FALSE(j["error_message"].get<std::string>().empty());
        }
    }
}

TEST_F(MapsTest, GeocodesPostalCodesAndCitySeats) {
    const Json a = geocode(QStringLiteral("80010-000"));
    // "80010-000" and "80010000" must give identical results arrays, so the hyphen is optional.
    EXPECT_EQ(geocode(QStringLiteral("80010000"))["results"], a["results"]);
    ASSERT_EQ(a["status"], "OK");
    const Json &result = a["results"][0];
    EXPECT_EQ(result["address_components"][0]["types"][0], "postal_code");
    EXPECT_EQ(result["address_components"][0]["short_name"], "80010-000");
    // Compared exactly as a double, so the sandbox must return this latitude unrounded.
    EXPECT_EQ(result["geometry"]["location"]["lat"], -25.4195);

    const Json street = geocode(QStringLiteral("01001-000"))["results"][0];
    EXPECT_EQ(street["address_components"][1]["types"][0], "route");
    EXPECT_EQ(street["address_components"][1]["short_name"], "Praça da Sé");

    // Every capital by "city, state", with "+" for blanks and either form of the state.
    const char *texts[] = {"Rio+Branco,+AC", "Maceió,+AL", "Macapá,+AP", "Manaus,+AM", "Salvador,+BA", "Fortaleza,+CE",
                           "Brasília,+DF", "Vitória,+ES", "Goiânia,+GO", "São+Luís,+MA", "Cuiabá,+MT",
                           "Campo+Grande,+MS", "Belo+Horizonte,+MG", "Belém,+PA", "João+Pessoa,+PB", "Curitiba,+Paraná",
                           "Recife,+PE", "Teresina,+PI", "Rio+de+Janeiro,+RJ", "Natal,+RN", "Porto+Alegre,+RS",
                           "Porto+Velho,+RO", "Boa+Vista,+RR", "Florianopolis,+SC", "sao+paulo,+SP", "Aracaju,+SE",
                           "Palmas,+TO", "Campinas,+SP", "Santos+-+SP"};
    for (const char *text : texts) {
        const Json j = geocode(QString::fromUtf8(text));
        ASSERT_EQ(j["status"], "OK") << text;
        // The list mixes state codes, a full state name ("Paraná"), a missing accent, lowercase
        // text and a " - " separator, and each must resolve to a city-level first component.
        EXPECT_EQ(j["results"][0]["address_components"][0]["types"][0], "administrative_area_level_2");
    }
    // Unknown names and unknown postal codes both report ZERO_RESULTS rather than an error.
    EXPECT_EQ(geocode(QStringLiteral("Lugar+Nenhum"))["status"], "ZERO_RESULTS");
    EXPECT_EQ(geocode(QStringLiteral("99999-999"))["status"], "ZERO_RESULTS");
}

TEST_F(MapsTest, RoadDistanceIsTheGreatCircleTimesTheRoadFactor) {
    const Json j = directions(QStringLiteral("-23.5329,-46.6395"), QStringLiteral("-22.9129,-43.2003"));
    ASSERT_EQ(j["status"], "OK");
    const Json &metres = j["routes"][0]["legs"][0]["distance"]["value"];
    ASSERT_TRUE(metres.is_number_integer());
    const double straight = sandbox::places::greatCircleMetres(-23.5329, -46.6395, -22.9129, -43.2003);
    // The road length is an integer metre count within 1 m of 1.3 times the straight line, e.g.
    // 358000 × 1.3 = 465400 m.
    EXPECT_NEAR(double(metres.get<qint64>()), straight * 1.3, 1.0);
    EXPECT_NEAR(straight, 358000.0, 5000.0);

    // Every capital is on land: a route reaches each from São Paulo.
    for (const char *city : {"Rio+Branco,+AC", "Macapá,+AP", "Boa+Vista,+RR", "João+Pessoa,+PB", "Recife,+PE",
                             "Natal,+RN", "Florianópolis,+SC", "Vitória,+ES", "Salvador,+BA", "São+Luís,+MA",
                             "Belém,+PA", "Fortaleza,+CE", "Maceió,+AL", "Aracaju,+SE", "Porto+Alegre,+RS"})
        EXPECT_EQ(directions(QStringLiteral("-23.5329,-46.6395"), QString::fromUtf8(city))["status"], "OK") << city;

    // Identical origin and destination, and coordinate pairs with no road route, give
    // ZERO_RESULTS. An origin that can't be geocoded gives NOT_FOUND instead.
    EXPECT_EQ(directions(QStringLiteral("-23.5329,-46.6395"), QStringLiteral("-23.5329,-46.6395"))["status"], "ZERO_RESULTS");
    EXPECT_EQ(directions(QStringLiteral("0.0,0.0"), QStringLiteral("-25.4195,-49.2646"))["status"], "ZERO_RESULTS");
    EXPECT_EQ(directions(QStringLiteral("-25.0,-30.0"), QStringLiteral("-25.4195,-49.2646"))["status"], "ZERO_RESULTS");
    EXPECT_EQ(directions(QStringLiteral("Lugar+Nenhum"), QStringLiteral("-25.4195,-49.2646"))["status"], "NOT_FOUND");
    // Omitting the origin altogether is INVALID_REQUEST, not a lookup failure.
    EXPECT_EQ(call("directions", QStringLiteral("destination=1,1"), key())["status"], "INVALID_REQUEST");
}

} // namespace
