#include "core/services/cep_search_api.h"

#include "platform/errors.h"
#include "services_canned_server.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

using core::AddressModel;
using core::ApiCep;
using testing_support::runTask;

namespace {

class ApiCepTest : public testing_support::SandboxFixture {
protected:
    AddressModel lookup(const QString &cep) { return runTask(ApiCep().getViaCep(cep)); }
    sandbox::Json lastRequest() { return sandbox().recordedRequests().back(); }
};

TEST_F(ApiCepTest, TypedCodeIsRequestedAsItsDigitsAndReadWithTheIbgeCode) {
    const AddressModel a = lookup(QStringLiteral("80.010-000"));
    EXPECT_EQ(ApiCep::lookupUrl(QStringLiteral("80.010-000")).path(), QStringLiteral("/ws/80010000/json/"));
    EXPECT_EQ(lastRequest()["path"], "/ws/80010000/json");
    EXPECT_EQ(a.cep, QStringLiteral("80010-000"));
    EXPECT_EQ(a.cidade, QStringLiteral("Curitiba"));
    EXPECT_EQ(a.uf, QStringLiteral("PR"));
    EXPECT_EQ(a.ibge, QStringLiteral("4106902"));
    EXPECT_EQ(a.numero, 0);
    EXPECT_EQ(a.latitude, 0.0);

    const AddressModel se = lookup(QStringLiteral("01001-000"));
    EXPECT_EQ(se.logradouro, QStringLiteral("Praça da Sé"));
    EXPECT_EQ(se.complemento, QStringLiteral("lado ímpar"));
    EXPECT_EQ(se.bairro, QStringLiteral("Sé"));
    EXPECT_EQ(se.cidade, QStringLiteral("São Paulo"));
}

TEST_F(ApiCepTest, StoredDataCannotReshapeTheRequest) {
    struct Case {
        const char *typed;
        const char *encodedPath;
    } cases[] = {
        {"8001/0000", "/ws/8001%2F0000/json/"},
        {"80010?x=1", "/ws/80010%3Fx%3D1/json/"},
        {"80010 000", "/ws/80010%20000/json/"},
        {"../80010000", "/ws/%2F80010000/json/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const QUrl url = ApiCep::lookupUrl(QString::fromUtf8(c.typed));
        EXPECT_EQ(url.path(QUrl::FullyEncoded), QString::fromLatin1(c.encodedPath));
        EXPECT_FALSE(url.hasQuery());
        // One path segment at the service, which refuses it as malformed.
        sandbox().clearRecordedRequests();
        EXPECT_EQ(lookup(QString::fromUtf8(c.typed)), AddressModel::create());
        const auto r = lastRequest();
        EXPECT_EQ(r["route"], "viacep.lookup");
        EXPECT_EQ(r["status"], 400);
    }
}

TEST_F(ApiCepTest, AnyStatusButOkGivesTheEmptyAddress) {
    sandbox().injectFault({QStringLiteral("viacep"), 404});
    EXPECT_EQ(lookup(QStringLiteral("80010-000")), AddressModel::create());
    sandbox().clearFaults();
    sandbox().injectFault({QStringLiteral("viacep"), 500});
    EXPECT_EQ(lookup(QStringLiteral("80010-000")), AddressModel::create());
}

TEST_F(ApiCepTest, UnknownCodeFails) {
    EXPECT_THROW(lookup(QStringLiteral("99999-999")), platform::DecodeError);
}

TEST(ApiCepReplies, ErrorAnswersAndNullIbge) {
    testing_support::CannedServer server;
    ASSERT_TRUE(server.listening());
    const platform::Settings previous = platform::Settings::current();
    platform::Settings settings = previous;
    settings.set(QString::fromLatin1(platform::keys::viaCepBaseUrl), server.origin());
    platform::Settings::setCurrent(settings);

    // Both forms of the unknown-code answer, and bodies that are not an address:
    // only the service's own answer says the code is unknown.
    const struct {
        const char *body;
        bool unknown;
    } answers[] = {
        {R"({"erro": "true"})", true},
        {R"({"erro": true})", true},
        {"[]", false},
        {"<html></html>", false},
        {R"({"cep":"01001-000","logradouro":"Praça da Sé","complemento":"","bairro":"Sé","uf":"SP","ibge":"1"})", false},
    };
    for (const auto &answer : answers) {
        SCOPED_TRACE(answer.body);
        server.reply(200, answer.body);
        bool failed = false;
        bool unknown = false;
        try {
            runTask(ApiCep().getViaCep(QStringLiteral("01001000")));
        } catch (const core::UnknownPostCode &) {
            failed = unknown = true;
        } catch (const platform::DecodeError &) {
            failed = true;
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(unknown, answer.unknown);
    }

    server.reply(200, R"({"cep":"01001-000","logradouro":"Praça da Sé","complemento":"lado ímpar","bairro":"Sé",
                          "localidade":"São Paulo","uf":"SP","ibge":null})");
    const AddressModel a = runTask(ApiCep().getViaCep(QStringLiteral("01001000")));
    EXPECT_EQ(a.cidade, QStringLiteral("São Paulo"));
    EXPECT_FALSE(a.ibge.has_value());

    // No reply at all fails.
    settings.set(QString::fromLatin1(platform::keys::viaCepBaseUrl), QStringLiteral("http://127.0.0.1:1"));
    platform::Settings::setCurrent(settings);
    EXPECT_THROW(runTask(ApiCep().getViaCep(QStringLiteral("01001000"))), platform::NetworkError);
    platform::Settings::setCurrent(previous);
}

} // namespace
