/*
 * Tests the driver model and the vehicle, address and warehouse models it shares or sits beside.
 * The driver fixture is read back through the wire, and a mutation table checks that every key of
 * the driver document is validated by type. Some keys are required; others may be missing, null or
 * empty. The vehicle tests cover the several stored forms of the model year, always read in the
 * system time zone. The address tests cover integer coordinates, a null ibge, parsing a Google
 * Maps geocoding result with nlohmann::json, and the warehouse round trip.
 */
#include "core/models/apps/driver_model.h"
#include "core/models/apps/warehouse_model.h"

#include <QTimeZone>

#include "models_samples.h"

using namespace core;
using namespace models_fixtures;

namespace {

TEST(DriverModelTest, ReadsTheDriversDocument) {
    const DriverModel d = DriverModel::fromDocument(document("motoristas", "m1", throughWire(driverMap())));
    EXPECT_EQ(d.id, "m1");
    // cpf and cnpj are formatted on read, following the same masking rules as the company model.
    EXPECT_EQ(d.cpf, "529.982.247-25");
    EXPECT_EQ(d.cnpj, "11.222.333/0001-81");
    EXPECT_EQ(d.endereco.ibge, std::optional<QString>("4106902"));
    EXPECT_EQ(d.veiculo.tara, 8000.0);
    // The year is compared as seconds since the epoch, matching the integer form that VehicleModel
    // accepts.
    EXPECT_EQ(d.veiculo.ano, QDateTime::fromSecsSinceEpoch(1262304000));
    EXPECT_EQ(d.imagemPerfil, QByteArray("perfil"));
    EXPECT_EQ(d.fretesEmAnalise, QStringList({"f1", "f2"}));
    EXPECT_EQ(d.dadosRecebedor.id, "rp_1234567890123456");
    // currentFreight is not filled from the driver document, so its id stays empty.
    EXPECT_EQ(d.currentFreight.id, "");
}

class DriverMutationTest : public ::testing::TestWithParam<MutationCase> {};

TEST_P(DriverMutationTest, EveryKeyIsCheckedEvenWhenNotKept) {
    const MutationCase &c = GetParam();
    ValueMap m = driverMap();
    setPath(m, c.path, c.value);
    const QString error = decodeError([&] { DriverModel::fromDocument(document("motoristas", "m1", m)); });
    // An empty expected path means the change must decode cleanly.
    if (QByteArray(c.errorPath).isEmpty()) { EXPECT_EQ(error, QString()); }
    else EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.errorPath) + ": ")) << error.toStdString();
}

// Empty cpf and cnpj are accepted, but a missing cpf fails. Images may be missing or null, but
// invalid Base64 text fails. quilometragem accepts a missing key or an integer, and rejects text
// or 1.5. tara rejects text. ano accepts digit text but rejects a double or a non-numeric word.
// ibge may be null but not missing. A missing recipient id is accepted, while a wrongly typed
// nested bank field fails with its full path.
INSTANTIATE_TEST_SUITE_P(
    Table, DriverMutationTest,
    ::testing::Values(
        MutationCase{"cpf", Value(""), ""},
        MutationCase{"cpf", Value(), "cpf"},
        MutationCase{"cnpj", Value(""), ""},
        MutationCase{"rntrc", Value(), "rntrc"},
        MutationCase{"termos_de_uso", Value(), "termos_de_uso"},
        MutationCase{"data_nascimento", Value("1985-02-03"), "data_nascimento"},
        MutationCase{"inscricao_municipal", Value(), "inscricao_municipal"},
        MutationCase{"imagem_cnh", Value("***"), "imagem_cnh"},
        MutationCase{"imagem_cnh", Value(), ""},
        MutationCase{"imagem_seguro", Value::null(), ""},
        MutationCase{"imagem_perfil", Value(), ""},
        MutationCase{"fretes_em_analise", Value(), ""},
        MutationCase{"fretes_em_analise", Value(ValueList{Value(1)}), "fretes_em_analise[0]"},
        MutationCase{"firebase_messaging_token", Value(), "firebase_messaging_token"},
        MutationCase{"status.bloqueado", Value(), "status.bloqueado"},
        MutationCase{"dados_recebedor.default_bank_account", Value(), "dados_recebedor.default_bank_account"},
        MutationCase{"dados_recebedor.default_bank_account.bank", Value(1), "dados_recebedor.default_bank_account.bank"},
        MutationCase{"dados_recebedor.name", Value(7), "dados_recebedor.name"},
        MutationCase{"dados_recebedor.id", Value(), ""},
        MutationCase{"veiculo.chassi", Value(), "veiculo.chassi"},
        MutationCase{"veiculo.tara", Value(), ""},
        MutationCase{"veiculo.tara", Value("8000"), "veiculo.tara"},
        MutationCase{"veiculo.quilometragem", Value(), ""},
        MutationCase{"veiculo.quilometragem", Value(150000), ""},
        MutationCase{"veiculo.quilometragem", Value("muito"), "veiculo.quilometragem"},
        MutationCase{"veiculo.quilometragem", Value(1.5), "veiculo.quilometragem"},
        MutationCase{"veiculo.imagem_lado", Value("!"), "veiculo.imagem_lado"},
        MutationCase{"veiculo.ano", Value(2.5), "veiculo.ano"},
        MutationCase{"veiculo.ano", Value("2010"), ""},
        MutationCase{"veiculo.ano", Value("dois mil"), "veiculo.ano"},
        MutationCase{"endereco.latitude", Value(), "endereco.latitude"},
        MutationCase{"endereco.ibge", Value(), "endereco.ibge"},
        MutationCase{"endereco.ibge", Value::null(), ""}));

// ano may arrive as digit text, as integer seconds since the epoch, or as a timestamp. Both "0"
// and 0 read as the epoch itself.
TEST(VehicleModelTest, ModelYearForms) {
    const QDateTime stamp = at(2019, 7, 1, 12);
    const struct {
        Value ano;
        QDateTime read;
    } cases[] = {
        {Value("0"), QDateTime::fromSecsSinceEpoch(0)},
        {Value(0), QDateTime::fromSecsSinceEpoch(0)},
        {Value(1262304000), QDateTime::fromSecsSinceEpoch(1262304000)},
        {Value(stamp), stamp},
    };
    for (const auto &c : cases) {
        ValueMap m = driverMap()["veiculo"].toMap();
        m.insert("ano", c.ano);
        const VehicleModel v = VehicleModel::fromApi(throughWire(m));
        EXPECT_EQ(v.ano, c.read) << c.ano.debugString().toStdString();
        // Whatever the stored form, the value comes back in the system time zone.
        EXPECT_EQ(v.ano.timeZone(), QTimeZone::systemTimeZone()) << "read in the computer's own zone";
    }
    // create() sets the year to midnight at the start of its default year, in local time.
    EXPECT_EQ(VehicleModel::create().ano, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

TEST(AddressModelTest, NumbersAndNullIbge) {
    ValueMap m = addressMap();
    // Integer coordinates are accepted and read as doubles.
    m.insert("latitude", 0);
    m.insert("longitude", -49);
    m.insert("ibge", Value::null());
    const AddressModel a = AddressModel::fromMap(throughWire(m));
    EXPECT_EQ(a.latitude, 0.0);
    EXPECT_EQ(a.longitude, -49.0);
    // A null ibge reads as std::nullopt and is written back as null. Latitude is written as a
    // double and numero as an integer, so a second round trip gives an equal model.
    EXPECT_EQ(a.ibge, std::nullopt);
    const ValueMap written = a.toMap();
    EXPECT_TRUE(written["ibge"].isNull());
    EXPECT_TRUE(written["latitude"].isDouble());
    EXPECT_TRUE(written["numero"].isInteger());
    EXPECT_EQ(AddressModel::fromMap(throughWire(written)), a);
    // create() starts with an empty text ibge rather than std::nullopt, so a new address differs
    // from one read with a null ibge.
    EXPECT_EQ(AddressModel::create().ibge, std::optional<QString>(""));
}

TEST(AddressModelTest, FromGoogleMaps) {
    const auto result = nlohmann::json::parse(R"({
      "address_components": [
        {"long_name": "80010-000", "short_name": "80010-000", "types": ["postal_code"]},
        {"long_name": "Rua Primeira", "short_name": "R. Primeira", "types": ["route"]},
        {"long_name": "Rua Segunda", "short_name": "R. Segunda", "types": ["route"]},
        {"long_name": "Centro", "short_name": "Centro", "types": ["political", "sublocality", "sublocality_level_1"]},
        {"long_name": "Brasil", "short_name": "BR", "types": ["country", "political"]},
        {"long_name": "Curitiba", "short_name": "Curitiba", "types": ["administrative_area_level_2", "political"]},
        {"long_name": "Paraná", "short_name": "PR", "types": ["administrative_area_level_1", "political"]},
        {"short_name": 1, "types": []}
      ],
      "geometry": {"location": {"lat": -25.4284, "lng": -49}}
    })");
    // Components are matched by type and later matches overwrite earlier ones. For example, of the
    // two route components the second one's short_name "R. Segunda" wins. The state takes its
    // short_name "PR". The final component, with a numeric short_name and no types, is skipped
    // without error. With no street number, numero stays 0. The integer lng -49 is read as -49.0.
    const AddressModel a = AddressModel::fromGoogleMaps(result);
    EXPECT_EQ(a.cep, "80010-000");
    EXPECT_EQ(a.logradouro, "R. Segunda");
    EXPECT_EQ(a.bairro, "Centro"); // "country" is listed first in its component: ignored
    EXPECT_EQ(a.cidade, "Curitiba");
    EXPECT_EQ(a.uf, "PR");
    EXPECT_EQ(a.numero, 0);
    EXPECT_EQ(a.ibge, std::optional<QString>(""));
    EXPECT_EQ(a.latitude, -25.4284);
    EXPECT_EQ(a.longitude, -49.0);

    // A missing geometry, a missing location, or a non-numeric lat each raise an error whose
    // message starts with "geometry".
    for (const char *bad : {R"({"address_components": []})", R"({"address_components": [], "geometry": {}})",
                            R"({"address_components": [], "geometry": {"location": {"lat": "x", "lng": 1}}})"}) {
        EXPECT_TRUE(decodeError([&] { AddressModel::fromGoogleMaps(nlohmann::json::parse(bad)); }).startsWith("geometry"))
            << bad;
    }
}

TEST(WarehouseModelTest, WrittenAndReadBack) {
    // newInstance() starts with an empty id.
    WarehouseModel w = WarehouseModel::newInstance();
    EXPECT_EQ(w.id, "");
    w.nome = "Galpão Norte";
    w.endereco = AddressModel::fromMap(addressMap());
    const ValueMap stored = throughWire(w.toMap());
    // Only nome and endereco are stored; the id comes from the document name, as the g7 check
    // shows.
    EXPECT_EQ(sortedKeys(stored.keys()), sortedKeys({"nome", "endereco"}));
    const WarehouseModel back = WarehouseModel::fromDocument(document("empresas/1/galpoes", "g7", stored));
    EXPECT_EQ(back.id, "g7");
    EXPECT_EQ(back.nome, w.nome);
    EXPECT_EQ(back.endereco, w.endereco);
}

} // namespace
