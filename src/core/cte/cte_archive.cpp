/*
 * Builds the TX2 text of a CT-e. valuesFrom gathers and formats the freight, company, driver and
 * city codes into Values. The constructor then writes a fixed, ordered list of lines, each a key
 * followed by its value passed through fiscal::tx2Value and a given number of trailing spaces, and
 * joins them with newlines into tx2. cfopOptions gives the CFOP codes with their labels for a
 * chooser.
 */
#include "core/cte/cte_archive.h"

#include "core/cte/fiscal_text.h"
#include "core/models/apps/company_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"

#include <QStringList>

namespace core {

namespace {

// One output line: a key ending in "=" or a bare command word, its value, and how many spaces
// follow it.
struct Line {
    const char *text;
    QString value;
    int blanksAfter = 0;
};

} // namespace

CteArchive::CteArchive(const Values &v) {
    // The list order is the output order. Command lines such as "incluirCTe" carry an empty value,
    // and the company's data is written twice, in two blocks, with the same values.
    const QList<Line> lines = {
        {"Formato=", QStringLiteral("TX2")},
        {"idLote=", QStringLiteral("0000")},
        {"versao=", QStringLiteral("4.00")},
        {"incluirCTe", {}},
        {"versao_2=", QStringLiteral("4.00")},
        {"cUF_5=", v.cUF},
        {"cCT_6=", QStringLiteral("00000001"), 1},
        {"CFOP_7=", v.cfop},
        {"natOp_8=", QStringLiteral("TRANSP")},
        {"mod_10=", QStringLiteral("57"), 1},
        {"serie_11=", QStringLiteral("1"), 1},
        {"nCT_12=", v.nCT, 1},
        {"dhEmi_13=", v.dhEmi, 1},
        {"tpImp_14=", QStringLiteral("1"), 1},
        {"tpEmis_15=", v.tpEmis, 1},
        {"tpAmb_17=", QStringLiteral("1"), 1},
        {"tpCTe_18=", QStringLiteral("0"), 1},
        {"procEmi_19=", QStringLiteral("0"), 1},
        {"verProc_20=", QStringLiteral("3.01.0.0771"), 1},
        {"cMunEnv_672=", v.driverCityCode},
        {"xMunEnv_673=", v.driverCity, 1},
        {"UFEnv_674=", v.driverUf, 1},
        {"modal_25=", QStringLiteral("01"), 1},
        {"tpServ_26=", QStringLiteral("0"), 1},
        {"cMunIni_27=", v.pickupCityCode},
        {"xMunIni_28=", v.pickupCity, 1},
        {"UFIni_29=", v.pickupUf},
        {"cMunFim_30=", v.deliveryCityCode},
        {"xMunFim_31=", v.deliveryCity},
        {"UFFim_32=", v.deliveryUf, 1},
        {"retira_33=", QStringLiteral("1"), 1},
        {"toma_36=", QStringLiteral("0")},
        {"indIEToma_1406=", QStringLiteral("1"), 1},
        {"CNPJ_95=", v.driverCnpj, 1},
        {"IE_96=", v.driverIe},
        {"xNome_97=", v.driverName},
        {"xFant_98=", v.driverName},
        {"CRT_1573=", QStringLiteral("1")},
        {"xLgr_100=", v.driverStreet},
        {"nro_101=", v.driverNumber, 1},
        {"xCpl_102=", v.driverComplement, 1},
        {"xBairro_103=", v.driverDistrict},
        {"cMun_104=", v.driverCityCode},
        {"xMun_105=", v.driverCity},
        {"CEP_106=", v.driverCep},
        {"UF_107=", v.driverUf},
        {"fone_110=", v.driverPhone, 1},
        {"CNPJ_112=", v.companyCnpj, 1},
        {"IE_114=", v.companyIe},
        {"xNome_115=", v.companyName},
        {"xFant_116=", v.companyName},
        {"fone_117=", v.companyPhone, 1},
        {"xLgr_119=", v.companyStreet},
        {"nro_120=", v.companyNumber},
        {"xBairro_122=", v.companyDistrict},
        {"cMun_123=", v.companyCityCode},
        {"xMun_124=", v.companyCity},
        {"CEP_125=", v.companyCep},
        {"UF_126=", v.companyUf},
        {"cPais_127=", QStringLiteral("1058")},
        {"xPais_128=", QStringLiteral("BRASIL")},
        {"email_604=", v.companyEmail},
        {"CNPJ_199=", v.companyCnpj, 1},
        {"IE_201=", v.companyIe},
        {"xNome_202=", v.companyName},
        {"fone_203=", v.companyPhone},
        {"xLgr_206=", v.companyStreet},
        {"nro_207=", v.companyNumber},
        {"xBairro_209=", v.companyDistrict},
        {"cMun_210=", v.companyCityCode},
        {"xMun_211=", v.companyCity},
        {"CEP_212=", v.companyCep},
        {"UF_213=", v.companyUf},
        {"cPais_214=", QStringLiteral("1058"), 1},
        {"xPais_215=", QStringLiteral("BRASIL")},
        {"email_608=", v.companyEmail, 2},
        {"vTPrest_228=", v.price, 1},
        {"vRec_229=", v.price, 1},
        {"INCLUIRCOMP", {}, 1},
        {"xNome_231=", QStringLiteral("FRETE")},
        {"vComp_232=", v.price},
        {"SALVARCOMP", {}},
        {"CST_1409=", QStringLiteral("90"), 1},
        {"indSN_635=", QStringLiteral("1"), 1},
        {"versaoModal_636=", QStringLiteral("4.00")},
        {"vCarga_671=", v.price},
        {"proPred_271=", v.cargoDetails},
        {"salvarCTe", {}},
        {"incluirinfQ", {}},
        {"cUnid_274=", QStringLiteral("02"), 1},
        {"tpMed_275=", QStringLiteral("PESO")},
        {"qCarga_276=", v.weight},
        {"salvarinfQ", {}},
        {"incluirinfNFe", {}},
        {"chave_156=", v.nfeKey},
        {"salvarinfNFe", {}, 1},
        {"IncluirRodo", {}, 1},
        {"RNTRC_305=", QStringLiteral("00000000"), 1},
        {"SalvarRodo", {}},
    };
    QStringList out;
    out.reserve(lines.size());
    // Example: {"email_608=", email, 2} yields "email_608=" plus the converted email plus two
    // spaces.
    for (const Line &line : lines)
        out.append(QString::fromLatin1(line.text) + fiscal::tx2Value(line.value) + QString(line.blanksAfter, u' '));
    // No newline follows the last line.
    tx2 = out.join(u'\n');
}

// Copies the models' fields into Values, formatting through the fiscal helpers: numbers via
// QString::number (a house number 0 gives "0"), and the postal codes, phones and CNPJs through
// cepDigits, phoneDigits and cnpjDigits.
CteArchive::Values CteArchive::valuesFrom(const FreightModel &freight, const CompanyModel &company, const DriverModel &driver,
                                          const CityCodes &cityCodes, const QString &chosenCfop, int nCT,
                                          const QString &nfeKey, const QDateTime &issuedAt) {
    using namespace fiscal;
    const AddressModel &d = driver.endereco;
    const AddressModel &c = company.endereco;
    const AddressModel &pickup = freight.enderecoPartida;
    const AddressModel &delivery = freight.enderecoDestino;
    Values v;
    // The state code and tpEmis come from the driver's state, not the company's.
    v.cUF = stateCodeText(d.uf);
    // The CFOP depends on the chosen one and on the pickup and delivery states.
    v.cfop = cfopFor(chosenCfop, pickup.uf, delivery.uf);
    v.nCT = QString::number(nCT);
    v.dhEmi = issueTimeText(issuedAt);
    v.tpEmis = tpEmisFor(d.uf);
    v.driverCityCode = cityCodes.driver;
    v.driverCity = d.cidade;
    v.driverUf = d.uf;
    v.driverStreet = d.logradouro;
    v.driverNumber = QString::number(d.numero);
    v.driverComplement = d.complemento;
    v.driverDistrict = d.bairro;
    v.driverCep = cepDigits(d.cep);
    v.driverPhone = phoneDigits(driver.telefone);
    v.driverCnpj = cnpjDigits(driver.cnpj);
    v.driverIe = driver.inscricaoEstadual;
    v.driverName = driver.nome;
    v.pickupCityCode = cityCodes.pickup;
    v.pickupCity = pickup.cidade;
    v.pickupUf = pickup.uf;
    v.deliveryCityCode = cityCodes.delivery;
    v.deliveryCity = delivery.cidade;
    v.deliveryUf = delivery.uf;
    v.companyCnpj = cnpjDigits(company.cnpj);
    v.companyIe = company.inscricaoEstadual;
    v.companyName = company.razaoSocial;
    v.companyPhone = phoneDigits(company.telefoneEmpresa);
    v.companyStreet = c.logradouro;
    v.companyNumber = QString::number(c.numero);
    v.companyDistrict = c.bairro;
    v.companyCityCode = cityCodes.company;
    v.companyCity = c.cidade;
    v.companyCep = cepDigits(c.cep);
    v.companyUf = c.uf;
    // The email is the company's responsible person's.
    v.companyEmail = company.responsavel.email;
    v.price = moneyText(freight.precoFrete);
    v.cargoDetails = freight.detalhesCarga;
    // The weight line is taken from the freight's tara.
    v.weight = weightText(freight.tara);
    v.nfeKey = nfeKey;
    return v;
}

const QList<QPair<QString, QString>> &CteArchive::cfopOptions() {
    // Built once as a function-local static and returned by reference; in each pair, the first
    // item is the code and the second is a label that starts with it.
    static const QList<QPair<QString, QString>> options = {
        {"5000", "5000-Saídas ou prestações de serviços para o estado"},
        {"5350", "5350-Prestações de serviços de transporte"},
        {"5351", "5351-Prestação de serviço de transporte para execução de serviço da mesma natureza"},
        {"5352", "5352-Prestação de serviço de transporte a estabelecimento industrial"},
        {"5353", "5353-Prestação de serviço de transporte a estabelecimento comercial"},
        {"5354", "5354-Prestação de serviço de transporte a estabelecimento de prestador de serviço de comunicação"},
        {"5355", "5355-Prestação de serviço de transporte a estabelecimento de geradora ou de distribuidora de energia elétrica"},
        {"5356", "5356-Prestação de serviço de transporte a estabelecimento de produtor rural"},
        {"5357", "5357-Prestação de serviço de transporte a não contribuinte"},
        {"5359", "5359-Prestação de serviço de transporte a contribuinte ou a não-contribuinte, quando a mercadoria transportada esteja dispensada de emissão de Nota Fiscal"},
        {"5360", "5360-Prestação de serviço de transporte a contribuinte-substituto em relação ao serviço de transporte (ACR) (Ajuste SINIEF 06/2007- Decreto nº 30.861/2007) a partir de 01.01.2008"},
    };
    return options;
}

} // namespace core
