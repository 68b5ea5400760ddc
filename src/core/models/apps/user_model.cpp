/*
 * Converts company users between stored maps and UserModel. CPF and company CNPJ are formatted
 * when read and reduced to digits by getOnlyNumbers when written, so memory holds the formatted
 * form and storage holds the digits. fromDocument reuses fromMap and adds the document id.
 */
#include "core/models/apps/user_model.h"

#include "core/utils/data_tools.h"
#include "core/utils/document_format.h"
#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

UserModel UserModel::fromMap(const ValueMap &m) {
    UserModel u;
    u.nome = text(m, "nome");
    u.email = text(m, "email");
    u.telefone = text(m, "telefone");
    u.cpf = DocumentFormat::formatCpf(text(m, "cpf"));
    u.cnpjEmpresa = DocumentFormat::formatCnpj(text(m, "cnpj_empresa"));
    u.administrador = boolean(m, "administrador");
    u.imagemPerfil = optionalImage(m, "imagem_perfil");
    u.documentoFrente = optionalImage(m, "documento_frente");
    u.documentoVerso = optionalImage(m, "documento_verso");
    return u;
}

UserModel UserModel::fromDocument(const Document &document) {
    return inDocument(document, [&] {
        UserModel u = fromMap(document.fields);
        u.id = document.id;
        return u;
    });
}

UserModel UserModel::create() { return UserModel(); }

ValueMap UserModel::toMap() const {
    // The id stays the document key and is not written.
    return ValueMap{
        {"nome", nome},
        {"email", email},
        {"telefone", telefone},
        {"cpf", DataTools::getOnlyNumbers(cpf)},
        {"cnpj_empresa", DataTools::getOnlyNumbers(cnpjEmpresa)},
        {"administrador", administrador},
        {"imagem_perfil", imageValue(imagemPerfil)},
        {"documento_frente", imageValue(documentoFrente)},
        {"documento_verso", imageValue(documentoVerso)},
    };
}

} // namespace core
