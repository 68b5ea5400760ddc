/*
 * Builds the TX2 text of an MDF-e from the freight, company and driver records, in two steps that
 * share only Values. valuesFrom flattens the records, the caller's city codes, the two numbers,
 * the CT-e key, the insurance and the issue time into Values: it reduces documents to digits,
 * formats money, weight and time through the fiscal helpers, and maps the cargo, vehicle and body
 * names through the three tables. The constructor then writes those Values in a fixed order of
 * blocks into tx2. A caller may therefore build or adjust Values by hand before constructing.
 */
#include "core/mdfe/mdfe_archive.h"

#include "core/cte/fiscal_text.h"
#include "core/models/apps/company_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"

#include <QHash>
#include <QStringList>

namespace core {

// Each field becomes one line: four spaces, the field name with its "=", then the value passed
// through fiscal::tx2Value. Block markers carry no value. Each block opens with an incluir line
// and closes with a salvar line, and most blocks are separated by an empty line.
MDFeArchive::MDFeArchive(const Values &v) {
    const QString indent = QStringLiteral("    ");
    QStringList out;
    auto line = [&](const char *text, const QString &value = {}) {
        out.append(indent + QString::fromLatin1(text) + fiscal::tx2Value(value));
    };
    auto blank = [&] { out.append(QString()); };

    // The format header is the only non-empty line written without the indent.
    out.append(QStringLiteral("Formato=tx2"));
    line("incluirenviMDFe");
    line("idLote=", QStringLiteral("1"));
    line("Versao_2=", QStringLiteral("3.00"));
    // Apart from the state code, the two numbers, the issue time and the trip's two states, the
    // header fields are fixed constants.
    line("cUF_5=", v.cUF);
    line("tpAmb_6=", QStringLiteral("1"));
    line("tpEmit_7=", QStringLiteral("1"));
    line("mod_8=", QStringLiteral("58"));
    line("serie_9=", QStringLiteral("1"));
    line("nMDF_10=", v.nMDF);
    line("CMDF_11=", v.cMDF);
    line("cDV_12=", QStringLiteral("1"));
    line("modal_13=", QStringLiteral("1"));
    line("dhEmi_14=", v.dhEmi);
    line("tpEmis_15=", QStringLiteral("1"));
    line("procEmi_16=", QStringLiteral("0"));
    line("verProc_17=", QStringLiteral("5.0"));
    line("UFIni_18=", v.pickupUf);
    line("UFFim_19=", v.deliveryUf);
    // The driver fills the emitter fields, and the driver's name is written both as the name and
    // as the trade name.
    line("CNPJ_26=", v.driverCnpj);
    line("IE_27=", v.driverIe);
    line("xNome_28=", v.driverName);
    line("xFant_29=", v.driverName);
    line("xLgr_31=", v.driverStreet);
    line("nro_32=", v.driverNumber);
    line("xCpl_33=", v.driverComplement);
    line("xBairro_34=", v.driverDistrict);
    line("cMun_35=", v.driverCityCode);
    line("xMun_36=", v.driverCity);
    line("CEP_37=", v.driverCep);
    line("UF_38=", v.driverUf);
    line("fone_39=", v.driverPhone);
    line("email_40=", v.driverEmail);
    line("versaoModal_42=", QStringLiteral("3.00"));
    // These counts match the single infCTe block written below, which holds the one CT-e key.
    line("qCTe_69=", QStringLiteral("1"));
    line("qNFe_71=", QStringLiteral("0"));
    line("vCarga_73=", v.price);
    line("cUnid_74=", QStringLiteral("01"));
    line("qCarga_75=", v.weight);
    line("CEP_204=", v.pickupCep);
    line("tpCarga_200=", v.cargoTypeCode);
    line("xProd_201=", QStringLiteral("FRETE"));
    line("CEP_207=", v.deliveryCep);
    line("salvarenviMDFe");
    blank();
    line("incluirinfMunDescarga");
    line("cMunDescarga_46=", v.deliveryCityCode);
    line("xMunDescarga_47=", v.deliveryCity);
    line("salvarinfMunDescarga");
    blank();
    line("incluirinfCTe");
    line("chCTe_49=", v.cteKey);
    line("salvarinfCTe");
    blank();
    line("incluirinfMunCarrega");
    line("cMunCarrega_21=", v.pickupCityCode);
    line("xMunCarrega_22=", v.pickupCity);
    line("salvarinfMunCarrega");
    // A line holding only the indent, rather than an empty one, separates the loading-city block
    // from the insurance block.
    out.append(indent);
    // The insurance block carries the driver's CNPJ and then the dialog's insurer data as typed,
    // wrapped in an inner block whose markers are upper-case.
    line("incluirseg");
    line("respSeg_153=", QStringLiteral("1"));
    line("CNPJ_154=", v.driverCnpj);
    line("INCLUIRNAVER");
    line("xSeg_156=", v.insurance.insurerName);
    line("CNPJ_157=", v.insurance.insurerCnpj);
    line("nApol_158=", v.insurance.policyNumber);
    line("nAver_159=", v.insurance.endorsement);
    line("SALVARNAVER");
    line("salvarseg");
    blank();
    line("incluirrodo");
    line("placa_rodo_6=", v.plate);
    line("tara_rodo_7=", v.vehicleWeight);
    line("tpRod_rodo_34=", v.vehicleTypeCode);
    line("tpCar_rodo_35=", v.bodyTypeCode);
    line("salvarrodo");
    blank();
    line("incluircondutor");
    line("xNome_rodo_13=", v.driverName);
    line("CPF_rodo_14=", v.driverCpf);
    line("salvarcondutor");
    blank();
    line("incluirinfContratante");
    line("CNPJ_rodo_173=", v.companyCnpj);
    line("salvarinfContratante");
    // Lines are joined with '\n' and no trailing newline, so the text ends with the
    // salvarinfContratante line.
    tx2 = out.join(u'\n');
}

// Lookup is by exact, case-sensitive name, accents included. "Carga Geral" and "Carga Granel
// Pressurizada" both give "05", so a code cannot be turned back into a single name.
std::optional<QString> MDFeArchive::cargoTypeCode(const QString &tipoCarga) {
    // The table is a function-local static, built once on the first call.
    static const QHash<QString, QString> table = {
        {"Granel Sólido", "01"},
        {"Granel Líquido", "02"},
        {"Frigorificada ou Aquecida", "03"},
        {"Conteinerizada", "04"},
        {"Carga Geral", "05"},
        {"Neogranel", "06"},
        {"Perigosa (granel sólido)", "07"},
        {"Perigosa (granel líquido)", "08"},
        {"Perigosa (carga frigorificada ou aquecida)", "09"},
        {"Perigosa (conteinerizada)", "10"},
        {"Perigosa (carga geral)", "11"},
        {"Carga Granel Pressurizada", "05"},
    };
    const auto it = table.find(tipoCarga);
    if (it == table.end()) return std::nullopt;
    return *it;
}

// Several names share a code: all four trailer combinations give "03", and "VAN" and "Carro de
// passeio" both give "04". Only the name-to-code direction is defined.
std::optional<QString> MDFeArchive::vehicleTypeCode(const QString &categoria) {
    static const QHash<QString, QString> table = {
        {"Truck", "01"}, {"Toco", "02"}, {"Cavalo Mecânico", "03"}, {"VAN", "04"},
        {"Utilitário", "05"}, {"Outros", "06"}, {"Carro de passeio", "04"},
        // The categories the drivers' application offers: every combination
        // with a trailer is drawn by a tractor unit.
        {"Carreta", "03"}, {"Carreta LS", "03"}, {"Bitrem", "03"}, {"Rodotrem", "03"},
    };
    const auto it = table.find(categoria);
    if (it == table.end()) return std::nullopt;
    return *it;
}

// Both the table's spellings and the platform's are keys, so "Granelera" and "Graneleira" both
// give "03". Any other spelling, including a change of case, returns nullopt.
std::optional<QString> MDFeArchive::bodyTypeCode(const QString &carroceria) {
    static const QHash<QString, QString> table = {
        {"Não aplicável", "00"}, {"Aberta", "01"}, {"Fechada/Baú", "02"},
        {"Granelera", "03"}, {"Porta Container", "04"}, {"Sider", "05"},
        // The bodies of the platform (new-freight form, drivers' application):
        // dump, flatbed and low-bed bodies are open; a special-cargo rig has
        // no body of the table.
        {"Baú", "02"}, {"Graneleira", "03"}, {"Bug (Container)", "04"}, {"Caçamba", "01"},
        {"Prancha", "01"}, {"Largatixa", "01"}, {"Cargas especiais", "00"},
    };
    const auto it = table.find(carroceria);
    if (it == table.end()) return std::nullopt;
    return *it;
}

// Text fields are copied as stored. CNPJs, the CPF, the CEPs and the phone are reduced to digits,
// the price and both weights are formatted, and the issue time is written as text.
MDFeArchive::Values MDFeArchive::valuesFrom(const FreightModel &freight, const CompanyModel &company, const DriverModel &driver,
                                            const CityCodes &cityCodes, int nMDF, int cMDF, const QString &cteKey,
                                            const MdfeInsurance &insurance, const QDateTime &issuedAt) {
    using namespace fiscal;
    // The emitter's address, and through its uf the cUF state code, come from the driver's
    // registered address, not from the pickup address.
    const AddressModel &d = driver.endereco;
    Values v;
    v.cUF = stateCodeText(d.uf);
    v.nMDF = QString::number(nMDF);
    v.cMDF = QString::number(cMDF);
    v.dhEmi = issueTimeText(issuedAt);
    v.pickupUf = freight.enderecoPartida.uf;
    v.deliveryUf = freight.enderecoDestino.uf;
    v.driverCnpj = cnpjDigits(driver.cnpj);
    v.driverIe = driver.inscricaoEstadual;
    v.driverName = driver.nome;
    v.driverStreet = d.logradouro;
    // numero is an int, so an address whose numero is 0 is written as "0" rather than left empty.
    v.driverNumber = QString::number(d.numero);
    v.driverComplement = d.complemento;
    v.driverDistrict = d.bairro;
    // The three city codes come from the caller, not from the addresses' ibge field.
    v.driverCityCode = cityCodes.driver;
    v.driverCity = d.cidade;
    v.driverCep = cepDigits(d.cep);
    v.driverUf = d.uf;
    v.driverPhone = phoneDigits(driver.telefone);
    v.driverEmail = driver.email;
    v.driverCpf = cpfDigits(driver.cpf);
    v.price = moneyText(freight.precoFrete);
    // The cargo weight is the freight's tara, formatted by the same weightText as the vehicle's
    // tara below.
    v.weight = weightText(freight.tara);
    v.pickupCep = cepDigits(freight.enderecoPartida.cep);
    v.deliveryCep = cepDigits(freight.enderecoDestino.cep);
    // A name outside a table is written empty: the service refuses the
    // manifest rather than receiving another type's code.
    v.cargoTypeCode = cargoTypeCode(freight.tipoCarga).value_or(QString());
    v.deliveryCityCode = cityCodes.delivery;
    v.deliveryCity = freight.enderecoDestino.cidade;
    v.cteKey = cteKey;
    v.pickupCityCode = cityCodes.pickup;
    v.pickupCity = freight.enderecoPartida.cidade;
    v.insurance = insurance;
    v.plate = driver.veiculo.placa;
    v.vehicleWeight = weightText(driver.veiculo.tara);
    // An unknown vehicle category or body likewise leaves its code empty instead of failing.
    v.vehicleTypeCode = vehicleTypeCode(driver.veiculo.categoria).value_or(QString());
    v.bodyTypeCode = bodyTypeCode(driver.veiculo.carroceria).value_or(QString());
    v.companyCnpj = cnpjDigits(company.cnpj);
    return v;
}

} // namespace core
