/*
 * Checks the sandbox's postal-code lookup, answered at /ws/<code>/json/. A known code gets a full
 * reply. Other well-formed codes get an empty street and a city, state and code picked from the
 * postal code. Unknown codes get an error object with status 200, and malformed ones get 400.
 * Replies are read as ordered JSON so the key order is checked along with the values.
 */
#include "sandbox_test_helpers.h"

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

class ViaCepTest : public testing_support::SandboxFixture {
protected:
    platform::HttpResponse lookup(const QString &segment) {
        // The segment goes into the path as given, so malformed and percent-escaped codes reach
        // the server unchanged.
        return get(QUrl(baseUrl().toString() + QStringLiteral("/ws/") + segment + QStringLiteral("/json/"), QUrl::StrictMode));
    }
};

TEST_F(ViaCepTest, RealStreetWithEveryKeyOfTheReply) {
    const auto r = lookup(QStringLiteral("01001000"));
    ASSERT_EQ(r.status, 200);
    // dump() of ordered JSON keeps the server's key order, so this compares every key, its
    // position and its value.
    EXPECT_EQ(r.json().dump(), R"({"cep":"01001-000","logradouro":"Praça da Sé","complemento":"lado ímpar","unidade":"",)"
                               R"("bairro":"Sé","localidade":"São Paulo","uf":"SP","estado":"São Paulo","regiao":"Sudeste",)"
                               R"("ibge":"3550308","gia":"1004","ddd":"11","siafi":"7107"})");
}

TEST_F(ViaCepTest, AnyWellFormedCodeAnswersWithItsStateCapital) {
    struct Case {
        const char *cep, *city, *uf, *ibge;
    } cases[] = {
        {"01310200", "São Paulo", "SP", "3550308"}, {"13083852", "Campinas", "SP", "3509502"},
        {"11010000", "Santos", "SP", "3548500"},    {"20040020", "Rio de Janeiro", "RJ", "3304557"},
        {"29000000", "Vitória", "ES", "3205309"},   {"30130000", "Belo Horizonte", "MG", "3106200"},
        {"40020000", "Salvador", "BA", "2927408"},  {"49000000", "Aracaju", "SE", "2800308"},
        {"50030000", "Recife", "PE", "2611606"},    {"57020000", "Maceió", "AL", "2704302"},
        {"58010000", "João Pessoa", "PB", "2507507"}, {"59010000", "Natal", "RN", "2408102"},
        {"60010000", "Fortaleza", "CE", "2304400"}, {"64000000", "Teresina", "PI", "2211001"},
        {"65010000", "São Luís", "MA", "2111300"},  {"66010000", "Belém", "PA", "1501402"},
        {"68900000", "Macapá", "AP", "1600303"},    {"69010000", "Manaus", "AM", "1302603"},
        {"69301000", "Boa Vista", "RR", "1400100"}, {"69400000", "Manaus", "AM", "1302603"},
        {"69900000", "Rio Branco", "AC", "1200401"}, {"70040000", "Brasília", "DF", "5300108"},
        {"73000000", "Brasília", "DF", "5300108"},  {"72800000", "Goiânia", "GO", "5208707"},
        {"74000000", "Goiânia", "GO", "5208707"},   {"76801000", "Porto Velho", "RO", "1100205"},
        {"77000000", "Palmas", "TO", "1721000"},    {"78005000", "Cuiabá", "MT", "5103403"},
        {"79002000", "Campo Grande", "MS", "5002704"}, {"80010000", "Curitiba", "PR", "4106902"},
        {"88010000", "Florianópolis", "SC", "4205407"}, {"90010000", "Porto Alegre", "RS", "4314902"},
    };
    for (const Case &c : cases) {
        // Tags any failure with the code being looked up.
        SCOPED_TRACE(c.cep);
        const auto r = lookup(QString::fromLatin1(c.cep));
        // An ASSERT inside the loop ends the whole test at the first code that fails.
        ASSERT_EQ(r.status, 200);
        const Json j = r.json();
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it) keys << QString::fromStdString(it.key());
        // The same thirteen keys, in the same order as the full reply, are required for every
        // code.
        EXPECT_EQ(keys.join(','), QStringLiteral("cep,logradouro,complemento,unidade,bairro,localidade,uf,estado,regiao,ibge,gia,ddd,siafi"));
        // The reply formats the code with a hyphen after five digits: "01310200" becomes
        // "01310-200".
        EXPECT_EQ(j["cep"], QString::fromLatin1(c.cep).insert(5, '-').toStdString());
        EXPECT_EQ(j["localidade"], c.city);
        EXPECT_EQ(j["uf"], c.uf);
        EXPECT_EQ(j["ibge"], c.ibge);
        // Only the city is known for these codes, so the street is empty.
        EXPECT_EQ(j["logradouro"], "");
        EXPECT_FALSE(j["ddd"].get<std::string>().empty());
    }
}

TEST_F(ViaCepTest, UnknownAndMalformedCodes) {
    // Well-formed but unknown codes still get 200, with the flag given as the string "true".
    for (const char *cep : {"99999999", "00000000", "00999999"}) {
        const auto r = lookup(QString::fromLatin1(cep));
        EXPECT_EQ(r.status, 200) << cep;
        EXPECT_EQ(r.json().dump(), R"({"erro":"true"})") << cep;
    }
    // Wrong length, a letter, a hyphen, and an escaped space or slash are each refused with 400.
    for (const char *cep : {"0100100", "010010000", "0100100a", "01001-000", "01001%20000", "8001%2F0000"}) {
        EXPECT_EQ(lookup(QString::fromLatin1(cep)).status, 400) << cep;
    }
}

} // namespace
