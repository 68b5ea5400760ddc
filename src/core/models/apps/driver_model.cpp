/*
 * Reads driver documents into DriverModel and has no writer. Every key goes through a field
 * reader, so a malformed value is rejected even in keys whose result is dropped, and only keys
 * with a matching member are kept. CPF and CNPJ are formatted on the way in, and the nested
 * address, vehicle, status and recipient maps go to their own readers.
 */
#include "core/models/apps/driver_model.h"

#include "core/utils/document_format.h"
#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

DriverModel DriverModel::fromDocument(const Document &document) {
    return inDocument(document, [&] {
        const ValueMap &m = document.fields;
        DriverModel d;
        d.id = document.id;
        d.cpf = DocumentFormat::formatCpf(text(m, "cpf"));
        d.email = text(m, "email");
        d.nome = text(m, "nome");
        // Keys below without a field are checked like the others but not kept.
        dateTime(m, "data_nascimento");
        text(m, "cnh");
        d.cnpj = DocumentFormat::formatCnpj(text(m, "cnpj"));
        d.inscricaoEstadual = text(m, "inscricao_estadual");
        text(m, "inscricao_municipal");
        d.telefone = text(m, "telefone");
        d.endereco = nestedMap(m, "endereco", AddressModel::fromMap);
        d.veiculo = nestedMap(m, "veiculo", VehicleModel::fromApi);
        d.veiculoPossuiSeguro = boolean(m, "veiculo_possui_seguro");
        text(m, "rntrc");
        for (const char *key : {"imagem_cnh", "imagem_renavam", "imagem_rntrc", "imagem_seguro"}) optionalImage(m, key);
        d.imagemPerfil = optionalImage(m, "imagem_perfil");
        boolean(m, "termos_de_uso");
        d.fretesEmAnalise = textListOr(m, "fretes_em_analise");
        d.firebaseMessagingToken = text(m, "firebase_messaging_token");
        d.status = nestedMap(m, "status", CadastralStatusModel::fromMap);
        d.dadosRecebedor = nestedMap(m, "dados_recebedor", RecipientModel::fromApi);
        // The current freight is never in this document, so each read starts from a fresh blank
        // freight.
        d.currentFreight = FreightModel::create();
        return d;
    });
}

DriverModel DriverModel::create() {
    DriverModel d;
    // Nested models get their own blank values, and the rest keep the member defaults.
    d.veiculo = VehicleModel::create();
    d.currentFreight = FreightModel::create();
    d.status = CadastralStatusModel::create();
    return d;
}

} // namespace core
