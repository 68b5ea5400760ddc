#pragma once

#include "core/models/apps/company_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/chats/chat_model.h"
#include "core/models/chats/message_model.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

class ChatRepository;

// The chats section's state: the one chat the section has open, and the
// section's only way to the chat records, through a ChatRepository of its own.
// Independent of the workspace's selected chat (the messages dialog's).
class ChatController : public QObject {
    Q_OBJECT
public:
    // A repository over a new FiredartRefs when none is given.
    explicit ChatController(std::shared_ptr<ChatRepository> repository = {}, QObject *parent = nullptr);
    ~ChatController() override;

    // The chat the messages page shows; an empty id means no chat is open.
    const core::ChatModel &selectedChat() const { return _selectedChat; }

    // Actions: each reports its change once, when it ends, and only when the
    // selection really changed.
    // Selects the chat with the company's fields from the company record and
    // the driver's from the driver record; nothing is read or written.
    void switchSelectedChat(const core::ChatModel &chat, const core::CompanyModel &company,
                            const core::DriverModel &driver);
    void clearSelectedChat();

    // The repository's own calls; failures reach the caller unchanged.
    // The company's chats, live (one empty list for an empty id).
    platform::Stream<QList<core::ChatModel>> streamChats(const QString &companyId) const;
    // The first screen of the company's chats (ChatRepository::getLatestChats).
    QCoro::Task<QList<core::ChatModel>> getLatestChats(QString companyId, int count);
    platform::Stream<QList<core::MessageModel>> streamMessages(const QString &chatId) const;
    QCoro::Task<QList<core::MessageModel>> getMessages(QString chatId);
    QCoro::Task<core::MessageModel> sendAMessage(QString chatId, core::MessageModel message);
    QCoro::Task<int> getUnvisualizedMessages(QString chatId);
    platform::Stream<int> streamUnvisualizedMessages(const QString &chatId) const;
    QCoro::Task<void> visualizeAMessage(QString chatId, QString messageId);
    // `responsible`: see ChatRepository::getLinkedDrivers.
    QCoro::Task<QList<core::DriverModel>> getLinkedDrivers(QString companyId,
                                                           std::optional<QStringList> responsible = std::nullopt);
    QCoro::Task<QString> createAChat(core::ChatModel chat);
    QCoro::Task<core::ChatModel> getChatFromDriverId(QString driverId, QString companyId);

    // "selectedChat: " and the selected chat.
    QString toString() const;

    ChatRepository &repository() const { return *_repository; }

Q_SIGNALS:
    void selectedChatChanged();

private:
    void setSelectedChat(core::ChatModel chat);

    std::shared_ptr<ChatRepository> _repository;
    core::ChatModel _selectedChat;
};
