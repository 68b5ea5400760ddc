/*
 * Declares a chat between a company and a driver, with both parties' identities and images, the
 * driver's messaging token and the last-message time.
 */
#pragma once

#include "platform/firestore/document.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace core {

// A chat between a company and a driver ("chats").
class ChatModel {
public:
    QString id;
    QString idEmpresa;
    QString nomeEmpresa;
    QByteArray imagemPerfilEmpresa;
    QString idMotorista;
    QString nomeMotorista;
    QByteArray imagemPerfilMotorista;
    // Only the driver's token is kept; there is no member for a company token.
    QString driverFirebaseMessagingToken;
    QDateTime ultimaMensagemEnviadaEm;

    static ChatModel fromDocument(const platform::firestore::Document &document);
    static ChatModel create();
    platform::firestore::ValueMap toMap() const;

    bool operator==(const ChatModel &) const = default;
};

} // namespace core
