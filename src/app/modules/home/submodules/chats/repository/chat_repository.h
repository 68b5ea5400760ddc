#pragma once

#include "core/database/references.h"
#include "core/models/apps/company_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/chats/chat_model.h"
#include "core/models/chats/message_model.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <functional>
#include <optional>

// Chats between companies and drivers ("chats") and their messages
// ("mensagens"): reads, live lists, sends with the push to the driver, and
// unread counts. Keeps no state between calls; failures reach the caller.
class ChatRepository {
public:
    using Clock = std::function<QDateTime()>;

    explicit ChatRepository(FiredartRefs refs);

    // The time written as the chat's last message; the local time unless a test sets it.
    void setClock(Clock clock) { _clock = std::move(clock); }

    // The company's chats, live, in the collection's order; one empty list for an empty id.
    platform::Stream<QList<core::ChatModel>> streamChats(const QString &companyId) const;
    // At most `count` of the company's chats, the latest message first: what
    // the list's first screen shows, however many chats the company has.
    // Asks "chats" for an index on id_empresa and ultima_mensagem_enviada_em
    // (descending); fails where the service has none.
    QCoro::Task<QList<core::ChatModel>> getLatestChats(QString companyId, int count);
    // The company's chat with the driver; the empty chat (id "") when there is none.
    QCoro::Task<core::ChatModel> getChatFromDriverId(QString driverId, QString companyId);
    // Creates the company's chat with the driver under chatIdFor and returns
    // that id; a chat already stored there (another screen's) is kept as it is.
    QCoro::Task<QString> createAChat(core::ChatModel chat);
    // The one id a company's chat with a driver is created under. Chats
    // stored before under other ids are still found by getChatFromDriverId.
    static QString chatIdFor(const QString &companyId, const QString &driverId);
    // The chat's messages, live, in the reverse of the delivered order.
    platform::Stream<QList<core::MessageModel>> streamMessages(const QString &chatId) const;
    // The chat's messages in the delivered order.
    QCoro::Task<QList<core::MessageModel>> getMessages(QString chatId);
    // Stores the message, moves the chat's last-message time, then pushes to
    // the driver's device without waiting; gives the message as stored. Fails only when the message could
    // not be stored: once it is, a failed time update or push is tried once
    // more in the background and logged. A message without an id gets one;
    // one sent again with the id of a stored message of the same author
    // (its answer was lost) is not stored twice, and its time update and
    // push go out then.
    QCoro::Task<core::MessageModel> sendAMessage(QString chatId, core::MessageModel message);
    // The company's messages the driver has not seen yet.
    QCoro::Task<int> getUnvisualizedMessages(QString chatId);
    // The driver's messages the company has not seen yet, live.
    platform::Stream<int> streamUnvisualizedMessages(const QString &chatId) const;
    QCoro::Task<void> visualizeAMessage(QString chatId, QString messageId);
    // Drivers responsible for the company's freights, once each, in the order
    // of their first freight, without those who already have a chat with it.
    // Given the responsible drivers of freights held live (responsibleOf),
    // the freights are not read again.
    QCoro::Task<QList<core::DriverModel>> getLinkedDrivers(QString companyId,
                                                           std::optional<QStringList> responsible = std::nullopt);
    // The freights' responsible drivers, once each, in the order of their first freight.
    static QStringList responsibleOf(const QList<core::FreightModel> &freights);

private:
    FiredartRefs _refs;
    Clock _clock;
};

// The chat a company starts with a driver: not yet stored (id ""), last
// message time `now`.
core::ChatModel newChatWith(const core::CompanyModel &company, const core::DriverModel &driver, const QDateTime &now);

// The driver with every field the driver's record left empty (all of them
// when it could not be read) taken from the chat document itself.
core::DriverModel withChatDriver(core::DriverModel driver, const core::ChatModel &chat);
