// The CT-e and MDF-e TX2 texts as exact fixtures, their value forms and
// tables, the access-key check digit and the MDF-e code generator.

#include "core/cte/cte_archive.h"
#include "core/cte/fiscal_reply.h"
#include "core/cte/fiscal_text.h"
#include "core/mdfe/mdfe_archive.h"
#include "core/mdfe/num_generator.h"
#include "core/models/apps/company_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"

#include <QSet>
#include <QTimeZone>
#include <QStringList>
#include <gtest/gtest.h>

using namespace core;

namespace {

// The freight, the company and the driver that both fiscal texts are built from, starting from
// default-created models.
struct Records {
    FreightModel freight = FreightModel::create();
    CompanyModel company = CompanyModel::create();
    DriverModel driver = DriverModel::create();
};

// Every value here shows up in the fixtures below, mostly with punctuation stripped. For example,
// the driver's CNPJ 12.345.678/0001-95 becomes CNPJ_95=12345678000195 and the CEP 01001-000
// becomes CEP_106=01001000.
Records sampleRecords() {
    Records r;
    DriverModel &d = r.driver;
    d.id = QStringLiteral("mot1");
    d.nome = QStringLiteral("Joao Motorista");
    d.cnpj = QStringLiteral("12.345.678/0001-95");
    d.cpf = QStringLiteral("529.982.247-25");
    d.email = QStringLiteral("joao@example.com");
    d.inscricaoEstadual = QStringLiteral("123456");
    d.telefone = QStringLiteral("(11) 98765-4321");
    d.endereco.cep = QStringLiteral("01001-000");
    d.endereco.logradouro = QStringLiteral("Praça da Sé");
    d.endereco.numero = 10;
    d.endereco.complemento = QStringLiteral("Sala 1");
    d.endereco.bairro = QStringLiteral("Sé");
    d.endereco.cidade = QStringLiteral("São Paulo");
    d.endereco.uf = QStringLiteral("SP");
    d.veiculo.placa = QStringLiteral("ABC1D23");
    d.veiculo.tara = 8500.0;
    d.veiculo.categoria = QStringLiteral("Truck");
    d.veiculo.carroceria = QStringLiteral("Fechada/Baú");

    CompanyModel &c = r.company;
    c.cnpj = QStringLiteral("11.222.333/0001-81");
    c.razaoSocial = QStringLiteral("Aurora Ltda");
    c.inscricaoEstadual = QStringLiteral("ISENTO");
    c.telefoneEmpresa = QStringLiteral("(41) 3333-4444");
    c.endereco.cep = QStringLiteral("80010-000");
    c.endereco.logradouro = QStringLiteral("Rua XV");
    c.endereco.numero = 200;
    c.endereco.bairro = QStringLiteral("Centro");
    c.endereco.cidade = QStringLiteral("Curitiba");
    c.endereco.uf = QStringLiteral("PR");
    c.responsavel.email = QStringLiteral("resp@aurora.com");

    FreightModel &f = r.freight;
    f.enderecoPartida.cep = QStringLiteral("80010-000");
    f.enderecoPartida.cidade = QStringLiteral("Curitiba");
    f.enderecoPartida.uf = QStringLiteral("PR");
    f.enderecoDestino.cep = QStringLiteral("30130-010");
    f.enderecoDestino.cidade = QStringLiteral("Belo Horizonte");
    f.enderecoDestino.uf = QStringLiteral("MG");
    // 1500.5 appears as 1500.50 in vTPrest, vRec, vComp and vCarga; the freight's tara of 25000.0
    // becomes qCarga 25000.
    f.precoFrete = 1500.5;
    f.tara = 25000.0;
    f.detalhesCarga = QStringLiteral("Caixas");
    f.tipoCarga = QStringLiteral("Carga Geral");
    return r;
}

// 14:07:09 in São Paulo.
const QDateTime issuedAt(QDate(2024, 3, 5), QTime(17, 7, 9), QTimeZone::utc());

// The four city codes appear, in order, as the start city (cMunIni_27), the end city (cMunFim_30),
// the driver's city (cMunEnv_672, cMun_104) and the company's city (cMun_123, cMun_210). The 11
// becomes nCT_12 and NFEKEY becomes chave_156.
QString cteText(const Records &r, const QString &cfop = QStringLiteral("5353")) {
    const CteArchive::CityCodes codes{QStringLiteral("4106902"), QStringLiteral("3106200"), QStringLiteral("3550308"),
                                      QStringLiteral("4106902")};
    return CteArchive(CteArchive::valuesFrom(r.freight, r.company, r.driver, codes, cfop, 11, QStringLiteral("NFEKEY"), issuedAt)).tx2;
}

QString mdfeText(const Records &r, const MdfeInsurance &insurance = {QStringLiteral("Seguradora X"), QStringLiteral("00.111.222/0001-33"),
                                                                     QStringLiteral("AP-1"), QStringLiteral("AV-2")}) {
    // Three codes: the loading city (cMunCarrega_21), the unloading city (cMunDescarga_46) and the
    // driver's city (cMun_35). The 6 becomes nMDF_10, 12345679 becomes CMDF_11 and CTEKEY becomes
    // chCTe_49.
    const MDFeArchive::CityCodes codes{QStringLiteral("4106902"), QStringLiteral("3106200"), QStringLiteral("3550308")};
    return MDFeArchive(MDFeArchive::valuesFrom(r.freight, r.company, r.driver, codes, 6, 12345679, QStringLiteral("CTEKEY"),
                                               insurance, issuedAt)).tx2;
}

// Compared line by line with trailing spaces included; many lines end in one or two spaces, and
// these must match exactly. CFOP_7 reads 6353 because the freight goes from PR to MG.
TEST(CteArchiveTest, WholeTextOfOneFreight) {
    const QStringList expected = {
        "Formato=TX2", "idLote=0000", "versao=4.00", "incluirCTe", "versao_2=4.00", "cUF_5=35", "cCT_6=00000001 ",
        "CFOP_7=6353", "natOp_8=TRANSP", "mod_10=57 ", "serie_11=1 ", "nCT_12=11 ", "dhEmi_13=2024-03-05T14:07:09-03:00 ",
        "tpImp_14=1 ", "tpEmis_15=1 ", "tpAmb_17=1 ", "tpCTe_18=0 ", "procEmi_19=0 ", "verProc_20=3.01.0.0771 ",
        "cMunEnv_672=3550308", "xMunEnv_673=São Paulo ", "UFEnv_674=SP ", "modal_25=01 ", "tpServ_26=0 ",
        "cMunIni_27=4106902", "xMunIni_28=Curitiba ", "UFIni_29=PR", "cMunFim_30=3106200", "xMunFim_31=Belo Horizonte",
        "UFFim_32=MG ", "retira_33=1 ", "toma_36=0", "indIEToma_1406=1 ",
        "CNPJ_95=12345678000195 ", "IE_96=123456", "xNome_97=Joao Motorista", "xFant_98=Joao Motorista", "CRT_1573=1",
        "xLgr_100=Praça da Sé", "nro_101=10 ", "xCpl_102=Sala 1 ", "xBairro_103=Sé", "cMun_104=3550308",
        "xMun_105=São Paulo", "CEP_106=01001000", "UF_107=SP", "fone_110=11987654321 ",
        "CNPJ_112=11222333000181 ", "IE_114=ISENTO", "xNome_115=Aurora Ltda", "xFant_116=Aurora Ltda",
        "fone_117=4133334444 ", "xLgr_119=Rua XV", "nro_120=200", "xBairro_122=Centro", "cMun_123=4106902",
        "xMun_124=Curitiba", "CEP_125=80010000", "UF_126=PR", "cPais_127=1058", "xPais_128=BRASIL",
        "email_604=resp@aurora.com",
        "CNPJ_199=11222333000181 ", "IE_201=ISENTO", "xNome_202=Aurora Ltda", "fone_203=4133334444", "xLgr_206=Rua XV",
        "nro_207=200", "xBairro_209=Centro", "cMun_210=4106902", "xMun_211=Curitiba", "CEP_212=80010000", "UF_213=PR",
        "cPais_214=1058 ", "xPais_215=BRASIL", "email_608=resp@aurora.com  ",
        "vTPrest_228=1500.50 ", "vRec_229=1500.50 ", "INCLUIRCOMP ", "xNome_231=FRETE", "vComp_232=1500.50", "SALVARCOMP",
        "CST_1409=90 ", "indSN_635=1 ", "versaoModal_636=4.00", "vCarga_671=1500.50", "proPred_271=Caixas", "salvarCTe",
        "incluirinfQ", "cUnid_274=02 ", "tpMed_275=PESO", "qCarga_276=25000", "salvarinfQ",
        "incluirinfNFe", "chave_156=NFEKEY", "salvarinfNFe ", "IncluirRodo ", "RNTRC_305=00000000 ", "SalvarRodo",
    };
    const QString text = cteText(sampleRecords());
    // Lines are joined by a bare \n and the text ends without one, so splitting gives exactly the
    // expected count.
    EXPECT_FALSE(text.endsWith(u'\n'));
    EXPECT_FALSE(text.contains(u'\r'));
    const QStringList lines = text.split(u'\n');
    // The count is checked first, so a missing or extra line fails before the line-by-line
    // comparison.
    ASSERT_EQ(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) EXPECT_EQ(lines.at(i), expected.at(i)) << "line " << i + 1;
}

TEST(CteArchiveTest, CfopStateAndEmissionRules) {
    Records r = sampleRecords();
    auto line = [](const QString &text, int n) { return text.split(u'\n').at(n - 1); };
    // Interstate freight: first digit becomes 6; none chosen: 5000.
    EXPECT_EQ(line(cteText(r, QStringLiteral("5353")), 8), QStringLiteral("CFOP_7=6353"));
    EXPECT_EQ(line(cteText(r, QString()), 8), QStringLiteral("CFOP_7=6000"));
    // Starting in MG, the same state as the destination, keeps the chosen CFOP and falls back to
    // 5000 when none is chosen.
    r.freight.enderecoPartida.uf = QStringLiteral("MG");
    EXPECT_EQ(line(cteText(r, QStringLiteral("5353")), 8), QStringLiteral("CFOP_7=5353"));
    EXPECT_EQ(line(cteText(r, QString()), 8), QStringLiteral("CFOP_7=5000"));
    // A driver in RS emits with tpEmis 7 and state code 43.
    r.driver.endereco.uf = QStringLiteral("RS");
    EXPECT_EQ(line(cteText(r), 15), QStringLiteral("tpEmis_15=7 "));
    EXPECT_EQ(line(cteText(r), 6), QStringLiteral("cUF_5=43"));
    // The state match is case-sensitive: "rs" is not RS, so emission stays normal.
    r.driver.endereco.uf = QStringLiteral("rs");
    EXPECT_EQ(line(cteText(r), 15), QStringLiteral("tpEmis_15=1 "));
    // Weight in its shortest form.
    r.freight.tara = 12.5;
    EXPECT_EQ(line(cteText(r), 92), QStringLiteral("qCarga_276=12.5"));
}

// Pairs of code and label in the order shown: 11 entries from 5000 to 5360, each label starting
// with its code and a hyphen.
TEST(CteArchiveTest, CfopListInDisplayOrder) {
    const auto &options = CteArchive::cfopOptions();
    ASSERT_EQ(options.size(), 11);
    EXPECT_EQ(options.first().first, QStringLiteral("5000"));
    EXPECT_EQ(options.first().second, QStringLiteral("5000-Saídas ou prestações de serviços para o estado"));
    EXPECT_EQ(options.last().first, QStringLiteral("5360"));
    for (const auto &[code, label] : options) EXPECT_TRUE(label.startsWith(code + u'-')) << code.toStdString();
}

// Unlike the CT-e text, every body line is indented by four spaces. The blank separators are truly
// empty, and BLANKS stands for the one line made of exactly four spaces.
TEST(MdfeArchiveTest, WholeTextOfOneFreight) {
    const QStringList body = {
        "incluirenviMDFe", "idLote=1", "Versao_2=3.00", "cUF_5=35", "tpAmb_6=1", "tpEmit_7=1", "mod_8=58", "serie_9=1",
        "nMDF_10=6", "CMDF_11=12345679", "cDV_12=1", "modal_13=1", "dhEmi_14=2024-03-05T14:07:09-03:00", "tpEmis_15=1",
        "procEmi_16=0", "verProc_17=5.0", "UFIni_18=PR", "UFFim_19=MG", "CNPJ_26=12345678000195", "IE_27=123456",
        "xNome_28=Joao Motorista", "xFant_29=Joao Motorista", "xLgr_31=Praça da Sé", "nro_32=10", "xCpl_33=Sala 1",
        "xBairro_34=Sé", "cMun_35=3550308", "xMun_36=São Paulo", "CEP_37=01001000", "UF_38=SP", "fone_39=11987654321",
        "email_40=joao@example.com", "versaoModal_42=3.00", "qCTe_69=1", "qNFe_71=0", "vCarga_73=1500.50",
        "cUnid_74=01", "qCarga_75=25000", "CEP_204=80010000", "tpCarga_200=05", "xProd_201=FRETE", "CEP_207=30130010",
        "salvarenviMDFe", "", "incluirinfMunDescarga", "cMunDescarga_46=3106200", "xMunDescarga_47=Belo Horizonte",
        "salvarinfMunDescarga", "", "incluirinfCTe", "chCTe_49=CTEKEY", "salvarinfCTe", "", "incluirinfMunCarrega",
        "cMunCarrega_21=4106902", "xMunCarrega_22=Curitiba", "salvarinfMunCarrega", "BLANKS", "incluirseg",
        "respSeg_153=1", "CNPJ_154=12345678000195", "INCLUIRNAVER", "xSeg_156=Seguradora X",
        "CNPJ_157=00.111.222/0001-33", "nApol_158=AP-1", "nAver_159=AV-2", "SALVARNAVER", "salvarseg", "",
        "incluirrodo", "placa_rodo_6=ABC1D23", "tara_rodo_7=8500", "tpRod_rodo_34=01", "tpCar_rodo_35=02", "salvarrodo",
        "", "incluircondutor", "xNome_rodo_13=Joao Motorista", "CPF_rodo_14=52998224725", "salvarcondutor", "",
        "incluirinfContratante", "CNPJ_rodo_173=11222333000181", "salvarinfContratante",
    };
    // The header is lowercase "tx2", unlike the CT-e's "TX2"; the line-count check below tells the
    // two texts apart by this.
    QStringList expected{QStringLiteral("Formato=tx2")};
    for (const QString &line : body)
        expected << (line.isEmpty() ? QString() : line == QLatin1String("BLANKS") ? QStringLiteral("    ") : QStringLiteral("    ") + line);
    const QString text = mdfeText(sampleRecords());
    EXPECT_FALSE(text.endsWith(u'\n'));
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) EXPECT_EQ(lines.at(i), expected.at(i)) << "line " << i + 1;
}

// Insurance values go into the text exactly as typed: surrounding spaces, dots and an over-long
// CNPJ are kept, and an empty endorsement leaves nothing after the equals sign. A driver in RS
// still gets tpEmis 1 here, unlike in the CT-e.
TEST(MdfeArchiveTest, InsuranceAsTypedAndEmissionAlwaysNormal) {
    Records r = sampleRecords();
    r.driver.endereco.uf = QStringLiteral("RS");
    const MdfeInsurance typed{QStringLiteral(" Seg. & Cia "), QStringLiteral("1.2.3/4-5 longer than a CNPJ"),
                              QStringLiteral("A.B.C"), QString()};
    const QStringList lines = mdfeText(r, typed).split(u'\n');
    // Indices count from 0 after the split, so 14 is tpEmis_15 and 63 to 66 are the four insurer
    // lines.
    EXPECT_EQ(lines.at(14), QStringLiteral("    tpEmis_15=1"));
    EXPECT_EQ(lines.at(63), QStringLiteral("    xSeg_156= Seg. & Cia "));
    EXPECT_EQ(lines.at(64), QStringLiteral("    CNPJ_157=1.2.3/4-5 longer than a CNPJ"));
    EXPECT_EQ(lines.at(65), QStringLiteral("    nApol_158=A.B.C"));
    EXPECT_EQ(lines.at(66), QStringLiteral("    nAver_159="));
}

// Lookups match names exactly, accents and case included, so "granel sólido", "Cavalo Mecanico"
// and "Bau" all find nothing. Both the standard names and the platform's names resolve, several of
// them to one code, as Carreta, Carreta LS, Bitrem and Rodotrem all give 03.
TEST(MdfeArchiveTest, CodeTables) {
    struct Case {
        std::optional<QString> (*lookup)(const QString &);
        const char *name;
        std::optional<QString> code;
    };
    const Case cases[] = {
        {MDFeArchive::cargoTypeCode, "Granel Sólido", "01"},
        {MDFeArchive::cargoTypeCode, "Perigosa (carga geral)", "11"},
        {MDFeArchive::cargoTypeCode, "Carga Granel Pressurizada", "05"},
        {MDFeArchive::cargoTypeCode, "granel sólido", std::nullopt},
        {MDFeArchive::vehicleTypeCode, "Cavalo Mecânico", "03"},
        {MDFeArchive::vehicleTypeCode, "Carro de passeio", "04"},
        {MDFeArchive::vehicleTypeCode, "Outros", "06"},
        {MDFeArchive::vehicleTypeCode, "Cavalo Mecanico", std::nullopt},
        {MDFeArchive::bodyTypeCode, "Não aplicável", "00"},
        {MDFeArchive::bodyTypeCode, "Sider", "05"},
        {MDFeArchive::bodyTypeCode, "Bau", std::nullopt},
        // The platform's own names.
        {MDFeArchive::vehicleTypeCode, "Truck", "01"},
        {MDFeArchive::vehicleTypeCode, "Toco", "02"},
        {MDFeArchive::vehicleTypeCode, "Carreta", "03"},
        {MDFeArchive::vehicleTypeCode, "Carreta LS", "03"},
        {MDFeArchive::vehicleTypeCode, "Bitrem", "03"},
        {MDFeArchive::vehicleTypeCode, "Rodotrem", "03"},
        {MDFeArchive::vehicleTypeCode, "carreta", std::nullopt},
        {MDFeArchive::bodyTypeCode, "Baú", "02"},
        {MDFeArchive::bodyTypeCode, "Graneleira", "03"},
        {MDFeArchive::bodyTypeCode, "Bug (Container)", "04"},
        {MDFeArchive::bodyTypeCode, "Caçamba", "01"},
        {MDFeArchive::bodyTypeCode, "Prancha", "01"},
        {MDFeArchive::bodyTypeCode, "Largatixa", "01"},
        {MDFeArchive::bodyTypeCode, "Cargas especiais", "00"},
        {MDFeArchive::bodyTypeCode, "Basculante", std::nullopt},
    };
    // The names are UTF-8 source literals with accents, hence fromUtf8.
    for (const Case &c : cases) EXPECT_EQ(c.lookup(QString::fromUtf8(c.name)), c.code) << c.name;
}

// weightText drops trailing zeros and the decimal point. moneyText always shows two decimals and
// rounds, so 0.1 + 0.2, slightly above 0.3 in binary floating point, prints 0.30. The digit
// helpers keep only digits, dropping dots, slashes, dashes, spaces, parentheses and tabs.
TEST(FiscalTextTest, ValueForms) {
    using namespace core::fiscal;
    EXPECT_EQ(weightText(25000.0), QStringLiteral("25000"));
    EXPECT_EQ(weightText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(weightText(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(weightText(0.0), QStringLiteral("0"));
    EXPECT_EQ(moneyText(1500), QStringLiteral("1500.00"));
    EXPECT_EQ(moneyText(1500.5), QStringLiteral("1500.50"));
    EXPECT_EQ(moneyText(0.1 + 0.2), QStringLiteral("0.30"));
    EXPECT_EQ(cnpjDigits(QStringLiteral("11.222.333/0001-81")), QStringLiteral("11222333000181"));
    EXPECT_EQ(cepDigits(QStringLiteral("01.001-000 ")), QStringLiteral("01001000"));
    EXPECT_EQ(cpfDigits(QStringLiteral("529.982.247-25")), QStringLiteral("52998224725"));
    EXPECT_EQ(phoneDigits(QStringLiteral("(11)\t9876-5432")), QStringLiteral("1198765432"));
}

// The offset comes from Brazil's rules for that date, not from the QDateTime's own zone. The Tokyo
// case is 02:59:58 UTC like the first, and crossing midnight moves the date back into the previous
// year.
TEST(FiscalTextTest, IssueTimeIsTheInstantInBrazilWithItsOffset) {
    using namespace core::fiscal;
    const struct {
        QDateTime instant;
        const char *text;
    } cases[] = {
        {QDateTime(QDate(2025, 1, 1), QTime(2, 59, 58), QTimeZone::utc()), "2024-12-31T23:59:58-03:00"},
        // The same instant read on a computer in Tokyo.
        {QDateTime(QDate(2025, 1, 1), QTime(11, 59, 58), QTimeZone(9 * 3600)), "2024-12-31T23:59:58-03:00"},
        // Brazil still had summer time in 2018.
        {QDateTime(QDate(2018, 12, 1), QTime(12, 0, 0), QTimeZone::utc()), "2018-12-01T10:00:00-02:00"},
    };
    for (const auto &c : cases) EXPECT_EQ(issueTimeText(c.instant), QString::fromLatin1(c.text)) << c.text;
}

// The embedded text holds \n, \r\n, U+2028, a tab and \x01. Wherever it lands, the text keeps its
// fixed line count, no line starts with the embedded CNPJ field or reads as a bare salvarCTe
// command, and no control character survives.
TEST(FiscalTextTest, NoValueCanBreakALineOfTheText) {
    const QString injected = QStringLiteral("Joao\nCNPJ_112=99999999000199\r\nsalvarCTe\u2028x\tz\x01");
    Records r = sampleRecords();
    r.driver.nome = injected;
    r.driver.endereco.complemento = injected;
    r.company.razaoSocial = injected;
    r.freight.detalhesCarga = injected;
    r.freight.enderecoPartida.cidade = injected;
    const MdfeInsurance insurance{injected, injected, injected, injected};
    for (const QString &text : {cteText(r), mdfeText(r, insurance)}) {
        const QStringList lines = text.split(u'\n');
        // 99 lines for the CT-e and 85 for the MDF-e, told apart by the header's case.
        EXPECT_EQ(lines.size(), text.startsWith(QLatin1String("Formato=TX2")) ? 99 : 85);
        EXPECT_FALSE(text.contains(u'\r'));
        for (const QString &line : lines) {
            EXPECT_FALSE(line.trimmed().startsWith(QLatin1String("CNPJ_112=99"))) << line.toStdString();
            EXPECT_NE(line.trimmed(), QStringLiteral("salvarCTe x z")) << line.toStdString();
            for (const QChar c : line) EXPECT_NE(c.category(), QChar::Other_Control) << line.toStdString();
        }
    }
    // Each break or control character becomes one space rather than vanishing: \n gives one space,
    // \r\n two, and U+2028, the tab and \x01 one each. The value therefore ends in a space before
    // the real line break.
    EXPECT_TRUE(cteText(r).contains(QStringLiteral("xNome_97=Joao CNPJ_112=99999999000199  salvarCTe x z \n")));
}

// All 27 units. Lookups are exact uppercase two-letter matches, so lowercase, unknown, empty and
// three-letter inputs give nullopt.
TEST(FiscalTextTest, StateTableIsTheIbgeTable) {
    const QList<QPair<const char *, const char *>> table = {
        {"RO", "11"}, {"AC", "12"}, {"AM", "13"}, {"RR", "14"}, {"PA", "15"}, {"AP", "16"}, {"TO", "17"},
        {"MA", "21"}, {"PI", "22"}, {"CE", "23"}, {"RN", "24"}, {"PB", "25"}, {"PE", "26"}, {"AL", "27"},
        {"SE", "28"}, {"BA", "29"}, {"MG", "31"}, {"ES", "32"}, {"RJ", "33"}, {"SP", "35"}, {"PR", "41"},
        {"SC", "42"}, {"RS", "43"}, {"MS", "50"}, {"MT", "51"}, {"GO", "52"}, {"DF", "53"},
    };
    for (const auto &[uf, code] : table) EXPECT_EQ(fiscal::ibgeStateCode(QString::fromLatin1(uf)), QString::fromLatin1(code)) << uf;
    for (const char *outside : {"sp", "EX", "", "SPX"}) EXPECT_EQ(fiscal::ibgeStateCode(QString::fromLatin1(outside)), std::nullopt) << outside;
}

// A modulo-11 digit over the first 43 digits, where a result of 10 or 11 becomes 0. With all zeros
// but the last, only that digit counts, with weight 2: 1 gives 2 and 11 − 2 = 9; 5 gives 10 and 11
// − 10 = 1; 6 gives 12 ≡ 1 and 11 − 1 = 10, which becomes 0.
TEST(FiscalTextTest, AccessKeyCheckDigit) {
    struct Case {
        const char *first43;
        int digit;
    };
    // Keys composed by hand: cUF, AAMM, CNPJ, model, series, number, tpEmis, code.
    const Case cases[] = {
        {"3524031122233300018157001000000011100000001", 9},
        {"4124031122233300018158001000000006112345679", 8},
        {"5206043300991100250655012000000780026730161", 5}, // the worked example of the NF-e manual
        {"0000000000000000000000000000000000000000000", 0}, // sum 0 -> 11 -> 0
        {"0000000000000000000000000000000000000000001", 9},
        {"0000000000000000000000000000000000000000005", 1}, // 11 - 10
        {"0000000000000000000000000000000000000000006", 0}, // 11 - 1 = 10 -> 0
    };
    for (const Case &c : cases) EXPECT_EQ(fiscal::accessKeyCheckDigit(QString::fromLatin1(c.first43)), c.digit) << c.first43;
    // A wrong length or a non-digit gives −1 instead of a digit.
    EXPECT_EQ(fiscal::accessKeyCheckDigit(QStringLiteral("123")), -1);
    EXPECT_EQ(fiscal::accessKeyCheckDigit(QStringLiteral("352403112223330001815700100000001110000000A")), -1);
    // A whole key: 44 digits, the last one checking the others.
    const QString key = QStringLiteral("35240311222333000181570010000000111000000019");
    EXPECT_TRUE(fiscal::isValidAccessKey(key));
    // Rejected: a wrong last digit, one digit short, one too many, a space inside, and U+0663, a
    // decimal digit outside ASCII, so only the characters 0 to 9 count as digits.
    for (const QString &wrong : {key.left(43) + u'8', key.left(43), key + u'9', QString(key).replace(4, 1, u' '),
                                 QString(key).replace(10, 1, QChar(0x0663))})
        EXPECT_FALSE(fiscal::isValidAccessKey(wrong)) << wrong.toStdString();
}

// authorisedKey yields the key only for an authorisation with status 100 in its own field; a
// rejection yields nothing even with a well-formed key. hasStatusCode counts 611 only when a
// field, after leading spaces, starts with it and no further digit follows, so "6110", the key and
// the trailing number do not count.
TEST(FiscalReplyTest, KeysOnlyFromAuthorisedRepliesAndStatusCodesOnlyAsWholeFields) {
    using namespace core::fiscal;
    // Every key of November 2026 holds "2611".
    const QString key = QStringLiteral("41261112345678000195580010000000061123456798");
    const struct {
        QString reply;
        std::optional<QString> key;
        bool has611;
    } cases[] = {
        {QStringLiteral("1,%1,Autorizado o uso do MDF-e,100,141261100006110").arg(key), key, false},
        {QStringLiteral("1,%1,Rejeicao: Duplicidade,204").arg(key), std::nullopt, false},
        {QStringLiteral("1,%1,611,Rejeicao: Existe MDF-e nao encerrado").arg(key), std::nullopt, true},
        {QStringLiteral("1,%1, 611 - Rejeicao").arg(key), std::nullopt, true},
        {QStringLiteral("1,%1,611-Rejeicao").arg(key), std::nullopt, true},
        {QStringLiteral("1,%1,6110 outro").arg(key), std::nullopt, false},
        {QStringLiteral("Autorizado"), std::nullopt, false},  // no key field
        {QStringLiteral("EXCEPTION,EspdManCNPJNaoCadastrado,CNPJ não cadastrado"), std::nullopt, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(authorisedKey(c.reply), c.key) << c.reply.toStdString();
        EXPECT_EQ(hasStatusCode(c.reply, QStringLiteral("611")), c.has611) << c.reply.toStdString();
    }
}

// The outcome follows the status code and a well-formed key, not words in the message. 100
// authorises, 204 and 539 are duplicates, and 611 or another rejection code is refused. A missing
// key, an HTML page or an unknown code such as 108 is unreadable.
TEST(FiscalReplyTest, OutcomeReadFromTheStatusField) {
    using namespace core::fiscal;
    using Outcome = SendingReply::Outcome;
    const QString key = QStringLiteral("41261112345678000195580010000000061123456798");
    const struct {
        QString reply;
        Outcome outcome;
    } cases[] = {
        {QStringLiteral("1,%1,Autorizado o uso do CT-e,100,141261100006110").arg(key), Outcome::Authorised},
        // A rejection that mentions the word is no authorisation.
        {QStringLiteral("1,%1,Rejeicao: CT-e referenciado não Autorizado,225").arg(key), Outcome::Refused},
        {QStringLiteral("1,%1,Rejeicao: Autorizado o uso do CT-e em outro ambiente,252").arg(key), Outcome::Refused},
        {QStringLiteral("1,%1,611 - Rejeicao: Existe MDF-e nao encerrado").arg(key), Outcome::Refused},
        {QStringLiteral("1,%1,Rejeicao: Duplicidade de CT-e [dhAut:2026-11-03T10:00:00Z],204").arg(key), Outcome::Duplicate},
        {QStringLiteral("1,%1,Rejeicao: Duplicidade de CT-e, com diferença na Chave de Acesso [chCTe:%1],539").arg(key),
         Outcome::Duplicate},
        {QStringLiteral("1,chave,Autorizado o uso do CT-e,100"), Outcome::Unreadable}, // no well-formed key
        {QStringLiteral("Autorizado o uso do CT-e"), Outcome::Unreadable},
        {QStringLiteral("<html><body><h1>504 Gateway Time-out</h1>Autorizado</body></html>"), Outcome::Unreadable},
        {QStringLiteral("1,%1,Serviço indisponível,108").arg(key), Outcome::Unreadable},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(readSendingReply(c.reply).outcome, c.outcome) << c.reply.toStdString();
        // isAuthorised agrees with the Authorised outcome in every case.
        EXPECT_EQ(isAuthorised(c.reply), c.outcome == Outcome::Authorised) << c.reply.toStdString();
    }
    // A look-up reply made of the key, a comma and AUTORIZADA yields the key; CANCELADA, or the
    // same text wrapped in HTML, yields nothing.
    EXPECT_EQ(authorisedInLookUp(key + QStringLiteral(",AUTORIZADA")), key);
    EXPECT_EQ(authorisedInLookUp(key + QStringLiteral(",CANCELADA")), std::nullopt);
    EXPECT_EQ(authorisedInLookUp(QStringLiteral("<html>") + key + QStringLiteral(",AUTORIZADA</html>")), std::nullopt);
}

// Runs of whitespace, line breaks included, collapse to single spaces. JSON replies show their
// mensagem or error.message, and fixed Portuguese texts cover JSON without a message, broken JSON,
// blank text and HTML pages.
TEST(FiscalReplyTest, ServiceTextIsOneReadableLine) {
    using namespace core::fiscal;
    const struct {
        QString reply, shown;
    } cases[] = {
        {QStringLiteral("EXCEPTION,Erro\r\ninterno\t aqui"), QStringLiteral("EXCEPTION,Erro interno aqui")},
        {QStringLiteral(R"({"mensagem":"Grupo\nnão encontrado","campos":{}})"), QStringLiteral("Grupo não encontrado")},
        {QStringLiteral(R"({"error":{"code":500,"message":"boom"}})"), QStringLiteral("boom")},
        {QStringLiteral(R"({"dados":[1,2]})"), QStringLiteral("resposta sem mensagem")},
        {QStringLiteral(R"({"error": {"code": )"), QStringLiteral("resposta ilegível")},
        {QStringLiteral("  "), QStringLiteral("resposta vazia")},
        // A gateway's page is never shown.
        {QStringLiteral("<html><head><title>504 Gateway Time-out</title></head><body>x</body></html>"),
         QStringLiteral("resposta em formato inesperado")},
    };
    for (const auto &c : cases) EXPECT_EQ(serviceText(c.reply), c.shown) << c.reply.toStdString();
    // 500 characters are cut to 300, the last of which is the ellipsis, so 299 characters of the
    // reply remain.
    const QString cut = serviceText(QString(500, u'x'));
    EXPECT_EQ(cut.size(), 300);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
}

// The 200 random draws check only the form: 7 or 8 digits, none repeated.
TEST(NumGeneratorTest, EightDistinctDigitsAndOneReshuffle) {
    for (int i = 0; i < 200; ++i) {
        const QString text = QString::number(generateNumber());
        EXPECT_TRUE(text.size() == 8 || text.size() == 7) << text.toStdString();
        EXPECT_EQ(QSet<QChar>(text.begin(), text.end()).size(), text.size()) << text.toStdString();
    }
    // Scripted shuffles: a leading 0 gets exactly one more shuffle.
    auto scripted = [](QList<QList<int>> orders) {
        return [orders](int *digits, int count) mutable {
            const QList<int> next = orders.takeFirst();
            for (int i = 0; i < count; ++i) digits[i] = next.at(i);
        };
    };
    // The number is the first eight digits of the order: 9, 8, …, 2 gives 98765432.
    EXPECT_EQ(generateNumber(scripted({{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}})), 98765432);
    // A leading 0 triggers one reshuffle, and the second order, 3 0 1 2 4 5 6 7, gives 30124567.
    EXPECT_EQ(generateNumber(scripted({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 0, 1, 2, 4, 5, 6, 7, 8, 9}})), 30124567);
    // If the reshuffle also starts with 0 there is no third try: 0 9 8 7 6 5 4 3 reads as 9876543,
    // seven digits, which is why the random check accepts seven.
    EXPECT_EQ(generateNumber(scripted({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 9, 8, 7, 6, 5, 4, 3, 2, 1}})), 9876543);
}

} // namespace
