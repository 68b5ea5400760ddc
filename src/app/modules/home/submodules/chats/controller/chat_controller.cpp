/*
 * Holds the chat that the chats section has open and passes each chat read, stream and write on to
 * a shared ChatRepository. Selection changes all go through setSelectedChat, which emits
 * selectedChatChanged only when the new value differs, so switchSelectedChat and clearSelectedChat
 * each signal at most once. The asynchronous forwarders copy the repository pointer into the
 * coroutine frame before awaiting, so the repository outlives any pending call even if the
 * controller goes away. The stream forwarders return the repository's stream as it is.
 */
#include "app/modules/home/submodules/chats/controller/chat_controller.h"

#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "core/database/references.h"

using namespace core;

// A null repository is replaced by one built over FiredartRefs. The selection starts as the chat
// made by ChatModel::create().
ChatController::ChatController(std::shared_ptr<ChatRepository> repository, QObject *parent)
    : QObject(parent),
      _repository(repository ? std::move(repository) : std::make_shared<ChatRepository>(FiredartRefs())),
      _selectedChat(ChatModel::create()) {}

ChatController::~ChatController() = default;

void ChatController::setSelectedChat(ChatModel chat) {
    // An equal value returns before the assignment, so selecting the same chat again emits
    // nothing. This is the only place in the file that emits selectedChatChanged.
    if (chat == _selectedChat) return;
    _selectedChat = std::move(chat);
    Q_EMIT selectedChatChanged();
}

void ChatController::switchSelectedChat(const ChatModel &chat, const CompanyModel &company, const DriverModel &driver) {
    // A fresh chat is built rather than copying `chat`. Only the id and the last-message time come
    // from it. The company name and logo come from the company record, and the driver's name,
    // photo and token come from the driver record.
    ChatModel selected = ChatModel::create();
    selected.id = chat.id;
    selected.idEmpresa = company.id;
    selected.nomeEmpresa = company.razaoSocial;
    selected.imagemPerfilEmpresa = company.logoEmpresa;
    selected.idMotorista = driver.id;
    selected.nomeMotorista = driver.nome;
    selected.imagemPerfilMotorista = driver.imagemPerfil;
    // MessagesPage copies this token into the driver author of each message it sends.
    selected.driverFirebaseMessagingToken = driver.firebaseMessagingToken;
    selected.ultimaMensagemEnviadaEm = chat.ultimaMensagemEnviadaEm;
    setSelectedChat(std::move(selected));
}

void ChatController::clearSelectedChat() {
    // An empty chat is stamped with its moment of creation, so compare by
    // what makes it empty rather than by the whole value.
    ChatModel blank;
    // Copying the current timestamp into the blank makes the comparison ignore the creation
    // moment. A selection that was reset earlier therefore equals the blank, and clearing it again
    // emits nothing.
    blank.ultimaMensagemEnviadaEm = _selectedChat.ultimaMensagemEnviadaEm;
    if (_selectedChat == blank) return;
    // Otherwise a newly created empty chat replaces the selection, and the signal fires once.
    setSelectedChat(ChatModel::create());
}

// Stream calls return at once, so the member pointer is used directly, unlike in the task
// forwarders.
platform::Stream<QList<ChatModel>> ChatController::streamChats(const QString &companyId) const {
    return _repository->streamChats(companyId);
}

// The copied pointer and the by-value arguments live in the coroutine frame, so nothing read after
// the suspension depends on this controller surviving.
QCoro::Task<QList<ChatModel>> ChatController::getLatestChats(QString companyId, int count) {
    std::shared_ptr<ChatRepository> repository = _repository;
    co_return co_await repository->getLatestChats(std::move(companyId), count);
}

platform::Stream<QList<MessageModel>> ChatController::streamMessages(const QString &chatId) const {
    return _repository->streamMessages(chatId);
}

QCoro::Task<QList<MessageModel>> ChatController::getMessages(QString chatId) {
    std::shared_ptr<ChatRepository> repository = _repository;
    co_return co_await repository->getMessages(std::move(chatId));
}

QCoro::Task<MessageModel> ChatController::sendAMessage(QString chatId, MessageModel message) {
    std::shared_ptr<ChatRepository> repository = _repository;
    co_return co_await repository->sendAMessage(std::move(chatId), std::move(message));
}

QCoro::Task<int> ChatController::getUnvisualizedMessages(QString chatId) {
    std::shared_ptr<ChatRepository> repository = _repository;
    co_return co_await repository->getUnvisualizedMessages(std::move(chatId));
}

platform::Stream<int> ChatController::streamUnvisualizedMessages(const QString &chatId) const {
    return _repository->streamUnvisualizedMessages(chatId);
}

QCoro::Task<void> ChatController::visualizeAMessage(QString chatId, QString messageId) {
    std::shared_ptr<ChatRepository> repository = _repository;
    // Returns nothing. Completion only means the repository call finished.
    co_await repository->visualizeAMessage(std::move(chatId), std::move(messageId));
}

QCoro::Task<QList<DriverModel>> ChatController::getLinkedDrivers(QString companyId,
                                                                 std::optional<QStringList> responsible) {
    std::shared_ptr<ChatRepository> repository = _repository;
    co_return co_await repository->getLinkedDrivers(std::move(companyId), std::move(responsible));
}

QCoro::Task<QString> ChatController::createAChat(ChatModel chat) {
    std::shared_ptr<ChatRepository> repository = _repository;
    co_return co_await repository->createAChat(std::move(chat));
}

QCoro::Task<ChatModel> ChatController::getChatFromDriverId(QString driverId, QString companyId) {
    std::shared_ptr<ChatRepository> repository = _repository;
    co_return co_await repository->getChatFromDriverId(std::move(driverId), std::move(companyId));
}

// Only four fields of the selection are printed. The multi-argument arg fills %1 to %4 in order.
QString ChatController::toString() const {
    const ChatModel &c = _selectedChat;
    return QStringLiteral("selectedChat: ChatModel(id: %1, id_empresa: %2, id_motorista: %3, nome_motorista: %4)")
        .arg(c.id, c.idEmpresa, c.idMotorista, c.nomeMotorista);
}
