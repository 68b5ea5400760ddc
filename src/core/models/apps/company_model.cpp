/*
 * Converts a company document to a CompanyModel and back. fromDocument reads every field inside
 * inDocument, so a failing field is reported together with the document. It formats the CNPJ for
 * display and hands the address, the responsible user and the review state to their own readers.
 * toMap strips the CNPJ back to digits. create gives a new company the current time as its opening
 * date and seven fresh review states.
 */
#include "core/models/apps/company_model.h"

#include "core/utils/data_tools.h"
#include "core/utils/document_format.h"
#include "core/utils/field_reader.h"
#include "core/utils/clock.h"

namespace core {

using namespace fields;

CompanyModel CompanyModel::fromDocument(const Document &document) {
    return inDocument(document, [&] {
        const ValueMap &m = document.fields;
        CompanyModel c;
        // The document id is kept only in the model; toMap does not write it.
        c.id = document.id;
        // The CNPJ is held formatted, and toMap removes every non-digit again, e.g.
        // "12.345.678/0001-90" becomes "12345678000190".
        c.cnpj = DocumentFormat::formatCnpj(text(m, "cnpj"));
        c.razaoSocial = text(m, "razao_social");
        c.inscricaoEstadual = text(m, "inscricao_estadual");
        c.dataAbertura = dateTime(m, "data_abertura");
        c.telefoneEmpresa = text(m, "telefone_empresa");
        c.estado = text(m, "estado");
        c.ramoEmpresa = text(m, "ramo_empresa");
        c.endereco = nestedMap(m, "endereco", AddressModel::fromMap);
        c.responsavel = nestedMap(m, "responsavel", UserModel::fromMap);
        c.politicasDePrivacidade = boolean(m, "politicas_de_privacidade");
        c.termosDeUso = boolean(m, "termos_de_uso");
        // The logo is optional, and imageValue writes it back in the same stored form.
        c.logoEmpresa = optionalImage(m, "logo_empresa");
        c.protocolosFretes = textList(m, "protocolos_fretes");
        c.situacaoCadastral = nestedMap(m, "situacao_cadastral", CadastralStatusModel::fromMap);
        return c;
    });
}

CompanyModel CompanyModel::create() {
    CompanyModel c;
    c.dataAbertura = clock::now();
    c.situacaoCadastral = CadastralStatusModel::create();
    return c;
}

ValueMap CompanyModel::toMap() const {
    ValueList protocols;
    // Each protocol is appended separately because the map stores a ValueList of Values, not a
    // string list.
    for (const QString &p : protocolosFretes) protocols.append(p);
    return ValueMap{
        {"cnpj", DataTools::getOnlyNumbers(cnpj)},
        {"razao_social", razaoSocial},
        {"inscricao_estadual", inscricaoEstadual},
        {"data_abertura", dataAbertura},
        {"telefone_empresa", telefoneEmpresa},
        {"estado", estado},
        {"ramo_empresa", ramoEmpresa},
        {"endereco", endereco.toMap()},
        {"responsavel", responsavel.toMap()},
        {"politicas_de_privacidade", politicasDePrivacidade},
        {"termos_de_uso", termosDeUso},
        {"logo_empresa", imageValue(logoEmpresa)},
        {"protocolos_fretes", protocols},
        {"situacao_cadastral", situacaoCadastral.toMap()},
    };
}

} // namespace core
