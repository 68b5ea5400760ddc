// The chats section's state: the selection it assembles from the company and
// driver records, one change report per real change, and its calls through
// its own chat repository against the sandbox, with the driver played by the
// sandbox's peers.

#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "home_sandbox_fixture.h"

#include "sandbox/peers/peer_actions.h"

#include <QSignalSpy>

using namespace home_testing;
using models_fixtures::at;

namespace {

class ChatControllerTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        signInAs("ana@empresa.com");
        controller = std::make_unique<ChatController>(std::make_shared<ChatRepository>(*refs));
        changes = std::make_unique<QSignalSpy>(controller.get(), &ChatController::selectedChatChanged);
    }
    void TearDown() override {
        changes.reset();
        controller.reset();
        HomeSandboxTest::TearDown();
    }
    int takeChanges() {
        const int n = int(changes->count());
        changes->clear();
        return n;
    }
    sandbox::Json driverActs(const char *action, const sandbox::Json &args) {
        return sandbox::peers::runPeerAction(sandbox().services(), QString::fromLatin1(action), args);
    }

    std::unique_ptr<ChatController> controller;
    std::unique_ptr<QSignalSpy> changes;
};

DriverModel sampleDriver() {
    DriverModel d = DriverModel::create();
    d.id = "m1";
    d.nome = "João Motorista";
    d.imagemPerfil = QByteArray("foto-do-joao");
    d.firebaseMessagingToken = "token-novo-do-joao";
    return d;
}

} // namespace

TEST_F(ChatControllerTest, SelectionTakesCompanyAndDriverFieldsFromTheirRecordsAndReportsOnlyRealChanges) {
    EXPECT_TRUE(controller->selectedChat().id.isEmpty());
    EXPECT_TRUE(controller->toString().startsWith("selectedChat: ChatModel(id: , "));

    ChatModel stored = chatBetween(kCompanyId, "m1");
    stored.id = "c1";
    stored.nomeMotorista = "Nome antigo";
    stored.driverFirebaseMessagingToken = "token-antigo";
    CompanyModel company = models_fixtures::sampleCompany();
    sandbox().clearRecordedRequests();

    controller->switchSelectedChat(stored, company, sampleDriver());
    const ChatModel &s = controller->selectedChat();
    EXPECT_EQ(s.id, "c1");
    EXPECT_EQ(s.idEmpresa, company.id);
    EXPECT_EQ(s.nomeEmpresa, company.razaoSocial);
    EXPECT_EQ(s.imagemPerfilEmpresa, company.logoEmpresa);
    EXPECT_EQ(s.idMotorista, "m1");
    EXPECT_EQ(s.nomeMotorista, "João Motorista");
    EXPECT_EQ(s.imagemPerfilMotorista, QByteArray("foto-do-joao"));
    EXPECT_EQ(s.driverFirebaseMessagingToken, "token-novo-do-joao");
    EXPECT_EQ(s.ultimaMensagemEnviadaEm, stored.ultimaMensagemEnviadaEm);
    EXPECT_EQ(takeChanges(), 1);
    EXPECT_TRUE(controller->toString().contains("id: c1"));

    controller->switchSelectedChat(stored, company, sampleDriver());
    EXPECT_EQ(takeChanges(), 0) << "the same selection again notifies nobody";

    // An empty driver (a failed driver load) selects the chat without driver fields.
    controller->switchSelectedChat(stored, company, DriverModel::create());
    EXPECT_EQ(controller->selectedChat().id, "c1");
    EXPECT_TRUE(controller->selectedChat().idMotorista.isEmpty());
    EXPECT_TRUE(controller->selectedChat().driverFirebaseMessagingToken.isEmpty());
    EXPECT_EQ(takeChanges(), 1);

    controller->clearSelectedChat();
    EXPECT_TRUE(controller->selectedChat().id.isEmpty());
    EXPECT_TRUE(controller->selectedChat().nomeEmpresa.isEmpty());
    EXPECT_EQ(takeChanges(), 1);
    controller->clearSelectedChat();
    EXPECT_EQ(takeChanges(), 0);

    EXPECT_EQ(databaseRequests(), 0) << "selecting reads and writes nothing";
}

TEST_F(ChatControllerTest, MessagesAndUnreadCountsPassThroughWithTheDriverReplyingAndReading) {
    seedDocument("motoristas/m1", driverNamed("João Motorista", "token-joao"));
    seedDocument("chats/c1", chatBetween(kCompanyId, "m1").toMap());

    int driverUnread = -1;
    auto unread = controller->streamUnvisualizedMessages("c1").listen([&](const int &n) { driverUnread = n; });
    ASSERT_TRUE(waitUntil([&] { return driverUnread == 0; }));

    runTask(controller->sendAMessage("c1", messageOf(true, "Bom dia", at(2024, 5, 2, 9))));
    EXPECT_EQ(runTask(controller->getUnvisualizedMessages("c1")), 1);

    driverActs("driver-reply", {{"chat", "c1"}, {"text", "Bom dia! Estou a caminho."}});
    ASSERT_TRUE(waitUntil([&] { return driverUnread == 1; })) << "the driver's message counts for the company";
    EXPECT_EQ(runTask(controller->getUnvisualizedMessages("c1")), 1) << "never counts the driver's messages";

    const QList<MessageModel> messages = runTask(controller->getMessages("c1"));
    ASSERT_EQ(messages.size(), 2);
    QString reply;
    for (const MessageModel &m : messages)
        if (!m.mensagemEnviadaPelaEmpresa) reply = m.id;
    runTask(controller->visualizeAMessage("c1", reply));
    ASSERT_TRUE(waitUntil([&] { return driverUnread == 0; }));

    driverActs("driver-read-chat", {{"chat", "c1"}});
    EXPECT_EQ(runTask(controller->getUnvisualizedMessages("c1")), 0);

    QList<MessageModel> live;
    auto thread = controller->streamMessages("c1").listen([&](const QList<MessageModel> &l) { live = l; });
    ASSERT_TRUE(waitUntil([&] { return live.size() == 2; }));
}

TEST_F(ChatControllerTest, ChatsLinkedDriversAndChatCreationGoThroughTheRepository) {
    seedDocument("motoristas/m1", driverNamed("João Motorista"));
    seedDocument("motoristas/m2", driverNamed("Maria Motorista"));
    seedDocument("fretes/f1", freightOf(kCompanyId, "m1", at(2024, 5, 1)).toMap());
    seedDocument("fretes/f2", freightOf(kCompanyId, "m2", at(2024, 5, 2)).toMap());
    seedDocument("chats/c-outra", chatBetween(kOtherCompanyId, "m2").toMap());
    seedDocument("chats/c-m2", chatBetween(kCompanyId, "m2").toMap());

    const QList<DriverModel> offered = runTask(controller->getLinkedDrivers(kCompanyId));
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().id, "m1");

    EXPECT_TRUE(runTask(controller->getChatFromDriverId("m1", kCompanyId)).id.isEmpty());
    const QString id = runTask(controller->createAChat(chatBetween(kCompanyId, "m1")));
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(runTask(controller->getChatFromDriverId("m1", kCompanyId)).id, id);
    EXPECT_TRUE(runTask(controller->getLinkedDrivers(kCompanyId)).isEmpty());

    QList<ChatModel> ours;
    auto subscription = controller->streamChats(kCompanyId).listen([&](const QList<ChatModel> &l) { ours = l; });
    ASSERT_TRUE(waitUntil([&] { return ours.size() == 2; }));
    for (const ChatModel &c : ours) EXPECT_EQ(c.idEmpresa, kCompanyId);
}
