// The chats section offscreen against the sandbox: the company's recent
// chats with their unread marks, opening a chat from a row, starting one from
// the new-chat dialog, and going back to the idle panel.

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "app/modules/home/submodules/chats/pages/chats_page.h"
#include "app/modules/home/submodules/chats/pages/messages_page.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/chats/widgets/chat_pages_view.h"
#include "app/modules/home/submodules/chats/widgets/closed_chat_page.h"
#include "app/modules/home/submodules/chats/widgets/new_chat_dialog.h"
#include "app/modules/home/submodules/chats/widgets/user_recent_chat_card.h"
#include "design_system/formatting/day_clock.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/user_card.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "home_sandbox_fixture.h"
#include "sandbox/peers/peer_actions.h"
#include "support/console_capture.h"
#include "support/widget_snapshot.h"
#include "support/toast_text.h"

#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

using namespace home_testing;
using models_fixtures::at;

namespace {

class ChatsPageTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        ChatPagesView::setAnimationScale(0);
        signInAs("ana@empresa.com", "senha-forte-1", "uid-ana");
        seedDocument("usuarios/uid-ana", userWithEmail("ana@empresa.com").toMap());
        seedDocument("empresas/" + kCompanyId, models_fixtures::sampleCompany().toMap());
        home = std::make_shared<HomeController>(std::make_shared<HomeRepository>(*refs, *auth),
                                                std::make_unique<ChatRepository>(*refs));
        runTask(home->getCurrentUserData());
        runTask(home->getCompanyData(kCompanyId));
        chats = std::make_shared<ChatController>(std::make_shared<ChatRepository>(*refs));
        window = std::make_unique<QWidget>();
        window->resize(1200, 760);
        new QVBoxLayout(window.get());
    }
    void TearDown() override {
        window.reset();
        chats.reset();
        home.reset();
        ChatPagesView::setAnimationScale(1);
        HomeSandboxTest::TearDown();
    }

    ChatsPage *openSection() {
        auto *page = new ChatsPage(home, chats);
        window->layout()->addWidget(page);
        window->show();
        QCoreApplication::processEvents();
        return page;
    }
    void seedChat(const QString &id, const QString &companyId, const QString &driverId, const QDateTime &last) {
        ChatModel c = chatBetween(companyId, driverId);
        c.ultimaMensagemEnviadaEm = last;
        seedDocument("chats/" + id, c.toMap());
    }
    QStringList namesOf(ChatsPage *page) {
        QStringList names;
        for (auto *card : page->chatCards()) names.append(card->nameText());
        return names;
    }
    design::OverlayHost *host() { return design::OverlayHost::of(window.get()); }
    template <class T>
    T *layerOf() {
        for (const auto &layer : host()->layers())
            if (auto *w = qobject_cast<T *>(layer.content())) return w;
        return nullptr;
    }
    int driverReads(const QString &driverId) {
        int n = 0;
        for (const auto &r : sandbox().recordedRequests())
            if (r.value("route", "") == "firestore.get" &&
                QString::fromStdString(r.value("path", "")).endsWith("/motoristas/" + driverId))
                ++n;
        return n;
    }
    void tap(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    std::shared_ptr<HomeController> home;
    std::shared_ptr<ChatController> chats;
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST(UserRecentChatCardText, TodayShowsTheWordHojeAndAnyOtherDayTheFullDate) {
    struct Case {
        QDateTime when, now;
        const char *shown;
    } cases[] = {
        {at(2024, 5, 1, 23, 59), at(2024, 5, 2, 8, 0), "01/05/2024 - 23:59"},
        {at(2024, 5, 2, 0, 0), at(2024, 5, 2, 15, 30), "hoje - 00:00"},
        {at(2023, 5, 2, 10, 5), at(2024, 5, 2, 15, 30), "02/05/2023 - 10:05"},
        {at(2024, 4, 2, 10, 5), at(2024, 5, 2, 15, 30), "02/04/2024 - 10:05"},
    };
    for (const Case &c : cases) EXPECT_EQ(UserRecentChatCard::lastMessageText(c.when, c.now), c.shown);
}

TEST_F(ChatsPageTest, TodaysCardsTakeTheirDateAtMidnightWithNoChatChanging) {
    // A fake clock: just before midnight, then just after it.
    auto now = std::make_shared<QDateTime>(at(2026, 12, 16, 23, 59).addSecs(59));
    design::DayClock::instance().setSource([now] { return *now; });
    const auto realClock = qScopeGuard([] { design::DayClock::instance().setSource({}); });
    seedChat("c1", kCompanyId, "m1", at(2026, 12, 16, 23, 56));
    ChatsPage *page = openSection();
    ASSERT_TRUE(waitUntil([&] { return page->listState() == ChatsPage::ListState::Chats; }));
    EXPECT_EQ(page->chatCards()[0]->timeText(), "hoje - 23:56");

    *now = at(2026, 12, 17, 0, 0).addSecs(1);
    ASSERT_TRUE(waitUntil([&] { return page->chatCards()[0]->timeText() == "16/12/2026 - 23:56"; }));
}

TEST_F(ChatsPageTest, ListsOnlyTheCompanysChatsNewestFirstWithTheUnreadMarkLive) {
    seedDocument("motoristas/m1", driverNamed("João Motorista"));
    seedChat("c-velha", kCompanyId, "m1", at(2024, 5, 1, 10));
    seedChat("c-nova", kCompanyId, "m2", at(2024, 5, 3, 10));
    seedChat("c-outra", kOtherCompanyId, "m3", at(2024, 5, 4, 10));
    seedDocument("chats/c-velha/mensagens/x1", messageOf(false, "Cheguei", at(2024, 5, 1, 10)).toMap());

    ChatsPage *page = openSection();
    EXPECT_EQ(page->rightPage(), 0);
    ASSERT_TRUE(waitUntil([&] { return page->listState() == ChatsPage::ListState::Chats; }));
    EXPECT_EQ(namesOf(page), QStringList({"Motorista m2", "Motorista m1"}));
    EXPECT_EQ(page->chatCards()[1]->timeText(), "01/05/2024 - 10:00");
    ASSERT_TRUE(waitUntil([&] { return page->chatCards()[1]->showsUnreadDot(); }));
    EXPECT_FALSE(page->chatCards()[0]->showsUnreadDot());
    testing_support::saveSnapshot(window.get(), "chats_page_list");

    // Opening the chat shows the driver's message, which marks it seen; the dot goes.
    tap(page->chatCards()[1]);
    ASSERT_TRUE(waitUntil([&] { return page->rightPage() == 1 && page->messagesPage(); }));
    ASSERT_TRUE(waitUntil([&] { return !page->chatCards().isEmpty() && !page->chatCards().last()->showsUnreadDot(); }));
    EXPECT_TRUE(read("chats/c-velha/mensagens/x1").fields.value("visualizado").toBool());
    testing_support::saveSnapshot(window.get(), "chats_page_open_chat");
}

TEST_F(ChatsPageTest, NoChatOfTheCompanyShowsTheEmptyPanelAndAFailedStreamItsError) {
    seedChat("c-outra", kOtherCompanyId, "m3", at(2024, 5, 4, 10));
    // Before any event is handled: the stream's first answer may come with
    // the first pass of the event loop.
    auto *page = new ChatsPage(home, chats);
    EXPECT_EQ(page->listState(), ChatsPage::ListState::Waiting);
    window->layout()->addWidget(page);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return page->listState() == ChatsPage::ListState::Empty; }));
    EXPECT_TRUE(page->chatCards().isEmpty());
    testing_support::saveSnapshot(window.get(), "chats_page_empty");

    sandbox().injectFault(sandbox::Fault{"firestore.listen", 503});
    sandbox().injectFault(sandbox::Fault{"firestore.runQuery", 503});
    sandbox().injectFault(sandbox::Fault{"firestore.list", 503});
    // "Recarregar" listens again.
    design::StandardButton *reload = nullptr;
    for (auto *handler : page->findChildren<design::MessageWidgetHandler *>())
        if (handler->inputs().title == "Não há nenhuma conversa recente!") reload = handler->button();
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->inputs().label, "Recarregar");
    tap(reload);
    ASSERT_TRUE(waitUntil([&] { return page->listState() == ChatsPage::ListState::Failed; }));
    EXPECT_EQ(page->listErrorText(), "Erro ao carregar conversas.\nErro: não foi possível ler as conversas. "
                                     "Verifique sua conexão e tente novamente.");
    sandbox().clearFaults();
}

TEST_F(ChatsPageTest, AChatThatDoesNotReadIsLeftOutAndTheOthersShow) {
    seedChat("c-boa", kCompanyId, "m1", at(2024, 5, 1, 10));
    ValueMap noName = chatBetween(kCompanyId, "m2").toMap();
    noName.remove("nome_motorista");
    seedDocument("chats/c-sem-nome", noName);
    ValueMap badPicture = chatBetween(kCompanyId, "m3").toMap();
    badPicture.insert("imagem_perfil_motorista", 42);
    seedDocument("chats/c-foto-ruim", badPicture);

    testing_support::ConsoleCapture console;
    ChatsPage *page = openSection();
    ASSERT_TRUE(waitUntil([&] { return page->listState() != ChatsPage::ListState::Waiting; }));
    EXPECT_EQ(page->listState(), ChatsPage::ListState::Chats);
    EXPECT_EQ(namesOf(page), QStringList({"Motorista m1"}));
    EXPECT_GE(console.count("left out chats/c-sem-nome"), 1);
    EXPECT_GE(console.count("left out chats/c-foto-ruim"), 1);
}

TEST_F(ChatsPageTest, OpeningTheOpenChatAgainNeitherReloadsTheDriverNorResetsTheSelection) {
    seedDocument("motoristas/m1", driverNamed("João Motorista", "token-joao"));
    seedChat("c1", kCompanyId, "m1", at(2024, 5, 1, 10));
    ChatsPage *page = openSection();
    ASSERT_TRUE(waitUntil([&] { return page->chatCards().size() == 1; }));

    sandbox().clearRecordedRequests();
    runTask(page->openChat(page->chatCards()[0]->inputs().chat));
    EXPECT_EQ(page->rightPage(), 1);
    EXPECT_EQ(driverReads("m1"), 1);
    EXPECT_EQ(chats->selectedChat().id, "c1");
    EXPECT_EQ(chats->selectedChat().nomeMotorista, "João Motorista") << "the driver's record, not the chat's copy";
    EXPECT_EQ(chats->selectedChat().driverFirebaseMessagingToken, "token-joao");
    EXPECT_EQ(chats->selectedChat().nomeEmpresa, home->currentCompany().razaoSocial);
    EXPECT_EQ(home->currentDriver().id, "m1");
    EXPECT_EQ(layerOf<design::LoadingDialog>(), nullptr) << "the loading dialog is closed";
    MessagesPage *messages = page->messagesPage();
    ASSERT_NE(messages, nullptr);

    messages->inputText()->setText("rascunho");
    runTask(page->openChat(page->chatCards()[0]->inputs().chat));
    EXPECT_EQ(driverReads("m1"), 1);
    EXPECT_EQ(page->messagesPage(), messages) << "the messages page keeps its state";

    // Another chat while the messages page shows: the selection is replaced
    // and the page stays, with what was typed.
    seedDocument("motoristas/m2", driverNamed("Maria Motorista"));
    seedChat("c2", kCompanyId, "m2", at(2024, 5, 3, 10));
    ASSERT_TRUE(waitUntil([&] { return page->chatCards().size() == 2; }));
    runTask(page->openChat(page->chatCards()[0]->inputs().chat));
    EXPECT_EQ(chats->selectedChat().id, "c2");
    EXPECT_EQ(page->rightPage(), 1);
    EXPECT_EQ(page->messagesPage(), messages);
    EXPECT_EQ(messages->driverName(), "Maria Motorista");
    EXPECT_EQ(messages->inputText()->text(), "rascunho");

    // Back: the selection is cleared and the idle panel shows; the page is gone.
    tap(messages->backButton());
    ASSERT_TRUE(waitUntil([&] { return page->rightPage() == 0 && !page->messagesPage(); }));
    EXPECT_TRUE(chats->selectedChat().id.isEmpty());
}

TEST_F(ChatsPageTest, ANewSectionStartsIdleAndReopensTheStoredChatWithoutReloadingTheDriver) {
    seedDocument("motoristas/m1", driverNamed("João Motorista"));
    seedChat("c1", kCompanyId, "m1", at(2024, 5, 1, 10));
    ChatsPage *first = openSection();
    ASSERT_TRUE(waitUntil([&] { return first->chatCards().size() == 1; }));
    runTask(first->openChat(first->chatCards()[0]->inputs().chat));
    delete first;

    ChatsPage *again = openSection();
    EXPECT_EQ(again->rightPage(), 0) << "idle although the store still holds the chat";
    EXPECT_EQ(chats->selectedChat().id, "c1");
    ASSERT_TRUE(waitUntil([&] { return again->chatCards().size() == 1; }));
    sandbox().clearRecordedRequests();
    runTask(again->openChat(again->chatCards()[0]->inputs().chat));
    EXPECT_EQ(again->rightPage(), 1);
    EXPECT_EQ(driverReads("m1"), 0);
}

TEST_F(ChatsPageTest, WithoutTheDriversRecordTheChatOpensWithItsOwnDriverAndSaysWhy) {
    const QString gone = "O motorista não foi encontrado ou não existe mais em nosso sistema.";
    const QString unreadable = "Não foi possível carregar os dados do motorista. Tente novamente.";
    seedChat("c1", kCompanyId, "m-sumiu", at(2024, 5, 1, 10));
    ValueMap broken = driverNamed("Sem CPF");
    broken.remove("cpf");
    seedDocument("motoristas/m-quebrado", broken);
    seedChat("c2", kCompanyId, "m-quebrado", at(2024, 5, 2, 10));
    seedDocument("motoristas/m-longe", driverNamed("Longe"));
    seedChat("c3", kCompanyId, "m-longe", at(2024, 5, 3, 10));
    const struct {
        const char *chat;
        bool networkDown;
        QString toast;
    } cases[] = {{"c1", false, gone}, {"c2", false, unreadable}, {"c3", true, unreadable}};

    ChatsPage *page = openSection();
    ASSERT_TRUE(waitUntil([&] { return page->chatCards().size() == 3; }));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chat);
        ChatModel chat;
        for (UserRecentChatCard *card : page->chatCards())
            if (card->inputs().chat.id == c.chat) chat = card->inputs().chat;
        host()->showToast(QString());
        chats->clearSelectedChat();
        if (c.networkDown) sandbox().injectFault(sandbox::Fault{"firestore.get", 503});
        runTask(page->openChat(chat));
        sandbox().clearFaults();
        EXPECT_EQ(toastText(host()), c.toast);
        EXPECT_EQ(page->rightPage(), 1);
        EXPECT_EQ(layerOf<design::LoadingDialog>(), nullptr);
        const ChatModel &selected = chats->selectedChat();
        EXPECT_EQ(selected.id, chat.id);
        EXPECT_EQ(selected.idMotorista, chat.idMotorista);
        EXPECT_EQ(selected.nomeMotorista, chat.nomeMotorista);
        EXPECT_EQ(selected.driverFirebaseMessagingToken, chat.driverFirebaseMessagingToken);
        ASSERT_TRUE(waitUntil([&] { return page->messagesPage() && page->messagesPage()->driverName() == chat.nomeMotorista; }));
    }

    // A message sent there carries the chat's driver and reaches the driver.
    page->messagesPage()->inputText()->setText("Tudo certo?");
    runTask(page->messagesPage()->_sendAMessage());
    const QList<Document> sent = list("chats/c3/mensagens");
    ASSERT_EQ(sent.size(), 1);
    const MessageModel message = MessageModel::fromDocument(sent.first());
    EXPECT_EQ(message.motorista.id, "m-longe");
    EXPECT_EQ(message.motorista.firebaseMessagingToken, "token-m-longe");
    ASSERT_EQ(list("motoristas/m-longe/notificacoes").size(), 1);
    EXPECT_EQ(NotificationModel::fromDocument(list("motoristas/m-longe/notificacoes").first()).enviadoPara, "m-longe");
}

TEST_F(ChatsPageTest, TheNewChatDialogOffersDriversWithoutAChatAndStartsOne) {
    seedDocument("motoristas/m1", driverNamed("João Motorista", "token-joao"));
    seedDocument("motoristas/m2", driverNamed("Maria Motorista"));
    seedDocument("fretes/f1", freightOf(kCompanyId, "m1", at(2024, 5, 1)).toMap());
    seedDocument("fretes/f2", freightOf(kCompanyId, "m2", at(2024, 5, 2)).toMap());
    seedDocument("fretes/f3", freightOf(kCompanyId, "m1", at(2024, 5, 3)).toMap());
    seedChat("c-m2", kCompanyId, "m2", at(2024, 5, 1, 10));

    ChatsPage *page = openSection();
    // The idle panel's button opens the dialog.
    auto *idle = qobject_cast<ClosedChatPage *>(page->pagesView()->pageWidget(0));
    ASSERT_NE(idle, nullptr);
    tap(idle->newChatButton());
    NewChatDialog *dialog = layerOf<NewChatDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->state(), NewChatDialog::State::Loading);
    ASSERT_TRUE(waitUntil([&] { return dialog->state() == NewChatDialog::State::Drivers; }));
    ASSERT_EQ(dialog->drivers().size(), 1) << "Maria already has a chat; João is offered once";
    EXPECT_EQ(dialog->drivers().first().id, "m1");
    testing_support::saveSnapshot(window.get(), "chats_new_chat_dialog");

    auto cards = dialog->findChildren<design::UserNewChatCard *>();
    ASSERT_EQ(cards.size(), 1);
    tap(cards.first());
    ASSERT_TRUE(waitUntil([&] { return layerOf<NewChatDialog>() == nullptr; }));
    EXPECT_EQ(page->rightPage(), 1);
    const ChatModel selected = chats->selectedChat();
    ASSERT_FALSE(selected.id.isEmpty());
    EXPECT_EQ(selected.nomeMotorista, "João Motorista");
    const ChatModel stored = ChatModel::fromDocument(read("chats/" + selected.id));
    EXPECT_EQ(stored.idEmpresa, kCompanyId);
    EXPECT_EQ(stored.nomeEmpresa, home->currentCompany().razaoSocial);
    EXPECT_EQ(stored.idMotorista, "m1");
    EXPECT_EQ(stored.driverFirebaseMessagingToken, "token-joao");
    EXPECT_EQ(list("chats").size(), 2);

    // From the header, with every driver already in a chat: the empty texts.
    tap(page->newChatTab());
    dialog = layerOf<NewChatDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->state() == NewChatDialog::State::Empty; }));
    testing_support::saveSnapshot(window.get(), "chats_new_chat_dialog_empty");
}

// While the workspace holds the company's freights live, the dialog takes
// their drivers from there and reads no freight; otherwise it reads them.
TEST_F(ChatsPageTest, TheNewChatDialogTakesTheDriversOfTheFreightsHeldLive) {
    for (const char *id : {"m1", "m2", "m3", "m4"}) seedDocument(QStringLiteral("motoristas/") + id, driverNamed(id));
    seedDocument("fretes/f1", freightOf(kCompanyId, "m1", at(2024, 5, 1)).toMap());
    seedChat("c-m4", kCompanyId, "m4", at(2024, 5, 1, 10));
    // Held: a newer state than the stored one, with a repeat, a freight without
    // a driver and a driver who already has a chat.
    QList<FreightModel> held;
    for (const char *driver : {"m3", "", "m2", "m3", "m4"}) held.append(freightOf(kCompanyId, driver, at(2024, 5, 2)));
    bool holding = true;
    home->setHeldFreights([&](const QString &companyId) -> const QList<FreightModel> * {
        return holding && companyId == kCompanyId ? &held : nullptr;
    });
    auto freightReads = [&] {
        int n = 0;
        for (const auto &r : sandbox().recordedRequests())
            if (QString::fromStdString(r.value("path", "") + r.value("body", "")).contains("fretes")) ++n;
        return n;
    };
    auto offered = [&] {
        QStringList ids;
        for (const DriverModel &d : layerOf<NewChatDialog>()->drivers()) ids.append(d.id);
        host()->layers().last().close();
        return ids;
    };
    ChatsPage *page = openSection();

    sandbox().clearRecordedRequests();
    page->openNewChatDialog(false);
    ASSERT_TRUE(waitUntil([&] { return layerOf<NewChatDialog>()->state() == NewChatDialog::State::Drivers; }));
    EXPECT_EQ(offered(), QStringList({"m3", "m2"}));
    EXPECT_EQ(freightReads(), 0);

    holding = false;
    page->openNewChatDialog(false);
    ASSERT_TRUE(waitUntil([&] { return layerOf<NewChatDialog>()->state() == NewChatDialog::State::Drivers; }));
    EXPECT_EQ(offered(), QStringList({"m1"})) << "nothing held: the stored freights";
    EXPECT_GT(freightReads(), 0);
}

TEST_F(ChatsPageTest, AFailedLinkedDriversCallShowsTheHintAndAFailedStartChangesNothing) {
    seedDocument("motoristas/m1", driverNamed("João Motorista"));
    seedDocument("fretes/f1", freightOf(kCompanyId, "m1", at(2024, 5, 1)).toMap());
    ChatsPage *page = openSection();

    sandbox().injectFault(sandbox::Fault{"firestore.batchGet", 503});
    page->openNewChatDialog(false);
    NewChatDialog *dialog = layerOf<NewChatDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->state() == NewChatDialog::State::Failed; }));
    sandbox().clearFaults();
    host()->layers().last().close();

    page->openNewChatDialog(false);
    dialog = layerOf<NewChatDialog>();
    ASSERT_TRUE(waitUntil([&] { return dialog->state() == NewChatDialog::State::Drivers; }));
    sandbox().injectFault(sandbox::Fault{"firestore.commit", 503});
    runTask(dialog->startChat(dialog->drivers().first()));
    EXPECT_EQ(layerOf<NewChatDialog>(), dialog) << "the dialog stays open";
    EXPECT_TRUE(chats->selectedChat().id.isEmpty());
    EXPECT_EQ(page->rightPage(), 0);
    sandbox().clearFaults();
}

// From the keyboard: Enter on a chat's card opens it with the keys in the
// message field, the first time and when the chat is open already.
TEST_F(ChatsPageTest, EnterOnAChatCardOpensItWithTheKeysInTheMessageField) {
    seedDocument("motoristas/m1", driverNamed("João Motorista"));
    seedChat("c1", kCompanyId, "m1", at(2024, 5, 1, 10));
    ChatsPage *page = openSection();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(waitUntil([&] { return page->chatCards().size() == 1; }));
    for (const char *round : {"closed", "open already"}) {
        SCOPED_TRACE(round);
        UserRecentChatCard *card = page->chatCards()[0];
        card->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(card->hasFocus() || card->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return page->rightPage() == 1 && page->messagesPage() && host()->layerCount() == 0; }));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        MessagesPage *messages = page->messagesPage();
        QWidget *now = QApplication::focusWidget();
        ASSERT_TRUE(now && (now == static_cast<QWidget *>(messages->inputField()) || messages->inputField()->isAncestorOf(now)))
            << "the focus is on " << (now ? now->metaObject()->className() : "nothing");
        messages->inputText()->clear();
        QTest::keyClicks(now, QStringLiteral("Bom dia"));
        EXPECT_EQ(messages->inputText()->text(), "Bom dia");
    }
    // Tab reads the screen column by column: the heading, the list, then the
    // open chat, though the list's card was made after the chat's controls.
    const auto indexOf = [](const QList<QWidget *> &walk, QWidget *part) {
        for (qsizetype i = 0; i < walk.size(); ++i)
            if (walk[i] == part || part->isAncestorOf(walk[i])) return i;
        return qsizetype(-1);
    };
    page->newChatTab()->setFocus(Qt::TabFocusReason);
    QList<QWidget *> walk{page->newChatTab()};
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || walk.contains(now)) break;
        walk << now;
    }
    MessagesPage *messages = page->messagesPage();
    const qsizetype card = indexOf(walk, page->chatCards()[0]), back = indexOf(walk, messages->backButton()),
                    field = indexOf(walk, messages->inputField()), send = indexOf(walk, messages->sendButton());
    EXPECT_TRUE(card == 1 && card < back && back < field && field < send)
        << "card " << card << ", back " << back << ", field " << field << ", send " << send;
    walk.last()->setFocus(Qt::TabFocusReason);
    for (qsizetype i = walk.size() - 1; i > 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), walk[i - 1]) << "Shift+Tab walks back the same way";
    }
}

TEST_F(ChatsPageTest, ALongListOpensOnItsNewestChatsAndThenHoldsEveryChat) {
    for (int i = 0; i < 45; ++i)
        seedChat(QStringLiteral("c-%1").arg(i, 2, 10, QLatin1Char('0')), kCompanyId, QStringLiteral("m%1").arg(i),
                 at(2024, 5, 1, 8).addSecs(60 * i));
    seedChat("c-outra", kOtherCompanyId, "m1", at(2024, 6, 1, 8));
    sandbox().clearRecordedRequests();
    ChatsPage *page = openSection();
    // The first screen comes from one limited read; the live list brings the rest.
    ASSERT_TRUE(waitUntil([&] { return page->rowWindow()->rowCount() == 45; }));
    ASSERT_FALSE(page->chatCards().isEmpty());
    EXPECT_EQ(page->chatCards().first()->inputs().chat.id, "c-44");
    EXPECT_LT(page->chatCards().size(), 45) << "only the rows in view are built";
    int limitedReads = 0;
    for (const auto &r : sandbox().recordedRequests()) {
        const std::string route = r.value("route", "");
        EXPECT_NE(route, "firestore.list") << "the whole collection was listed";
        if (route == "firestore.runQuery" && r.value("body", "").find("\"limit\"") != std::string::npos) ++limitedReads;
    }
    EXPECT_EQ(limitedReads, 1);
}
