/*
 * Converts chats between stored documents and ChatModel: both parties' ids, names and profile
 * images, the driver's messaging token and the time of the last message. fromDocument takes the id
 * from the document, create stamps the last-message time with now, and toMap writes the same eight
 * keys without the id, passing images through imageValue.
 */
#include "core/models/chats/chat_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

ChatModel ChatModel::fromDocument(const Document &document) {
    return inDocument(document, [&] {
        const ValueMap &m = document.fields;
        ChatModel c;
        c.id = document.id;
        c.idEmpresa = text(m, "id_empresa");
        c.nomeEmpresa = text(m, "nome_empresa");
        c.imagemPerfilEmpresa = optionalImage(m, "imagem_perfil_empresa");
        c.idMotorista = text(m, "id_motorista");
        c.nomeMotorista = text(m, "nome_motorista");
        c.imagemPerfilMotorista = optionalImage(m, "imagem_perfil_motorista");
        c.driverFirebaseMessagingToken = text(m, "driver_firebase_messaging_token");
        c.ultimaMensagemEnviadaEm = dateTime(m, "ultima_mensagem_enviada_em");
        return c;
    });
}

ChatModel ChatModel::create() {
    ChatModel c;
    // Everything else stays empty until both parties are filled in.
    c.ultimaMensagemEnviadaEm = QDateTime::currentDateTime();
    return c;
}

ValueMap ChatModel::toMap() const {
    return ValueMap{
        {"id_empresa", idEmpresa},
        {"nome_empresa", nomeEmpresa},
        {"imagem_perfil_empresa", imageValue(imagemPerfilEmpresa)},
        {"id_motorista", idMotorista},
        {"nome_motorista", nomeMotorista},
        {"imagem_perfil_motorista", imageValue(imagemPerfilMotorista)},
        {"driver_firebase_messaging_token", driverFirebaseMessagingToken},
        {"ultima_mensagem_enviada_em", ultimaMensagemEnviadaEm},
    };
}

} // namespace core
