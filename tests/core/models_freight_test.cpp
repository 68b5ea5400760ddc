/*
 * Checks that a FreightModel survives being written with toMap, carried through the wire JSON text
 * by throughWire and read back with fromDocument. The stored form is pinned down by its exact key
 * set and by the kinds of several of its values, and the document id is shown to win over the
 * stored "id". A table of edits to the sample's map, applied with setPath, shows which keys are
 * strict and which fall back. A strict key fails with a DecodeError whose message begins with the
 * dotted path. Decoding is also shown to share the storage of repeated logos and strings between
 * freights.
 */
#include "core/models/apps/freight_model.h"

#include "models_samples.h"

using namespace core;
using namespace models_fixtures;

namespace {

TEST(FreightModelTest, WrittenAndReadBackThroughTheWire) {
    const FreightModel f = sampleFreight();
    const ValueMap stored = throughWire(f.toMap());
    FreightModel back = FreightModel::fromDocument(document("fretes", "frete-1", stored));
    // Writing the read record again gives the same map, so reading loses nothing the writer puts
    // in.
    EXPECT_EQ(throughWire(back.toMap()), stored); // rewriting changes nothing
    // The customer's address reads back in the payment service's form (the
    // whole "line_1" in the street); everything else is as written.
    EXPECT_EQ(back.pagamento.customer.address.pagarMeLine1, std::optional<QString>("0, , , "));
    // With the one rebuilt address put back, whole-record equality covers every other field.
    back.pagamento.customer.address = f.pagamento.customer.address;
    EXPECT_EQ(back, f);

    // Both sides are sorted, so only the set of keys counts: a key that toMap adds or drops fails
    // here.
    EXPECT_EQ(sortedKeys(stored.keys()),
              sortedKeys({"id", "protocolo", "id_empresa", "endereco_partida", "endereco_destino",
                          "nome_galpao_partida", "id_galpao_partida", "data_inicio_carregamento",
                          "data_termino_carregamento", "hora_inicio_carregamento", "hora_termino_carregamento",
                          "prazo_maximo_de_entrega", "detalhes_carga", "tipo_carroceria", "tipo_carga", "tara",
                          "preco_frete", "carga_especial", "criar_vinculo", "carga_fechada",
                          "comprovante_obrigatorio", "status_frete", "id_motorista_responsavel",
                          "nome_motorista_responsavel", "logo_empresa", "foto_canhoto", "motoristas_interessados",
                          "visualizacoes", "distancia_coleta_entrega", "pagamento", "numero_nota_fiscal"}));
    EXPECT_EQ(stored["id"], Value("frete-1"));
    // Whole floating-point values stay floating point; the view count is an integer.
    for (const char *key : {"tara", "preco_frete", "distancia_coleta_entrega"}) EXPECT_TRUE(stored[key].isDouble()) << key;
    EXPECT_TRUE(stored["visualizacoes"].isInteger());
    // The sample's ibge is std::nullopt, which is written as an explicit null rather than dropped.
    EXPECT_TRUE(stored["endereco_partida"]["ibge"].isNull());
    // Byte fields are written as the Base64 text of their bytes.
    EXPECT_EQ(stored["foto_canhoto"], Value(QString::fromLatin1(f.fotoCanhoto.toBase64())));
    EXPECT_EQ(stored["numero_nota_fiscal"], Value("NF-123"));
}

// The record's own id is written as is, here "", but on reading, the document's id "gerado-9"
// replaces it.
TEST(FreightModelTest, IdAlwaysComesFromTheDocument) {
    FreightModel f = sampleFreight();
    f.id = "";
    const ValueMap stored = throughWire(f.toMap());
    EXPECT_EQ(stored["id"], Value(""));
    EXPECT_EQ(FreightModel::fromDocument(document("fretes", "gerado-9", stored)).id, "gerado-9");
}

// Thousands of a company's freights carry its one logo: read from the wire,
// they hold one copy of its text and of its bytes, not one each.
TEST(FreightModelTest, FreightsOfOneLogoShareItsTextAndBytes) {
    // Large buffers make a shared copy visible; the checks below compare data pointers, not only
    // contents.
    FreightModel f = sampleFreight();
    f.logoEmpresa = QByteArray(4000, 'L');
    f.fotoCanhoto = QByteArray(4000, 'C');
    const ValueMap one = throughWire(f.toMap());
    const ValueMap other = throughWire(f.toMap());
    // Equal pointers mean the two decoded maps hold one shared string, not two equal ones.
    EXPECT_EQ(one["logo_empresa"].toString().constData(), other["logo_empresa"].toString().constData());
    // So do the field names and the short texts every freight repeats.
    EXPECT_EQ(one.firstKey().constData(), other.firstKey().constData());
    EXPECT_EQ(one["id_empresa"].toString().constData(), other["id_empresa"].toString().constData());
    const FreightModel a = FreightModel::fromDocument(document("fretes", "a", one));
    const FreightModel b = FreightModel::fromDocument(document("fretes", "b", other));
    EXPECT_EQ(a.logoEmpresa, f.logoEmpresa);
    // The decoded logo bytes are shared between the two freights as well.
    EXPECT_EQ(a.logoEmpresa.constData(), b.logoEmpresa.constData());

    // Another picture is its own.
    f.fotoCanhoto = QByteArray(4000, 'D');
    const FreightModel c = FreightModel::fromDocument(document("fretes", "c", throughWire(f.toMap())));
    EXPECT_EQ(c.fotoCanhoto, f.fotoCanhoto);
    // Different bytes get their own storage, so sharing follows the content.
    EXPECT_NE(c.fotoCanhoto.constData(), a.fotoCanhoto.constData());
}

// The default record, with an empty document id, must read back to the same map; only the payment
// address is put back before the full comparison.
TEST(FreightModelTest, EmptyFreightIsACompleteDocument) {
    const FreightModel f = FreightModel::create();
    FreightModel back = FreightModel::fromDocument(document("fretes", "", throughWire(f.toMap())));
    EXPECT_EQ(back.toMap(), f.toMap());
    back.pagamento.customer.address = f.pagamento.customer.address;
    EXPECT_EQ(back, f);
}

class FreightMutationTest : public ::testing::TestWithParam<MutationCase> {};

// The edit goes into the sample's map directly, without throughWire. A case with an empty
// errorPath must read cleanly; any other case must fail with a message that starts with that path
// followed by ": ".
TEST_P(FreightMutationTest, StrictKeysFailNamingTheirPath) {
    const MutationCase &c = GetParam();
    ValueMap m = sampleFreight().toMap();
    setPath(m, c.path, c.value);
    const QString error = decodeError([&] { FreightModel::fromDocument(document("fretes", "f", m)); });
    if (QByteArray(c.errorPath).isEmpty()) { EXPECT_EQ(error, QString()); }
    else EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.errorPath) + ": ")) << error.toStdString();
}

// The first group must fail. The failures are a missing key, a null where text is needed, or a
// value of the wrong kind, such as 42.0 for the integer view count, the text "false" for a boolean
// or the integer 5 for the distance. A bad list element is named with its index, as
// motoristas_interessados[1], and "%%%" fails as Base64. The group after the Fallbacks comment
// removes or nulls keys that still read.
INSTANTIATE_TEST_SUITE_P(
    Table, FreightMutationTest,
    ::testing::Values(
        MutationCase{"visualizacoes", Value(), "visualizacoes"},
        MutationCase{"visualizacoes", Value(42.0), "visualizacoes"},
        MutationCase{"status_frete", Value(), "status_frete"},
        MutationCase{"status_frete.entrega_realizada", Value(), "status_frete.entrega_realizada"},
        MutationCase{"status_frete.publicado.observacao", Value::null(), "status_frete.publicado.observacao"},
        MutationCase{"pagamento", Value(), "pagamento"},
        MutationCase{"pagamento.last_transaction.qr_code", Value(), "pagamento.last_transaction.qr_code"},
        MutationCase{"endereco_destino.cidade", Value(), "endereco_destino.cidade"},
        MutationCase{"protocolo", Value(123), "protocolo"},
        MutationCase{"carga_fechada", Value("false"), "carga_fechada"},
        MutationCase{"prazo_maximo_de_entrega", Value(), "prazo_maximo_de_entrega"},
        MutationCase{"tara", Value("pesado"), "tara"},
        MutationCase{"preco_frete", Value(true), "preco_frete"},
        MutationCase{"distancia_coleta_entrega", Value(5), "distancia_coleta_entrega"},
        MutationCase{"distancia_coleta_entrega", Value("408000.0"), "distancia_coleta_entrega"},
        MutationCase{"motoristas_interessados", Value(ValueList{Value("a"), Value::null()}),
                     "motoristas_interessados[1]"},
        MutationCase{"foto_canhoto", Value("%%%"), "foto_canhoto"},
        // Fallbacks.
        MutationCase{"motoristas_interessados", Value(), ""},
        MutationCase{"id_motorista_responsavel", Value::null(), ""},
        MutationCase{"nome_motorista_responsavel", Value(), ""},
        MutationCase{"numero_nota_fiscal", Value(), ""},
        MutationCase{"logo_empresa", Value(), ""},
        MutationCase{"id", Value(), ""}));

// Each row stores one value under one key and gives the number it must read as. For example, the
// integer 1500 and the text "1500.25" read as 1500.0 and 1500.25, and a missing key or null reads
// as 0.0.
TEST(FreightModelTest, NumberFallbacks) {
    const struct {
        const char *key;
        Value stored;
        double read;
    } cases[] = {
        {"preco_frete", Value(1500), 1500.0},
        {"preco_frete", Value(1500.5), 1500.5},
        {"preco_frete", Value("1500.25"), 1500.25},
        {"preco_frete", Value(), 0.0},
        {"preco_frete", Value::null(), 0.0},
        {"tara", Value(), 0.0},
        {"tara", Value("7"), 7.0},
        {"distancia_coleta_entrega", Value(0), 0.0},
        {"distancia_coleta_entrega", Value(0.0), 0.0},
        {"distancia_coleta_entrega", Value(), 0.0},
        {"distancia_coleta_entrega", Value::null(), 0.0},
        {"distancia_coleta_entrega", Value(5.5), 5.5},
    };
    for (const auto &c : cases) {
        // Each row starts from a fresh sample map, so no row's edit leaks into the next.
        ValueMap m = sampleFreight().toMap();
        setPath(m, c.key, c.stored);
        const FreightModel f = FreightModel::fromDocument(document("fretes", "f", throughWire(m)));
        // Picks the field that matches the row's key.
        const double read = QString(c.key) == "tara" ? f.tara
            : QString(c.key) == "preco_frete"        ? f.precoFrete
                                                     : f.distanciaColetaEntrega;
        EXPECT_EQ(read, c.read) << c.key << " " << c.stored.debugString().toStdString();
        // Whatever form was read, writing back gives a double, so a stored 1500 comes back as
        // 1500.0.
        EXPECT_TRUE(f.toMap()[c.key].isDouble()) << c.key;
    }
}

} // namespace
