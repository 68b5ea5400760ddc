#pragma once

#include "core/models/chats/author_model.h"
#include "platform/firestore/document.h"

#include <QDateTime>
#include <optional>

namespace core {

// A message of a chat ("chats" / id / "mensagens"). Built whole by the send
// operations; there is no empty value.
class MessageModel {
public:
    std::optional<QString> imagem; // Base64 text; null when the message has no picture
    QString id;
    QString mensagem;
    AuthorModel empresa;
    AuthorModel motorista;
    bool visualizado = false;
    bool enviado = false;
    QDateTime enviadoEm;
    bool mensagemEnviadaPelaEmpresa = false;

    static MessageModel fromDocument(const platform::firestore::Document &document);
    platform::firestore::ValueMap toMap() const;

    bool operator==(const MessageModel &) const = default;
};

} // namespace core
