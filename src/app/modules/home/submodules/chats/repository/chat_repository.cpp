#include "app/modules/home/submodules/chats/repository/chat_repository.h"

#include "core/models/apps/freight_model.h"
#include "core/services/push_notifications.h"

#include <QSet>
#include <algorithm>

using namespace core;
using platform::firestore::Document;
using platform::firestore::ValueMap;

namespace {

const QString kMessages = QStringLiteral("mensagens");
const QString kNewMessageTitle = QStringLiteral("Nova mensagem de ");

} // namespace

ChatRepository::ChatRepository(FiredartRefs refs) : _refs(std::move(refs)) {}

platform::Stream<QList<ChatModel>> ChatRepository::streamChats(const QString &companyId) const {
    if (companyId.isEmpty()) return platform::Stream<QList<ChatModel>>::just({});
    // Only the company's own chats: the whole collection would bring every
    // company's chats, names and drivers' push tokens to this machine.
    return _refs.chatsRef.whereEqualTo(QStringLiteral("id_empresa"), companyId)
        .stream()
        .map([](const QList<Document> &docs) {
            QList<ChatModel> chats;
            for (const Document &d : docs) chats.append(ChatModel::fromDocument(d));
            return chats;
        });
}

QCoro::Task<ChatModel> ChatRepository::getChatFromDriverId(QString driverId, QString companyId) {
    if (driverId.isEmpty() || companyId.isEmpty()) co_return ChatModel::create();
    const auto query = _refs.chatsRef.whereEqualTo(QStringLiteral("id_motorista"), driverId)
                           .whereEqualTo(QStringLiteral("id_empresa"), companyId);
    const QList<Document> docs = co_await query.get();
    if (docs.isEmpty()) co_return ChatModel::create();
    co_return ChatModel::fromDocument(docs.first());
}

QCoro::Task<QString> ChatRepository::createAChat(ChatModel chat) {
    const auto chats = _refs.chatsRef;
    const Document added = co_await chats.add(chat.toMap());
    co_return added.id;
}

platform::Stream<QList<MessageModel>> ChatRepository::streamMessages(const QString &chatId) const {
    return _refs.chatsRef.document(chatId).collection(kMessages).stream().map([](const QList<Document> &docs) {
        QList<MessageModel> messages;
        for (auto it = docs.crbegin(); it != docs.crend(); ++it) messages.append(MessageModel::fromDocument(*it));
        return messages;
    });
}

QCoro::Task<QList<MessageModel>> ChatRepository::getMessages(QString chatId) {
    const auto collection = _refs.chatsRef.document(chatId).collection(kMessages);
    const QList<Document> docs = co_await collection.get();
    QList<MessageModel> messages;
    for (const Document &d : docs) messages.append(MessageModel::fromDocument(d));
    co_return messages;
}

QCoro::Task<void> ChatRepository::sendAMessage(QString chatId, MessageModel message) {
    const auto chat = _refs.chatsRef.document(chatId);
    const Clock clock = _clock;
    const Document added = co_await chat.collection(kMessages).add(message.toMap());
    const QDateTime sentAt = clock ? clock() : QDateTime::currentDateTime();
    const ValueMap lastMessage{{QStringLiteral("ultima_mensagem_enviada_em"), sentAt}};
    co_await chat.update(lastMessage);
    // The add answers with the stored document, so no second read is needed.
    const MessageModel stored = MessageModel::fromDocument(added);
    const PushNotifications push;
    PushNotifications::sendInBackground(push.sendNotification(
        stored.mensagem, stored.motorista.firebaseMessagingToken, kNewMessageTitle + stored.empresa.nome));
}

QCoro::Task<int> ChatRepository::getUnvisualizedMessages(QString chatId) {
    const auto query = _refs.chatsRef.document(chatId)
                           .collection(kMessages)
                           .whereEqualTo(QStringLiteral("visualizado"), false)
                           .whereEqualTo(QStringLiteral("mensagem_enviada_pela_empresa"), true);
    const QList<Document> docs = co_await query.get();
    co_return int(docs.size());
}

platform::Stream<int> ChatRepository::streamUnvisualizedMessages(const QString &chatId) const {
    // Only the driver's unseen messages travel, not the whole thread.
    return _refs.chatsRef.document(chatId)
        .collection(kMessages)
        .whereEqualTo(QStringLiteral("visualizado"), false)
        .whereEqualTo(QStringLiteral("mensagem_enviada_pela_empresa"), false)
        .stream()
        .map([](const QList<Document> &docs) { return int(docs.size()); });
}

QCoro::Task<void> ChatRepository::visualizeAMessage(QString chatId, QString messageId) {
    const auto ref = _refs.chatsRef.document(chatId).collection(kMessages).document(messageId);
    const ValueMap seen{{QStringLiteral("visualizado"), true}};
    co_await ref.update(seen);
}

QCoro::Task<QList<DriverModel>> ChatRepository::getLinkedDrivers(QString companyId) {
    const FiredartRefs refs = _refs;
    const QList<Document> chats = co_await refs.chatsRef.whereEqualTo(QStringLiteral("id_empresa"), companyId).get();
    const QList<Document> freights = co_await refs.freightsRef.whereEqualTo(QStringLiteral("id_empresa"), companyId).get();
    const QList<Document> driverDocs = co_await refs.driversRef.get();

    QList<DriverModel> drivers;
    for (const Document &d : driverDocs) drivers.append(DriverModel::fromDocument(d));
    QList<DriverModel> result;
    QSet<QString> taken;
    for (const Document &f : freights) {
        const QString responsible = FreightModel::fromDocument(f).idMotoristaResponsavel;
        if (responsible.isEmpty() || taken.contains(responsible)) continue;
        for (const DriverModel &driver : drivers) {
            if (driver.id != responsible) continue;
            taken.insert(driver.id);
            result.append(driver);
            break;
        }
    }
    QSet<QString> withChat;
    for (const Document &c : chats) withChat.insert(ChatModel::fromDocument(c).idMotorista);
    result.erase(std::remove_if(result.begin(), result.end(),
                                [&](const DriverModel &d) { return withChat.contains(d.id); }),
                 result.end());
    co_return result;
}
