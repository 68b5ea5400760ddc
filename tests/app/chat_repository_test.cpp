// Chat data access against the sandbox over real HTTP, the push stand-in included.

#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "home_sandbox_fixture.h"

#include "sandbox/push/push_messages.h"
#include "support/console_capture.h"

using namespace home_testing;
using models_fixtures::at;

namespace {

class ChatRepositoryTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        signInAs("ana@empresa.com");
        repository = std::make_unique<ChatRepository>(*refs);
    }
    void TearDown() override {
        repository.reset();
        HomeSandboxTest::TearDown();
    }
    QString seedChat(const QString &id, const QString &companyId, const QString &driverId) {
        seedDocument("chats/" + id, chatBetween(companyId, driverId).toMap());
        return id;
    }
    void seedMessage(const QString &chatId, const QString &id, const MessageModel &m) {
        seedDocument("chats/" + chatId + "/mensagens/" + id, m.toMap());
    }
    sandbox::Json pushes() { return sandbox::push::sentMessages(sandbox().services()); }

    std::unique_ptr<ChatRepository> repository;
};

QStringList idsOf(const QList<ChatModel> &chats) {
    QStringList ids;
    for (const auto &c : chats) ids.append(c.id);
    return ids;
}

} // namespace

TEST_F(ChatRepositoryTest, TheChatWithADriverIsTheCompanysOwnAndOnlyTheCompanysChatsAreStreamed) {
    seedChat("c-outra", kOtherCompanyId, "m1");
    seedChat("c-nossa", kCompanyId, "m1");
    seedChat("c-nossa-2", kCompanyId, "m2");

    EXPECT_EQ(runTask(repository->getChatFromDriverId("m1", kCompanyId)).id, "c-nossa");
    EXPECT_EQ(runTask(repository->getChatFromDriverId("m1", kOtherCompanyId)).id, "c-outra");

    sandbox().clearRecordedRequests();
    const ChatModel none = runTask(repository->getChatFromDriverId("m3", kCompanyId));
    EXPECT_TRUE(none.id.isEmpty());
    EXPECT_EQ(requestsTo("firestore.commit") + requestsTo("firestore.create"), 0) << "looking up writes nothing";
    EXPECT_TRUE(runTask(repository->getChatFromDriverId("m1", "")).id.isEmpty());

    QList<ChatModel> ours;
    auto subscription = repository->streamChats(kCompanyId).listen([&](const QList<ChatModel> &l) { ours = l; });
    ASSERT_TRUE(waitUntil([&] { return ours.size() == 2; }));
    EXPECT_EQ(idsOf(ours), QStringList({"c-nossa", "c-nossa-2"}));
    for (const auto &r : sandbox().recordedRequests())
        EXPECT_NE(QString::fromStdString(r.value("route", "")), "firestore.list") << "never the whole collection";

    const QString created = runTask(repository->createAChat(chatBetween(kCompanyId, "m3")));
    EXPECT_FALSE(created.isEmpty());
    EXPECT_EQ(runTask(repository->getChatFromDriverId("m3", kCompanyId)).id, created);
    EXPECT_TRUE(waitUntil([&] { return ours.size() == 3; })) << "a new chat of the company joins the live list";

    bool gotEmpty = false;
    auto empty = repository->streamChats("").listen([&](const QList<ChatModel> &l) { gotEmpty = l.isEmpty(); });
    EXPECT_TRUE(waitUntil([&] { return gotEmpty; }));
}

TEST_F(ChatRepositoryTest, SendingStoresTheMessageMovesTheChatAndPushesTheTitle) {
    const QString chatId = seedChat("c1", kCompanyId, "m1");
    repository->setClock([] { return at(2024, 5, 3, 10, 1); });
    runTask(repository->sendAMessage(chatId, messageOf(true, " Olá, João ", at(2024, 5, 3, 10, 0))));

    const QList<MessageModel> stored = runTask(repository->getMessages(chatId));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().mensagem, " Olá, João ");
    const ChatModel chat = ChatModel::fromDocument(read("chats/c1"));
    EXPECT_GT(chat.ultimaMensagemEnviadaEm, stored.first().enviadoEm);

    ASSERT_TRUE(waitUntil([&] { return pushes().size() == 1; })) << "the push is sent, not waited for";
    const auto push = pushes().front();
    EXPECT_EQ(push["to"], "token-joao");
    EXPECT_EQ(push["notification"]["title"], "Nova mensagem de Ana Souza");
    EXPECT_EQ(push["notification"]["body"], " Olá, João ");

    MessageModel picture = messageOf(true, "", at(2024, 5, 3, 10, 2));
    picture.imagem = QString::fromLatin1(QByteArray("jpeg").toBase64());
    runTask(repository->sendAMessage(chatId, picture));
    ASSERT_TRUE(waitUntil([&] { return pushes().size() == 2; }));
    EXPECT_EQ(pushes().back()["notification"]["title"], "Nova mensagem de Ana Souza");
    EXPECT_EQ(pushes().back()["notification"]["body"], "");
}

TEST_F(ChatRepositoryTest, AFailedStoreEndsTheSendBeforeTheChatOrThePush) {
    const QString chatId = seedChat("c1", kCompanyId, "m1");
    const ChatModel before = ChatModel::fromDocument(read("chats/c1"));
    sandbox().injectFault(sandbox::Fault{"firestore.commit", 503});
    sandbox().injectFault(sandbox::Fault{"firestore.create", 503});
    EXPECT_THROW(runTask(repository->sendAMessage(chatId, messageOf(true, "oi", at(2024, 5, 3)))), platform::PlatformError);
    sandbox().clearFaults();
    EXPECT_EQ(ChatModel::fromDocument(read("chats/c1")).ultimaMensagemEnviadaEm, before.ultimaMensagemEnviadaEm);
    EXPECT_TRUE(list("chats/c1/mensagens").isEmpty());
    EXPECT_TRUE(pushes().empty());
}

TEST_F(ChatRepositoryTest, AStoredMessageIsSentEvenWhenTheChatUpdateOrThePushFails) {
    // The message and then the chat's time are each one commit; only the
    // chat's fail. Each follow-up step gets one more try in the background,
    // then is only logged.
    const struct {
        const char *chat;
        int failedUpdates;
        int failedPushes;
        bool chatMoves;
        bool pushed;
    } cases[] = {{"c1", 1, 0, true, true},
                 {"c2", 2, 0, false, true},
                 {"c3", 0, 1, true, true},
                 {"c4", 0, 2, true, false}};
    repository->setClock([] { return at(2024, 5, 3, 10, 1); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chat);
        const QString chatId = seedChat(c.chat, kCompanyId, "m1");
        const QDateTime before = ChatModel::fromDocument(read("chats/" + chatId)).ultimaMensagemEnviadaEm;
        const size_t pushedBefore = pushes().size();
        sandbox().clearRecordedRequests();
        testing_support::ConsoleCapture console;
        if (c.failedUpdates) failCommitsAfter(1, 503, c.failedUpdates);
        if (c.failedPushes) sandbox().injectFault(sandbox::Fault{.route = "fcm.send", .status = 503, .remaining = c.failedPushes});
        EXPECT_NO_THROW(runTask(repository->sendAMessage(chatId, messageOf(true, "chegou?", at(2024, 5, 3, 10, 0)))));
        // The send is over when the push went out or its last try was logged.
        // The stand-in stores a push before it logs the request.
        const int pushRequests = std::min(c.failedPushes + 1, 2);
        ASSERT_TRUE(waitUntil([&] {
            return c.pushed ? pushes().size() == pushedBefore + 1 && requestsTo("fcm.send") == pushRequests
                            : console.count("chat: push to the driver failed") == 2;
        }));
        sandbox().clearFaults();
        EXPECT_EQ(requestsTo("fcm.send"), pushRequests);
        EXPECT_EQ(list("chats/" + chatId + "/mensagens").size(), 1) << "stored once";
        const QDateTime after = ChatModel::fromDocument(read("chats/" + chatId)).ultimaMensagemEnviadaEm;
        EXPECT_EQ(after, c.chatMoves ? at(2024, 5, 3, 10, 1) : before);
        EXPECT_EQ(pushes().size(), pushedBefore + (c.pushed ? 1 : 0));
        EXPECT_EQ(console.count("chat: push to the driver failed"), c.failedPushes);
        EXPECT_EQ(console.count("chat: last-message time not written"), c.failedUpdates);
    }
}

TEST_F(ChatRepositoryTest, UnreadCountsSeparateTheCompanysMessagesFromTheDrivers) {
    const QString chatId = seedChat("c1", kCompanyId, "m1");
    seedMessage(chatId, "a-driver-seen", messageOf(false, "lido", at(2024, 5, 1), true));
    seedMessage(chatId, "b-driver", messageOf(false, "novo", at(2024, 5, 2)));
    seedMessage(chatId, "c-company-seen", messageOf(true, "visto", at(2024, 5, 3), true));
    // Unseen, but the thread cannot show it, so it can never be seen.
    seedDocument("chats/" + chatId + "/mensagens/d-unreadable",
                 ValueMap{{"mensagem", "sem enviado"}, {"mensagem_enviada_pela_empresa", false}, {"visualizado", false}});

    int driversUnread = -1;
    auto subscription = repository->streamUnvisualizedMessages(chatId).listen([&](int n) { driversUnread = n; });
    ASSERT_TRUE(waitUntil([&] { return driversUnread == 1; }));
    EXPECT_EQ(runTask(repository->getUnvisualizedMessages(chatId)), 0);

    runTask(repository->sendAMessage(chatId, messageOf(true, "nova", at(2024, 5, 4))));
    EXPECT_EQ(runTask(repository->getUnvisualizedMessages(chatId)), 1) << "the message just sent, until the driver sees it";

    runTask(repository->visualizeAMessage(chatId, "b-driver"));
    EXPECT_TRUE(waitUntil([&] { return driversUnread == 0; }));
    const MessageModel marked = MessageModel::fromDocument(read("chats/c1/mensagens/b-driver"));
    EXPECT_TRUE(marked.visualizado);
    EXPECT_EQ(marked.mensagem, "novo") << "only the seen flag changes";
}

TEST_F(ChatRepositoryTest, LiveMessagesComeInReverseAndAReadInTheStoredOrder) {
    const QString chatId = seedChat("c1", kCompanyId, "m1");
    seedMessage(chatId, "m-a", messageOf(false, "primeira", at(2024, 5, 1)));
    seedMessage(chatId, "m-b", messageOf(true, "segunda", at(2024, 5, 2)));
    seedMessage(chatId, "m-c", messageOf(false, "terceira", at(2024, 5, 3)));

    auto texts = [](const QList<MessageModel> &l) {
        QStringList t;
        for (const auto &m : l) t.append(m.mensagem);
        return t;
    };
    EXPECT_EQ(texts(runTask(repository->getMessages(chatId))), QStringList({"primeira", "segunda", "terceira"}));
    QStringList live;
    auto subscription = repository->streamMessages(chatId).listen([&](const QList<MessageModel> &l) { live = texts(l); });
    ASSERT_TRUE(waitUntil([&] { return !live.isEmpty(); }));
    EXPECT_EQ(live, QStringList({"terceira", "segunda", "primeira"}));

    // A message the driver's side wrote without "enviado", and one with text
    // in "enviado_em": each is left out, the thread still shows.
    ValueMap noFlag = messageOf(false, "sem enviado", at(2024, 5, 4)).toMap();
    noFlag.remove("enviado");
    seedDocument("chats/" + chatId + "/mensagens/m-d", noFlag);
    ValueMap textTime = messageOf(false, "hora em texto", at(2024, 5, 5)).toMap();
    textTime.insert("enviado_em", "ontem");
    seedDocument("chats/" + chatId + "/mensagens/m-e", textTime);
    seedMessage(chatId, "m-f", messageOf(true, "quarta", at(2024, 5, 6)));
    EXPECT_EQ(texts(runTask(repository->getMessages(chatId))), QStringList({"primeira", "segunda", "terceira", "quarta"}));
    ASSERT_TRUE(waitUntil([&] { return live.size() == 4; }));
    EXPECT_EQ(live, QStringList({"quarta", "terceira", "segunda", "primeira"}));
}

TEST_F(ChatRepositoryTest, LinkedDriversAreOfferedOnceAndNotWhenAChatExists) {
    for (const char *id : {"m1", "m2", "m3", "m4"}) seedDocument(QStringLiteral("motoristas/") + id, driverNamed(id));
    seedChat("c-other-company", kOtherCompanyId, "m1");
    EXPECT_TRUE(runTask(repository->getLinkedDrivers(kCompanyId)).isEmpty()) << "no freights, no drivers";
    seedChat("c-m4", kCompanyId, "m4");
    EXPECT_TRUE(runTask(repository->getLinkedDrivers(kCompanyId)).isEmpty()) << "chats alone offer nobody";

    seedDocument("fretes/f1", freightOf(kCompanyId, "m3", at(2024, 5, 1)).toMap());
    seedDocument("fretes/f2", freightOf(kCompanyId, "m1", at(2024, 5, 2)).toMap());
    seedDocument("fretes/f3", freightOf(kCompanyId, "m3", at(2024, 5, 3)).toMap());
    seedDocument("fretes/f4", freightOf(kCompanyId, "m3", at(2024, 5, 4)).toMap());
    seedDocument("fretes/f5", freightOf(kCompanyId, "m4", at(2024, 5, 5)).toMap());
    seedDocument("fretes/f6", freightOf(kCompanyId, "", at(2024, 5, 6)).toMap());
    seedDocument("fretes/f7", freightOf(kOtherCompanyId, "m2", at(2024, 5, 6)).toMap());

    auto ids = [&] {
        QStringList out;
        for (const auto &d : runTask(repository->getLinkedDrivers(kCompanyId))) out.append(d.id);
        return out;
    };
    EXPECT_EQ(ids(), QStringList({"m3", "m1"})) << "order of the first freight; m4 already has a chat";
    runTask(repository->createAChat(chatBetween(kCompanyId, "m3")));
    EXPECT_EQ(ids(), QStringList({"m1"}));
}

// However many drivers the platform has, and whatever other programs wrote
// into some of its records, the drivers the company's freights name are
// offered: read by id, each bad record left out on its own.
TEST_F(ChatRepositoryTest, LinkedDriversAreReadByIdPastTheListingCapAndABadRecordHidesOnlyItself) {
    sandbox::Json docs = sandbox::Json::array();
    for (int i = 0; i < platform::firestore::CollectionReference::maxListedDocuments + 6; ++i)
        docs.push_back(sandbox::Json{{"path", QStringLiteral("motoristas/m%1").arg(i, 5, 10, QLatin1Char('0')).toStdString()},
                                     {"fields", Value::mapToWire(driverNamed(QStringLiteral("Motorista %1").arg(i)))}});
    sandbox().seed(sandbox::Json{{"documents", docs}});
    // An incomplete driver (only "nome" and "email") and a chat that does not read.
    seedDocument("motoristas/incompleto", ValueMap{{"nome", "Incompleto"}, {"email", "i@x.com"}});
    seedDocument("chats/ilegivel", ValueMap{{"id_empresa", kCompanyId}, {"id_motorista", "m00003"}});
    const QString last = QStringLiteral("m%1").arg(platform::firestore::CollectionReference::maxListedDocuments + 5, 5, 10,
                                                   QLatin1Char('0'));
    seedDocument("fretes/f1", freightOf(kCompanyId, last, at(2024, 5, 1)).toMap());
    seedDocument("fretes/f2", freightOf(kCompanyId, "incompleto", at(2024, 5, 2)).toMap());
    seedDocument("fretes/f3", freightOf(kCompanyId, "m00002", at(2024, 5, 3)).toMap());
    seedDocument("fretes/f4", freightOf(kCompanyId, "m00003", at(2024, 5, 4)).toMap());

    sandbox().clearRecordedRequests();
    testing_support::ConsoleCapture console;
    QStringList offered;
    for (const auto &d : runTask(repository->getLinkedDrivers(kCompanyId))) offered.append(d.id);
    EXPECT_EQ(offered, QStringList({last, "m00002"})) << "m00003 has a chat, even one that does not read";
    EXPECT_EQ(console.count(QStringLiteral("motoristas/incompleto")), 1) << console.joined().toStdString();
    for (const sandbox::Json &r : sandbox().recordedRequests())
        EXPECT_NE(r["route"], "firestore.list") << "a whole collection was listed: " << r["path"];
}

TEST_F(ChatRepositoryTest, AMessageWhoseAnswerWasLostIsStoredPushedAndDatedOnceWhenSentAgain) {
    repository->setClock([] { return at(2024, 5, 3, 10, 1); });
    const struct {
        const char *chat;
        bool picture;
    } cases[] = {{"c-texto", false}, {"c-foto", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chat);
        const QString chatId = seedChat(c.chat, kCompanyId, "m1");
        const size_t pushedBefore = pushes().size();
        MessageModel message = messageOf(true, c.picture ? "" : "chegou?", at(2024, 5, 3, 10, 0));
        if (c.picture) message.imagem = QString::fromLatin1(QByteArray("jpeg").toBase64());
        message.id = platform::firestore::newDocumentId(); // the screen keeps it for the retry

        loseNextAnswer(QStringLiteral("firestore.commit"));
        EXPECT_ANY_THROW(runTask(repository->sendAMessage(chatId, message)));
        answersArriveAgain();
        EXPECT_EQ(list("chats/" + chatId + "/mensagens").size(), 1) << "the lost answer's message is stored";
        EXPECT_EQ(pushes().size(), pushedBefore);

        runTask(repository->sendAMessage(chatId, message));
        EXPECT_EQ(list("chats/" + chatId + "/mensagens").size(), 1) << "not a second copy";
        EXPECT_EQ(ChatModel::fromDocument(read("chats/" + chatId)).ultimaMensagemEnviadaEm, at(2024, 5, 3, 10, 1));
        ASSERT_TRUE(testing_support::waitUntilAnswered([&] { return pushes().size() >= pushedBefore + 1; }));
        EXPECT_EQ(pushes().size(), pushedBefore + 1) << "pushed once";
    }
}

TEST_F(ChatRepositoryTest, TwoComputersOpeningANewChatWithOneDriverMakeOneChat) {
    platform::firestore::Firestore otherDb(projectId(), platform::firestore::Firestore::tokensFrom(*auth));
    ChatRepository other{FiredartRefs(otherDb)};
    // Both look the chat up before either creates it.
    EXPECT_TRUE(runTask(repository->getChatFromDriverId("m7", kCompanyId)).id.isEmpty());
    EXPECT_TRUE(runTask(other.getChatFromDriverId("m7", kCompanyId)).id.isEmpty());
    sandbox().injectFault(sandbox::Fault{.route = "firestore.commit", .delayMs = 150, .remaining = 2});
    auto first = repository->createAChat(chatBetween(kCompanyId, "m7"));
    auto second = other.createAChat(chatBetween(kCompanyId, "m7"));
    const QString a = runTask(std::move(first));
    const QString b = runTask(std::move(second));
    sandbox().clearFaults();
    EXPECT_EQ(a, b);
    int chats = 0;
    for (const Document &d : list("chats")) chats += d["id_motorista"].toString() == "m7";
    EXPECT_EQ(chats, 1);
    EXPECT_EQ(runTask(repository->getChatFromDriverId("m7", kCompanyId)).id, a);

    // A create whose answer was lost, made again: the same chat.
    loseNextAnswer(QStringLiteral("firestore.commit"));
    EXPECT_ANY_THROW(runTask(repository->createAChat(chatBetween(kCompanyId, "m9"))));
    answersArriveAgain();
    EXPECT_EQ(runTask(repository->createAChat(chatBetween(kCompanyId, "m9"))), ChatRepository::chatIdFor(kCompanyId, "m9"));
    chats = 0;
    for (const Document &d : list("chats")) chats += d["id_motorista"].toString() == "m9";
    EXPECT_EQ(chats, 1);

    // A chat stored before under a random id is still the one found.
    seedChat("aZ09antigo", kCompanyId, "m8");
    EXPECT_EQ(runTask(repository->getChatFromDriverId("m8", kCompanyId)).id, "aZ09antigo");
}

TEST_F(ChatRepositoryTest, TheLatestChatsAreTheCompanysNewestAndABadOneHidesOnlyItself) {
    for (int i = 0; i < 6; ++i) {
        ChatModel c = chatBetween(kCompanyId, QStringLiteral("m%1").arg(i));
        c.ultimaMensagemEnviadaEm = at(2024, 5, 1 + i, 10);
        seedDocument(QStringLiteral("chats/c-%1").arg(i), c.toMap());
    }
    ChatModel other = chatBetween(kOtherCompanyId, "m9");
    other.ultimaMensagemEnviadaEm = at(2024, 6, 1, 10);
    seedDocument("chats/c-outra", other.toMap());
    // A time written as text sorts before every timestamp: it takes a place of the read and is left out.
    ValueMap bad = chatBetween(kCompanyId, "m8").toMap();
    bad.insert(QStringLiteral("ultima_mensagem_enviada_em"), QStringLiteral("ontem"));
    seedDocument("chats/c-ruim", bad);

    testing_support::ConsoleCapture console;
    EXPECT_EQ(idsOf(runTask(repository->getLatestChats(kCompanyId, 4))), QStringList({"c-5", "c-4", "c-3"}));
    EXPECT_EQ(console.count(QStringLiteral("chats/c-ruim")), 1) << console.joined().toStdString();
    EXPECT_EQ(idsOf(runTask(repository->getLatestChats(kCompanyId, 20))).size(), 6);
    EXPECT_TRUE(runTask(repository->getLatestChats(QString(), 4)).isEmpty());
}
