/*
 * Converts a chat message between a stored document and the field map written back to it.
 * fromDocument reads each field through the shared field readers, and toMap writes the same keys
 * except the id, which comes from the document's own id rather than from its fields.
 */
#include "core/models/chats/message_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

MessageModel MessageModel::fromDocument(const Document &document) {
    // The reading runs as a callback passed to inDocument together with the document, and the
    // callback's message is what gets returned.
    return inDocument(document, [&] {
        const ValueMap &m = document.fields;
        MessageModel msg;
        msg.id = document.id;
        msg.imagem = optionalText(m, "imagem");
        msg.mensagem = text(m, "mensagem");
        msg.empresa = nestedMap(m, "empresa", AuthorModel::fromMap);
        msg.motorista = nestedMap(m, "motorista", AuthorModel::fromMap);
        msg.visualizado = boolean(m, "visualizado");
        msg.enviado = boolean(m, "enviado");
        msg.mensagemEnviadaPelaEmpresa = boolean(m, "mensagem_enviada_pela_empresa");
        msg.enviadoEm = dateTime(m, "enviado_em");
        return msg;
    });
}

ValueMap MessageModel::toMap() const {
    return ValueMap{
        {"empresa", empresa.toMap()},
        {"motorista", motorista.toMap()},
        {"imagem", imagem ? Value(*imagem) : Value::null()},
        {"mensagem", mensagem},
        {"enviado_em", enviadoEm},
        {"visualizado", visualizado},
        {"enviado", enviado},
        {"mensagem_enviada_pela_empresa", mensagemEnviadaPelaEmpresa},
    };
}

} // namespace core
