#include "core/services/google_maps_service.h"

#include "platform/errors.h"
#include "services_canned_server.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

using core::AddressModel;
using core::GoogleMapsBusinessService;
using testing_support::runTask;

namespace {

class MapsServiceTest : public testing_support::SandboxFixture {
protected:
    QString key() const { return platform::Settings::current().value(platform::keys::mapsApiKey); }
    sandbox::Json lastRequest() { return sandbox().recordedRequests().back(); }
    double distance(double dLat, double dLng, double oLat, double oLng) {
        return runTask(GoogleMapsBusinessService().getDistanceBetweenCoords(dLat, dLng, oLat, oLng));
    }
};

TEST_F(MapsServiceTest, PostalCodeGivesTheFirstResultWithCoordinates) {
    const AddressModel a = runTask(GoogleMapsBusinessService().getAddressFromPostCode(QStringLiteral("01001-000")));
    EXPECT_EQ(lastRequest()["query"], "address=01001-000&key=<redacted>");
    EXPECT_EQ(a.cep, QStringLiteral("01001-000"));
    EXPECT_EQ(a.logradouro, QStringLiteral("Praça da Sé"));
    EXPECT_EQ(a.bairro, QStringLiteral("Sé"));
    EXPECT_EQ(a.cidade, QStringLiteral("São Paulo"));
    EXPECT_EQ(a.uf, QStringLiteral("SP"));
    EXPECT_NEAR(a.latitude, -23.55, 0.01);
    EXPECT_NEAR(a.longitude, -46.63, 0.01);

    // Blanks travel as "+".
    const AddressModel city = runTask(GoogleMapsBusinessService().getAddressFromPostCode(QStringLiteral("Curitiba, PR")));
    EXPECT_EQ(lastRequest()["query"], "address=Curitiba,+PR&key=<redacted>");
    EXPECT_EQ(city.cidade, QStringLiteral("Curitiba"));
    EXPECT_NEAR(city.latitude, -25.4195, 1e-6);
}

TEST_F(MapsServiceTest, EmptyTextMakesNoRequest) {
    sandbox().clearRecordedRequests();
    EXPECT_EQ(runTask(GoogleMapsBusinessService().getAddressFromPostCode(QString())), AddressModel::create());
    EXPECT_TRUE(sandbox().recordedRequests().empty());
}

TEST_F(MapsServiceTest, NoResultFailsAndNoTextCarriesTheKey) {
    testing_support::ConsoleCapture console;
    EXPECT_THROW(runTask(GoogleMapsBusinessService().getAddressFromPostCode(QStringLiteral("Lugar Nenhum"))),
                 platform::NotFoundError);

    const QString wrongKey = QStringLiteral("AIzaWrongKeyWrongKeyWrongKeyWrongKey123");
    try {
        runTask(GoogleMapsBusinessService(wrongKey).getAddressFromPostCode(QStringLiteral("01001-000")));
        ADD_FAILURE() << "a denied search must fail";
    } catch (const platform::PlatformError &e) {
        EXPECT_FALSE(e.message().contains(wrongKey));
    }
    EXPECT_EQ(runTask(GoogleMapsBusinessService(wrongKey).getDistanceBetweenCoords(-25.4, -49.2, -23.5, -46.6)), 0.0);

    platform::Settings settings = platform::Settings::current();
    settings.set(QString::fromLatin1(platform::keys::mapsBaseUrl), QStringLiteral("http://127.0.0.1:1"));
    settings.set(QString::fromLatin1(platform::keys::geocodingBaseUrl), QStringLiteral("http://127.0.0.1:1"));
    platform::Settings::setCurrent(settings);
    for (auto call : {0, 1}) {
        try {
            if (call == 0) distance(-25.4, -49.2, -23.5, -46.6);
            else runTask(GoogleMapsBusinessService().getAddressFromPostCode(QStringLiteral("01001-000")));
            ADD_FAILURE() << "a connection failure must fail";
        } catch (const platform::NetworkError &e) {
            EXPECT_FALSE(e.message().contains(key())) << e.message().toStdString();
        }
    }
    ASSERT_FALSE(console.lines().isEmpty());
    for (const QString &line : console.lines()) {
        EXPECT_FALSE(line.contains(key())) << line.toStdString();
        EXPECT_FALSE(line.contains(wrongKey)) << line.toStdString();
    }
}

TEST_F(MapsServiceTest, DirectionsQueryInTheServiceOrder) {
    // From the origin at 0,0 (at sea: no route) to Curitiba.
    EXPECT_EQ(distance(-25.4195, -49.2646, 0, 0), 0.0);
    EXPECT_EQ(lastRequest()["query"], "key=<redacted>&origin=0.0,0.0&destination=-25.4195,-49.2646"
                                      "&mode=driving&alternatives=false&units=metric");
    EXPECT_EQ(lastRequest()["path"], "/maps/api/directions/json");

    // São Paulo to Curitiba by road: about 340 km in a straight line.
    const double metres = distance(-25.4195, -49.2646, -23.5329, -46.6395);
    EXPECT_GT(metres, 380000.0);
    EXPECT_LT(metres, 520000.0);
    EXPECT_EQ(metres, std::floor(metres));

    // The same point twice has no route.
    EXPECT_EQ(distance(-23.5329, -46.6395, -23.5329, -46.6395), 0.0);
}

TEST(MapsServiceFormats, ShortestDecimalKeepsPointZero) {
    const std::pair<double, const char *> cases[] = {
        {0.0, "0.0"}, {10.0, "10.0"}, {-23.5329, "-23.5329"}, {0.1, "0.1"}, {-49.26460000000001, "-49.26460000000001"},
        {1.5e-5, "0.000015"}, {-1e-5, "-0.00001"}, {1e21, "1000000000000000000000.0"},
    };
    for (const auto &[value, text] : cases) EXPECT_EQ(GoogleMapsBusinessService::coordinateText(value), QString::fromLatin1(text));
}

TEST_F(MapsServiceTest, CoordinatesNearZeroTravelInDecimalForm) {
    distance(1e-5, -2.5e-7, -1e-5, 0);
    EXPECT_EQ(lastRequest()["query"], "key=<redacted>&origin=-0.00001,0.0&destination=0.00001,-0.00000025"
                                      "&mode=driving&alternatives=false&units=metric");
}

TEST_F(MapsServiceTest, ARefusedSearchSaysSoInsteadOfNoAddress) {
    testing_support::ConsoleCapture console;
    try {
        runTask(GoogleMapsBusinessService(QStringLiteral("AIzaWrongKeyWrongKeyWrongKeyWrongKey123"))
                    .getAddressFromPostCode(QStringLiteral("01001-000")));
        ADD_FAILURE() << "a denied search must fail";
    } catch (const platform::NetworkError &e) {
        EXPECT_EQ(e.message(), core::kAddressLookupUnavailable);
    }
    // The service's status reaches the debug console.
    const QStringList lines = console.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString &line) { return line.contains(QStringLiteral("REQUEST_DENIED")); }))
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST(MapsServiceFormats, DirectionsRepliesWithoutARouteGiveZero) {
    const std::pair<const char *, double> cases[] = {
        {R"({"status":"ZERO_RESULTS","routes":[]})", 0.0},
        {R"({"status":"OK","routes":[]})", 0.0},
        {R"({"status":"OK"})", 0.0},
        {R"({"status":"OK","routes":[{"legs":[]}]})", 0.0},
        {R"({"status":"REQUEST_DENIED","error_message":"The provided API key is invalid.","routes":[]})", 0.0},
        {R"({"status":"ok","routes":[{"legs":[{"distance":{"text":"408 km","value":408123}}]}]})", 408123.0},
        {"", 0.0},
    };
    for (const auto &[body, metres] : cases) EXPECT_EQ(GoogleMapsBusinessService::distanceFromReply(body), metres) << body;
    EXPECT_THROW(GoogleMapsBusinessService::distanceFromReply(
                     R"({"status":"OK","routes":[{"legs":[{"distance":{"value":12.5}}]}]})"),
                 platform::DecodeError);
}

} // namespace
