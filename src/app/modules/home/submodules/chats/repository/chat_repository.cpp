#include "app/modules/home/submodules/chats/repository/chat_repository.h"

#include "core/services/push_notifications.h"
#include "core/utils/field_reader.h"
#include "platform/errors.h"
#include "platform/http/redaction.h"

#include <QDebug>
#include <QSet>
#include <algorithm>
#include <optional>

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
        .map([](const QList<Document> &docs) { return fields::readEach<ChatModel>(docs); });
}

QCoro::Task<QList<ChatModel>> ChatRepository::getLatestChats(QString companyId, int count) {
    if (companyId.isEmpty() || count <= 0) co_return QList<ChatModel>{};
    const auto query = _refs.chatsRef.whereEqualTo(QStringLiteral("id_empresa"), companyId)
                           .orderBy(QStringLiteral("ultima_mensagem_enviada_em"), true)
                           .limit(count);
    const QList<Document> docs = co_await query.get();
    co_return fields::readEach<ChatModel>(docs);
}

QCoro::Task<ChatModel> ChatRepository::getChatFromDriverId(QString driverId, QString companyId) {
    if (driverId.isEmpty() || companyId.isEmpty()) co_return ChatModel::create();
    const auto query = _refs.chatsRef.whereEqualTo(QStringLiteral("id_motorista"), driverId)
                           .whereEqualTo(QStringLiteral("id_empresa"), companyId);
    const QList<Document> docs = co_await query.get();
    if (docs.isEmpty()) co_return ChatModel::create();
    co_return ChatModel::fromDocument(docs.first());
}

QString ChatRepository::chatIdFor(const QString &companyId, const QString &driverId) {
    return companyId + QLatin1Char('_') + driverId;
}

QCoro::Task<QString> ChatRepository::createAChat(ChatModel chat) {
    // One id per company and driver: two screens (or two computers) that
    // both found no chat create the same document, and the second meets the
    // first instead of splitting the conversation.
    const QString id = chatIdFor(chat.idEmpresa, chat.idMotorista);
    const auto ref = _refs.chatsRef.document(id);
    try {
        co_await ref.create(chat.toMap());
    } catch (const platform::PlatformError &e) {
        if (e.kind() != platform::ErrorKind::AlreadyExists) throw;
    }
    co_return id;
}

platform::Stream<QList<MessageModel>> ChatRepository::streamMessages(const QString &chatId) const {
    return _refs.chatsRef.document(chatId).collection(kMessages).stream().map([](const QList<Document> &docs) {
        QList<MessageModel> messages = fields::readEach<MessageModel>(docs);
        std::reverse(messages.begin(), messages.end());
        return messages;
    });
}

QCoro::Task<QList<MessageModel>> ChatRepository::getMessages(QString chatId) {
    const auto collection = _refs.chatsRef.document(chatId).collection(kMessages);
    const QList<Document> docs = co_await collection.get();
    co_return fields::readEach<MessageModel>(docs);
}

namespace {

// Moves the chat's last-message time and pushes to the driver, after the
// message is stored. Each step gets one more try and is then only logged:
// the message is sent already, and a second add would store it twice.
QCoro::Task<void> finishSend(platform::firestore::DocumentReference chat, ValueMap lastMessage, MessageModel stored,
                             bool chatUpdated) {
    if (!chatUpdated) {
        try {
            co_await chat.update(lastMessage);
        } catch (const std::exception &e) {
            qDebug().noquote() << "chat: last-message time not written:" << platform::redactText(QString::fromUtf8(e.what()));
        }
    }
    const PushNotifications push;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            co_await push.sendNotificationOrFail(stored.mensagem, stored.motorista.firebaseMessagingToken,
                                           kNewMessageTitle + stored.empresa.nome);
            co_return;
        } catch (const std::exception &e) {
            qDebug().noquote() << "chat: push to the driver failed:" << platform::redactText(QString::fromUtf8(e.what()));
        }
    }
}

} // namespace

QCoro::Task<MessageModel> ChatRepository::sendAMessage(QString chatId, MessageModel message) {
    const auto chat = _refs.chatsRef.document(chatId);
    const Clock clock = _clock;
    if (message.id.isEmpty()) message.id = platform::firestore::newDocumentId();
    const auto ref = chat.collection(kMessages).document(message.id);
    // Only a failed store fails the send: from here on the message is stored.
    // The id is the caller's, kept across its retries, so a retry after a
    // lost answer finds the message instead of storing a second copy, and
    // then moves the chat's time and pushes, which the lost attempt did not.
    MessageModel stored = message;
    std::optional<platform::PlatformError> refused;
    try {
        co_await ref.create(message.toMap());
    } catch (const platform::PlatformError &e) {
        if (e.kind() != platform::ErrorKind::AlreadyExists) throw;
        refused = e;
    }
    if (refused) {
        const MessageModel earlier = MessageModel::fromDocument(co_await ref.get());
        if (!earlier.mensagemEnviadaPelaEmpresa || earlier.empresa.id != message.empresa.id) throw *refused;
        stored = earlier;
    }
    const QDateTime sentAt = clock ? clock() : QDateTime::currentDateTime();
    const ValueMap lastMessage{{QStringLiteral("ultima_mensagem_enviada_em"), sentAt}};
    bool chatUpdated = false;
    try {
        co_await chat.update(lastMessage);
        chatUpdated = true;
    } catch (const std::exception &e) {
        qDebug().noquote() << "chat: last-message time not written, trying again:"
                           << platform::redactText(QString::fromUtf8(e.what()));
    }
    // The push, and the second try of the chat's time, run on their own.
    finishSend(chat, lastMessage, stored, chatUpdated);
    co_return stored;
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
        .map([](const QList<Document> &docs) {
            // A message the thread cannot show is never marked as seen, so it
            // is not counted either: it would keep the mark on for good. The
            // thread names it in the log.
            int readable = 0;
            for (const Document &d : docs) {
                try {
                    MessageModel::fromDocument(d);
                    ++readable;
                } catch (const platform::DecodeError &) {
                }
            }
            return readable;
        });
}

QCoro::Task<void> ChatRepository::visualizeAMessage(QString chatId, QString messageId) {
    const auto ref = _refs.chatsRef.document(chatId).collection(kMessages).document(messageId);
    const ValueMap seen{{QStringLiteral("visualizado"), true}};
    co_await ref.update(seen);
}

QCoro::Task<QList<DriverModel>> ChatRepository::getLinkedDrivers(QString companyId,
                                                                 std::optional<QStringList> responsible) {
    const FiredartRefs refs = _refs;
    // Only the fields that decide who is offered travel, and only the drivers
    // the company's freights name are read: the platform's size does not count.
    const auto chatsQuery =
        refs.chatsRef.whereEqualTo(QStringLiteral("id_empresa"), companyId).select({QStringLiteral("id_motorista")});
    const QList<Document> chats = co_await chatsQuery.get();
    if (!responsible) {
        const auto freightsQuery = refs.freightsRef.whereEqualTo(QStringLiteral("id_empresa"), companyId)
                                       .select({QStringLiteral("id_motorista_responsavel")});
        const QList<Document> freights = co_await freightsQuery.get();
        responsible.emplace();
        for (const Document &f : freights) responsible->append(f[QStringLiteral("id_motorista_responsavel")].toString());
    }
    QSet<QString> skipped;
    for (const Document &c : chats) skipped.insert(c[QStringLiteral("id_motorista")].toString());
    QStringList offered;
    for (const QString &id : std::as_const(*responsible)) {
        if (id.isEmpty() || skipped.contains(id)) continue;
        skipped.insert(id);
        offered.append(id);
    }
    const QList<Document> drivers = co_await refs.driversRef.getDocuments(offered);
    co_return fields::readEach<DriverModel>(drivers);
}

QStringList ChatRepository::responsibleOf(const QList<FreightModel> &freights) {
    QStringList ids;
    QSet<QString> seen;
    for (const FreightModel &f : freights) {
        if (f.idMotoristaResponsavel.isEmpty() || seen.contains(f.idMotoristaResponsavel)) continue;
        seen.insert(f.idMotoristaResponsavel);
        ids.append(f.idMotoristaResponsavel);
    }
    return ids;
}

core::ChatModel newChatWith(const core::CompanyModel &company, const core::DriverModel &driver, const QDateTime &now) {
    core::ChatModel chat = core::ChatModel::create();
    chat.id = QString();
    chat.idEmpresa = company.id;
    chat.nomeEmpresa = company.razaoSocial;
    chat.imagemPerfilEmpresa = company.logoEmpresa;
    chat.idMotorista = driver.id;
    chat.nomeMotorista = driver.nome;
    chat.imagemPerfilMotorista = driver.imagemPerfil;
    chat.driverFirebaseMessagingToken = driver.firebaseMessagingToken;
    chat.ultimaMensagemEnviadaEm = now;
    return chat;
}

core::DriverModel withChatDriver(core::DriverModel driver, const core::ChatModel &chat) {
    if (driver.id.isEmpty()) driver.id = chat.idMotorista;
    if (driver.nome.isEmpty()) driver.nome = chat.nomeMotorista;
    if (driver.imagemPerfil.isEmpty()) driver.imagemPerfil = chat.imagemPerfilMotorista;
    if (driver.firebaseMessagingToken.isEmpty()) driver.firebaseMessagingToken = chat.driverFirebaseMessagingToken;
    return driver;
}
