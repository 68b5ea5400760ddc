#include "core/cte/certificate_manager.h"
#include "core/cte/fiscal_reply.h"
#include "core/services/cep_search_api.h"
#include "core/services/google_maps_service.h"
#include "core/services/pagar_me_api.h"
#include "core/utils/field_reader.h"
#include "models_samples.h"
#include "platform/errors.h"
#include "platform/http/json_text.h"
#include "services_canned_server.h"
#include "support/task_runner.h"

#include <functional>
#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

QByteArray nestedArrays(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

QByteArray nestedObjects(int depth) {
    QByteArray out;
    for (int i = 0; i < depth; ++i) out += R"({"a":)";
    out += "1";
    out += QByteArray(depth, '}');
    return out;
}

TEST(DeepReplies, DepthIsCountedOnTheBytesOutsideStrings) {
    EXPECT_TRUE(platform::jsonDepthWithin(nestedArrays(platform::kMaxJsonDepth)));
    EXPECT_FALSE(platform::jsonDepthWithin(nestedArrays(platform::kMaxJsonDepth + 1)));
    EXPECT_TRUE(platform::jsonDepthWithin(QByteArray(R"({"a":"[[[[[[\"[[[["})"), 2));
    EXPECT_FALSE(platform::parseJson(nestedObjects(platform::kMaxJsonDepth)).is_discarded());
    EXPECT_TRUE(platform::parseOrderedJson(nestedObjects(platform::kMaxJsonDepth + 1)).is_discarded());
    // A value built in the program is bounded the same way before it is converted.
    nlohmann::json deep = 1;
    for (int i = 0; i < platform::kMaxJsonDepth + 1; ++i) deep = nlohmann::json::array({deep});
    EXPECT_THROW(core::fields::fromJson(deep), platform::DecodeError);
}

// Every service the program reads answers, in turn, with a body nested far
// beyond any real reply: each call fails as an unreadable reply, none crashes.
TEST(DeepReplies, EveryServiceRefusesThemAsUnreadable) {
    testing_support::CannedServer server;
    ASSERT_TRUE(server.listening());
    const platform::Settings previous = platform::Settings::current();
    platform::Settings settings = previous;
    for (const char *key : {platform::keys::viaCepBaseUrl, platform::keys::pagarmeBaseUrl, platform::keys::mapsBaseUrl,
                            platform::keys::geocodingBaseUrl})
        settings.set(QString::fromLatin1(key), server.origin());
    settings.set(QString::fromLatin1(platform::keys::pagarmeSecretKey), QStringLiteral("sk_test_fixture0001"));
    settings.set(QString::fromLatin1(platform::keys::mapsApiKey), QStringLiteral("AIzaFixtureKeyFixtureKeyFixtureKey0001"));
    platform::Settings::setCurrent(settings);

    const std::pair<const char *, std::function<void()>> calls[] = {
        {"postal code", [] { runTask(core::ApiCep().getViaCep(QStringLiteral("01001000"))); }},
        {"payment", [] { runTask(core::PagarMeApi::instance().createOrder(models_fixtures::sampleOrder())); }},
        {"road distance", [] { runTask(core::GoogleMapsBusinessService().getDistanceBetweenCoords(-25.4, -49.2, -23.5, -46.6)); }},
        {"geocoding", [] { runTask(core::GoogleMapsBusinessService().getAddressFromPostCode(QStringLiteral("01001-000"))); }},
    };
    for (const QByteArray &body : {nestedArrays(40000), nestedObjects(40000), nestedObjects(platform::kMaxJsonDepth + 1)}) {
        server.reply(200, body);
        for (const auto &[name, call] : calls) {
            SCOPED_TRACE(name);
            EXPECT_THROW(call(), platform::PlatformError);
        }
    }
    platform::Settings::setCurrent(previous);

    // The fiscal service's texts read as unreadable, not as a message.
    EXPECT_EQ(core::fiscal::serviceText(QString::fromLatin1(nestedArrays(40000))), QStringLiteral("resposta ilegível"));
    EXPECT_FALSE(core::CertificateManager::duplicateText(nestedObjects(40000)).has_value());
}

} // namespace
