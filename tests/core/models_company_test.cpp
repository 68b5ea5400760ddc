/*
 * Tests the company model and the user and document-list models it contains. A sample company must
 * survive a trip through the wire, and the stored key set and formats are pinned: documents as
 * digits, images as Base64 text, and no password. A table of single-path mutations is applied to a
 * stored map. Each mutation must either decode without error or fail with an error that starts
 * with the changed path and ends with the document path. create() takes its times from
 * core::clock, which one test fixes and then clears.
 */
#include "core/models/apps/admin_user_permission_model.h"
#include "core/models/apps/company_model.h"

#include "models_samples.h"
#include "core/utils/clock.h"

using namespace core;
using namespace models_fixtures;

namespace {

TEST(CompanyModelTest, WrittenAndReadBackThroughTheWire) {
    const CompanyModel c = sampleCompany();
    const ValueMap stored = throughWire(c.toMap());
    EXPECT_EQ(CompanyModel::fromDocument(document("empresas", c.id, stored)), c);

    // The stored key set is fixed exactly: no id and no extra keys.
    EXPECT_EQ(sortedKeys(stored.keys()),
              sortedKeys({"cnpj", "razao_social", "inscricao_estadual", "data_abertura", "telefone_empresa", "estado",
                          "ramo_empresa", "endereco", "responsavel", "politicas_de_privacidade", "termos_de_uso",
                          "logo_empresa", "protocolos_fretes", "situacao_cadastral"}));
    // Documents stored as digits, the reviewer's CPF as held (formatted), images as Base64 text.
    EXPECT_EQ(stored["cnpj"], Value("11222333000181"));
    EXPECT_EQ(stored["responsavel"]["cpf"], Value("52998224725"));
    EXPECT_EQ(stored["responsavel"]["cnpj_empresa"], Value("11222333000181"));
    // The password held by the user never reaches the stored map.
    EXPECT_FALSE(stored["responsavel"].toMap().contains("password"));
    EXPECT_EQ(stored["situacao_cadastral"]["rejeitado"]["modificado_por"]["cpf"], Value("111.444.777-35"));
    // The expected value is the Base64 of the held logo bytes; Latin-1 is enough because Base64
    // output is plain ASCII.
    EXPECT_EQ(stored["logo_empresa"], Value(QString::fromLatin1(c.logoEmpresa.toBase64())));
    // An empty profile image is written as "" rather than omitted.
    EXPECT_EQ(stored["responsavel"]["imagem_perfil"], Value(""));
    EXPECT_TRUE(stored["data_abertura"].isTimestamp());
    // Latitude stays a double after the wire trip and does not collapse to an integer.
    EXPECT_TRUE(stored["endereco"]["latitude"].isDouble());
}

// The same stored text goes into both cnpj and responsavel.cpf. Each field strips punctuation and
// then applies only its own mask at its own length. For example, "11222333000181" becomes
// "11.222.333/0001-81" as a cnpj but stays as digits as a cpf. "529.982.247-25" becomes the digits
// "52998224725" as a cnpj but keeps its mask as a cpf. Other lengths, such as "1234" or "", pass
// through as digits.
TEST(CompanyModelTest, DocumentsAreFormattedWhenRead) {
    const struct {
        const char *stored;
        const char *cnpj;
        const char *cpf;
    } cases[] = {
        {"11222333000181", "11.222.333/0001-81", "11222333000181"},
        {"11.222.333/0001-81", "11.222.333/0001-81", "11222333000181"},
        {"529.982.247-25", "52998224725", "529.982.247-25"},
        {"52998224725", "52998224725", "529.982.247-25"},
        {"1234", "1234", "1234"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        ValueMap m = sampleCompany().toMap();
        m.insert("cnpj", c.stored);
        setPath(m, "responsavel.cpf", c.stored);
        const CompanyModel read = CompanyModel::fromDocument(document("empresas", "x", m));
        EXPECT_EQ(read.cnpj, QString::fromUtf8(c.cnpj)) << c.stored;
        EXPECT_EQ(read.responsavel.cpf, QString::fromUtf8(c.cpf)) << c.stored;
        // On writing, the cnpj is the read value with '.', '/' and '-' removed, so formatting
        // never reaches storage.
        EXPECT_EQ(read.toMap()["cnpj"], Value(QString::fromUtf8(c.cnpj).remove('.').remove('/').remove('-')));
    }
}

// Each MutationCase carries a path to change, the value to put there, and the error path to
// expect; an empty error path means decoding must succeed.
class CompanyMutationTest : public ::testing::TestWithParam<MutationCase> {};

TEST_P(CompanyMutationTest, StrictKeysFailNamingTheirPath) {
    const MutationCase &c = GetParam();
    ValueMap m = sampleCompany().toMap();
    setPath(m, c.path, c.value);
    const QString error = decodeError([&] { CompanyModel::fromDocument(document("empresas", "x", m)); });
    // An expected path that is empty requires decodeError to return no message at all.
    if (QByteArray(c.errorPath).isEmpty()) {
        EXPECT_EQ(error, QString());
    } else {
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.errorPath) + ": ")) << error.toStdString();
        // Every error also ends with the collection and id of the document, so a failure can be
        // traced to its source.
        EXPECT_TRUE(error.endsWith("(document empresas/x)")) << error.toStdString();
    }
}

// Lists report the index of the bad element, for example protocolos_fretes[1] for the number 2.
// Nested keys inside list elements report their full path, as in documentos_rejeitados[0].nome. A
// text date, a double where numero expects an integer, and a logo that is invalid Base64 text or a
// bytes value all fail. A missing or null logo, a missing profile image and an empty reviewer cpf
// are accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, CompanyMutationTest,
    ::testing::Values(
        MutationCase{"protocolos_fretes", Value(), "protocolos_fretes"},
        MutationCase{"protocolos_fretes", Value(ValueList{Value("1"), Value(2)}), "protocolos_fretes[1]"},
        MutationCase{"situacao_cadastral", Value(), "situacao_cadastral"},
        MutationCase{"situacao_cadastral.em_analise", Value(), "situacao_cadastral.em_analise"},
        MutationCase{"situacao_cadastral.ativo.documentos_rejeitados", Value(),
                     "situacao_cadastral.ativo.documentos_rejeitados"},
        MutationCase{"situacao_cadastral.ativo.modificado_por", Value(), "situacao_cadastral.ativo.modificado_por"},
        MutationCase{"situacao_cadastral.rejeitado.modificado_por.cpf", Value(),
                     "situacao_cadastral.rejeitado.modificado_por.cpf"},
        MutationCase{"situacao_cadastral.rejeitado.modificado_por.cpf", Value(""), ""},
        MutationCase{"situacao_cadastral.rejeitado.documentos_rejeitados",
                     Value(ValueList{Value(ValueMap{{"nome", "cnpj"}}), Value("cnpj")}),
                     "situacao_cadastral.rejeitado.documentos_rejeitados[1]"},
        MutationCase{"situacao_cadastral.rejeitado.documentos_rejeitados",
                     Value(ValueList{Value(ValueMap{{"nome", 1}})}),
                     "situacao_cadastral.rejeitado.documentos_rejeitados[0].nome"},
        MutationCase{"data_abertura", Value("2010-03-15"), "data_abertura"},
        MutationCase{"termos_de_uso", Value::null(), "termos_de_uso"},
        MutationCase{"endereco.numero", Value(12.0), "endereco.numero"},
        MutationCase{"responsavel.administrador", Value(), "responsavel.administrador"},
        MutationCase{"logo_empresa", Value(), ""},
        MutationCase{"logo_empresa", Value::null(), ""},
        MutationCase{"logo_empresa", Value("não é base64!"), "logo_empresa"},
        MutationCase{"logo_empresa", Value::bytes("png"), "logo_empresa"},
        MutationCase{"responsavel.imagem_perfil", Value(), ""}));

TEST(CompanyModelTest, EmptyValues) {
    const QDateTime fixed(QDate(2024, 6, 10), QTime(9, 30));
    // The clock is fixed so create() produces a known time, and it is cleared with an empty
    // function right after, so later code does not see the fixed time.
    core::clock::set([fixed] { return fixed; });
    const CompanyModel c = CompanyModel::create();
    core::clock::set({});
    EXPECT_EQ(c.id, "");
    EXPECT_TRUE(c.protocolosFretes.isEmpty());
    EXPECT_EQ(c.dataAbertura, fixed);
    EXPECT_EQ(c.situacaoCadastral.aprovado.modificadoEm, fixed);
    // Times from create() are in local time.
    EXPECT_EQ(c.dataAbertura.timeSpec(), Qt::LocalTime);
    EXPECT_FALSE(c.situacaoCadastral.emAnalise.situacao);
    // An empty company is a complete document.
    const CompanyModel back = CompanyModel::fromDocument(document("empresas", "", throughWire(c.toMap())));
    EXPECT_EQ(back.situacaoCadastral.aprovado.modificadoEm.toSecsSinceEpoch(),
              c.situacaoCadastral.aprovado.modificadoEm.toSecsSinceEpoch());
    (void)AdminUserPermissionModel::create();
}

// fromDocument takes the id from the document. The password does not travel in the map, so it
// reads back as "". A ten-digit cpf does not fit the mask and is kept as given.
TEST(UserModelTest, ReadsFromDocumentAndFromTheCompanyMap) {
    UserModel u = sampleCompany().responsavel;
    u.id = "uid-1";
    u.password = "segredo123";
    ValueMap stored = u.toMap();
    stored.remove("imagem_perfil");
    stored.insert("cpf", "5299822472"); // ten digits
    const UserModel read = UserModel::fromDocument(document("usuarios", "uid-1", throughWire(stored)));
    EXPECT_EQ(read.id, "uid-1");
    EXPECT_EQ(read.password, "");
    EXPECT_EQ(read.cpf, "5299822472");
    // A missing profile image reads as empty and is written back as "", while fromMap alone leaves
    // the id empty.
    EXPECT_TRUE(read.imagemPerfil.isEmpty());
    EXPECT_EQ(read.documentoFrente, u.documentoFrente);
    EXPECT_EQ(read.toMap()["imagem_perfil"], Value(""));
    EXPECT_EQ(UserModel::fromMap(stored).id, "");
}

TEST(DocumentModelTest, ListKeysFallBackToEmptyText) {
    // fromMapList is called on an instance obtained from create(). A key that is missing or null
    // in an entry falls back to "", and toMapList writes both keys for every entry.
    const auto list = DocumentModel::create().fromMapList(
        ValueList{Value(ValueMap{{"nome", "cnpj"}}), Value(ValueMap{{"nome", Value::null()}, {"campo", "CNPJ"}})});
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], (DocumentModel{"cnpj", ""}));
    EXPECT_EQ(list[1], (DocumentModel{"", "CNPJ"}));
    EXPECT_EQ(DocumentModel::toMapList(list)[0], Value(ValueMap{{"nome", "cnpj"}, {"campo", ""}}));
}

} // namespace
