// The messages dialog with a driver, offscreen against the sandbox, the
// drivers' application played by the sandbox's peer: opening a chat, the
// thread with its day separators, marking as seen, sending and the
// driver's unread-messages notification.

#include "app/modules/home/pages/messages_dialog.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/chat/message_card_web.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/validated_text_field.h"
#include "messages_dialog_fixture.h"
#include "chat_input_checks.h"
#include "support/toast_text.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace home_testing;
using models_fixtures::at;

namespace {

// Id of the chat that seedChat stores; tests that skip seedChat get a chat the dialog creates,
// with an id of its own.
const QString kChatId = QStringLiteral("chat-1");

class MessagesDialogTest : public WorkspaceDialogsTest {
protected:
    void seedChat() {
        ChatModel chat = chatBetween(kCompanyId, kDriverId);
        chat.nomeEmpresa = QStringLiteral("Transportes Araucária Ltda");
        chat.nomeMotorista = QStringLiteral("João Lima");
        seedDocument("chats/" + kChatId, chat.toMap());
    }
    void seedMessage(const QString &id, const MessageModel &m) {
        seedDocument("chats/" + kChatId + "/mensagens/" + id, m.toMap());
    }
    // The controller reads the driver record before the dialog opens. EXPECT rather than ASSERT
    // lets the cast return null when nothing opened, so callers check for null.
    MessagesDialog *openOnChat() {
        DriverModel driver = runTask(controller->getDriverData(kDriverId));
        design::LayerHandle handle = runTask(openMessagesDialogWith(window.get(), controller, driver));
        EXPECT_TRUE(handle.isOpen());
        return qobject_cast<MessagesDialog *>(handle.content());
    }
    QList<Document> driverNotifications() { return list("motoristas/" + kDriverId + "/notificacoes"); }
    // Filters every stored chat by its id_motorista field, because a chat created by the dialog
    // has an id the test cannot know in advance.
    QList<Document> chatsOfDriver() {
        QList<Document> out;
        for (const Document &d : list("chats"))
            if (d["id_motorista"].toString() == kDriverId) out.append(d);
        return out;
    }
};

} // namespace

// dateIsBefore is checked in both argument orders, so it has to mean "on a different calendar day"
// either way round. 00:00 and 23:59 of one day give false. Differences of a year, of a month, or
// of one minute across midnight give true.
TEST(MessagesDialogDays, DifferentCalendarDaysOnly) {
    struct Case {
        QDateTime a, b;
        bool differ;
    } cases[] = {
        {at(2024, 5, 3, 0, 0), at(2024, 5, 3, 23, 59), false},
        {at(2023, 5, 3, 12), at(2024, 5, 3, 12), true},
        {at(2024, 4, 3, 12), at(2024, 5, 3, 12), true},
        {at(2024, 5, 3, 23, 59), at(2024, 5, 4, 0, 0), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MessagesDialog::dateIsBefore(c.a, c.b), c.differ) << c.a.toString().toStdString();
        EXPECT_EQ(MessagesDialog::dateIsBefore(c.b, c.a), c.differ);
    }
}

TEST_F(MessagesDialogTest, OpeningForADriverWithoutAChatCreatesOneThenFindsIt) {
    seedWorkspace();
    // The precondition: no chat names this driver yet, so opening the dialog must create one.
    ASSERT_TRUE(chatsOfDriver().isEmpty());

    MessagesDialog *dialog = openOnChat();
    ASSERT_NE(dialog, nullptr);
    const QList<Document> chats = chatsOfDriver();
    ASSERT_EQ(chats.size(), 1);
    // Names, token and picture are expected to come from the company and driver records that
    // seedWorkspace stored, not from a seeded chat.
    const ChatModel stored = ChatModel::fromDocument(chats.first());
    EXPECT_EQ(stored.idEmpresa, kCompanyId);
    EXPECT_EQ(stored.nomeEmpresa, "Transportes Araucária Ltda");
    EXPECT_EQ(stored.nomeMotorista, "João Lima");
    EXPECT_EQ(stored.driverFirebaseMessagingToken, "token-1");
    EXPECT_EQ(stored.imagemPerfilMotorista, QByteArray("perfil"));
    EXPECT_EQ(controller->selectedChat().id, stored.id);

    // What the user sees: the driver's name, an empty thread, the input; 70 % of the window.
    EXPECT_EQ(dialog->driverName(), "João Lima");
    EXPECT_TRUE(dialog->threadRows().isEmpty());
    EXPECT_TRUE(dialog->threadErrorText().isEmpty());
    // 70 % of 1366 by 768 is 956.2 by 537.6; the expected 956 by 537 shows both sides are
    // truncated, not rounded.
    EXPECT_EQ(dialog->findChild<QWidget *>("MessagesDialogContent")->size(), QSize(956, 537));
    snapshot(window.get(), "messages_dialog_new_chat");

    // The back button closes the dialog's layer; after the events are pumped the host holds no
    // layers.
    dialog->backButton()->click();
    settle();
    EXPECT_EQ(host->layerCount(), 0);

    // Opening again must find the chat created above: the count stays at one and the same chat is
    // selected.
    dialog = openOnChat();
    EXPECT_EQ(chatsOfDriver().size(), 1);
    EXPECT_EQ(controller->selectedChat().id, stored.id);
}

TEST_F(MessagesDialogTest, ADriverKnownOnlyByIdAndNameGetsTheRestFromItsChat) {
    seedWorkspace();
    seedChat();
    // As a complaint names its driver when the record cannot be read.
    DriverModel named = DriverModel::create();
    named.id = kDriverId;
    named.nome = "João Lima";
    // The driver carries only an id and a name, so the selected chat and its token can only come
    // from the chat stored by seedChat.
    design::LayerHandle handle = runTask(openMessagesDialogWith(window.get(), controller, named));
    ASSERT_TRUE(handle.isOpen());
    EXPECT_EQ(controller->selectedChat().id, kChatId);
    EXPECT_EQ(controller->selectedChat().driverFirebaseMessagingToken, "token-" + kDriverId);
    EXPECT_EQ(chatsOfDriver().size(), 1) << "the stored chat, no second one";
}

TEST_F(MessagesDialogTest, ThreadShowsEachDaysSeparatorAndMarksOnlyTheDriversMessagesSeen) {
    seedWorkspace();
    seedChat();
    // Stored out of order on purpose.
    seedMessage("m3", messageOf(true, "Pode sim, às 14h.", at(2024, 5, 3, 9, 10)));
    seedMessage("m1", messageOf(false, "Bom dia! O frete ainda está disponível?", at(2024, 5, 1, 8, 0)));
    seedMessage("m4", messageOf(false, "Combinado, obrigado.", at(2024, 5, 3, 9, 30)));
    // m2 is the company's and is stored already seen, so it plays no part in the seen checks
    // below.
    seedMessage("m2", messageOf(true, "Está sim.", at(2024, 5, 1, 8, 5), true));
    seedMessage("m5", messageOf(false, "Cheguei ao armazém.", at(2024, 5, 4, 0, 0)));

    MessagesDialog *dialog = openOnChat();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->threadRows().size() == 5; }));
    const QStringList expected{"Bom dia! O frete ainda está disponível?", "Está sim.", "Pode sim, às 14h.",
                               "Combinado, obrigado.", "Cheguei ao armazém."};
    const QList<bool> separated{true, false, true, false, true};
    for (int i = 0; i < 5; ++i) {
        QWidget *row = dialog->threadRows().at(i);
        auto *dated = qobject_cast<design::DateMessageCard *>(row);
        EXPECT_EQ(dated != nullptr, separated.at(i)) << i;
        // Each row is exactly one of the two kinds. A dated card carries its message inside it, so
        // it is not itself a MessageCardWeb.
        EXPECT_NE(qobject_cast<design::MessageCardWeb *>(row) != nullptr, separated.at(i)) << i;
    }
    EXPECT_EQ(qobject_cast<design::DateMessageCard *>(dialog->threadRows().first())->dayText(), "01 de maio");

    // The driver's messages become seen; the company's own unseen one stays as it is.
    ASSERT_TRUE(waitUntil([&] {
        return read("chats/" + kChatId + "/mensagens/m1")["visualizado"].toBool() &&
               read("chats/" + kChatId + "/mensagens/m4")["visualizado"].toBool() &&
               read("chats/" + kChatId + "/mensagens/m5")["visualizado"].toBool();
    }));
    // m3 is the company's own message stored unseen; the dialog must not mark it.
    EXPECT_FALSE(read("chats/" + kChatId + "/mensagens/m3")["visualizado"].toBool());

    // The list opens at the newest message.
    settle();
    QScrollBar *bar = dialog->threadView()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    snapshot(window.get(), "messages_dialog_thread");

    // A reply of the driver appears at the bottom, live.
    act("driver-reply", {{"chat", kChatId.toStdString()}, {"text", "Já estou saindo."}});
    ASSERT_TRUE(waitUntil([&] { return dialog->threadRows().size() == 6; }));
    auto *last = dialog->threadRows().last();
    auto *lastCard = qobject_cast<design::MessageCardWeb *>(last);
    auto *lastDated = qobject_cast<design::DateMessageCard *>(last);
    // The reply may or may not start a new day after 4 May, so either row kind is accepted, and
    // the sender is read from the inner card of a dated row.
    ASSERT_TRUE(lastCard || lastDated);
    EXPECT_FALSE((lastCard ? lastCard : lastDated->messageCard())->fromCompany());
}

TEST_F(MessagesDialogTest, TheMessageFieldGrowsToShowFiveLines) {
    seedWorkspace();
    seedChat();
    MessagesDialog *page = openOnChat();
    testing_support::expectTheFieldGrowsToShowFiveLines(page->inputField(), page->inputText());
}

TEST_F(MessagesDialogTest, SendingKeepsTheSpacesAndTellsTheDriverHowManyAreUnread) {
    seedWorkspace();
    seedChat();
    MessagesDialog *dialog = openOnChat();
    ASSERT_NE(dialog, nullptr);

    // Only spaces: nothing is sent, the field keeps them.
    dialog->inputText()->setText("   ");
    dialog->sendButton()->click();
    settle();
    EXPECT_EQ(dialog->inputText()->text(), "   ");
    EXPECT_TRUE(list("chats/" + kChatId + "/mensagens").isEmpty());
    EXPECT_TRUE(driverNotifications().isEmpty());

    // Leading and trailing spaces are stored unchanged, and the field is cleared at the click
    // itself, before the store answers.
    dialog->inputText()->setText("  Olá, João!  ");
    dialog->sendButton()->click();
    EXPECT_EQ(dialog->inputText()->text(), "");
    ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
    const QList<Document> stored = list("chats/" + kChatId + "/mensagens");
    ASSERT_EQ(stored.size(), 1);
    const MessageModel sent = MessageModel::fromDocument(stored.first());
    EXPECT_EQ(sent.mensagem, "  Olá, João!  ");
    EXPECT_EQ(sent.empresa.id, "uid-ana");
    EXPECT_EQ(sent.empresa.nome, "Ana Souza");
    EXPECT_EQ(sent.motorista.id, kDriverId);
    EXPECT_EQ(sent.motorista.firebaseMessagingToken, "token-1");  // the driver's, through the selected chat
    EXPECT_TRUE(sent.mensagemEnviadaPelaEmpresa);
    EXPECT_FALSE(sent.visualizado);
    EXPECT_FALSE(sent.imagem.has_value());

    QList<Document> notes = driverNotifications();
    ASSERT_EQ(notes.size(), 1);
    NotificationModel first = NotificationModel::fromDocument(notes.first());
    EXPECT_EQ(first.tipo, "mensagem");
    // With one unread message the title uses the singular; the second send below switches it to
    // the plural.
    EXPECT_EQ(first.titulo, "Você possui 1 mensagem não lida de Transportes Araucária Ltda");
    EXPECT_EQ(first.enviadoPor, kCompanyId);
    EXPECT_EQ(first.enviadoPara, kDriverId);
    EXPECT_EQ(first.idObjetoGeradorNotificacao, kChatId);

    // A second one before the driver reads: a new notification counting two.
    dialog->inputText()->setText("Consegue amanhã?");
    dialog->sendButton()->click();
    ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
    notes = driverNotifications();
    ASSERT_EQ(notes.size(), 2);
    QStringList titles;
    for (const Document &d : notes) titles << NotificationModel::fromDocument(d).titulo;
    // Checked by content rather than by position, since the order of the listed notifications is
    // not relied on.
    EXPECT_TRUE(titles.contains("Você possui 2 mensagens não lidas de Transportes Araucária Ltda"));
    ASSERT_TRUE(waitUntil([&] { return dialog->threadRows().size() == 2; }));

    // Enter in the field sends too.
    QWidget *editor = dialog->inputField()->editor();
    editor->setFocus();
    // Typed without the accent, so it does not match "Até logo".
    QTest::keyClicks(editor, "Ate logo");  // keyClicks takes ASCII only
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
    EXPECT_EQ(dialog->inputText()->text(), "");
    ASSERT_TRUE(waitUntil([&] { return dialog->threadRows().size() == 3; }));
    snapshot(window.get(), "messages_dialog_sent");
}

TEST_F(MessagesDialogTest, AFailedStoreKeepsTheTextAndAStoredMessageCountsAsSent) {
    seedWorkspace();
    seedChat();
    MessagesDialog *dialog = openOnChat();
    ASSERT_NE(dialog, nullptr);
    auto storedTexts = [&] {
        QStringList texts;
        for (const Document &d : list("chats/" + kChatId + "/mensagens")) texts << d["mensagem"].toString();
        return texts;
    };

    // The add fails: nothing stored, the text stays for another try, and
    // with everything read no notification is written.
    sandbox().injectFault(sandbox::Fault{"firestore.commit", 503, 0, false, 1});
    dialog->inputText()->setText("Vai falhar");
    dialog->sendButton()->click();
    ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
    EXPECT_EQ(dialog->inputText()->text(), "Vai falhar");
    EXPECT_EQ(testing_support::toastText(window.get()), "Não foi possível enviar a mensagem. Tente novamente.");
    EXPECT_TRUE(storedTexts().isEmpty());
    // The company's messages are the only ones in the chat and none is unread, so there is nothing
    // to notify about.
    EXPECT_TRUE(driverNotifications().isEmpty());

    // The add lands but the chat's time does not: sent, nothing put back, so
    // pressing send again stores no copy.
    failCommitsAfter(1, 503, 1);
    dialog->inputText()->setText("Chegou");
    dialog->sendButton()->click();
    ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
    // The field is empty after the counted send, so this second click stores nothing, which is
    // what the single "Chegou" below proves.
    dialog->sendButton()->click();
    settle();
    // Faults are cleared before the store is read, so the checks see the sandbox's actual data.
    sandbox().clearFaults();
    EXPECT_EQ(dialog->inputText()->text(), "");
    EXPECT_EQ(storedTexts(), QStringList({"Chegou"}));
    EXPECT_EQ(driverNotifications().size(), 1) << "the driver is told of the stored message";
}

TEST_F(MessagesDialogTest, AFailingThreadShowsTheErrorAndKeepsTheInput) {
    seedWorkspace();
    seedChat();
    // Only the listing of the chat's messages fails; the chat itself and the other services still
    // answer.
    sandbox().injectFault(sandbox::Fault{"/v1/projects/" + projectId() + "/databases/(default)/documents/chats/" +
                                             kChatId + "/mensagens",
                                         503});
    MessagesDialog *dialog = openOnChat();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !dialog->threadErrorText().isEmpty(); }));
    EXPECT_TRUE(dialog->threadErrorText().startsWith("Erro ao carregar mensagens.\nErro: "));
    // A failed thread still leaves the input enabled and the send button visible.
    EXPECT_TRUE(dialog->inputField()->isEnabled());
    EXPECT_TRUE(dialog->sendButton()->isVisible());
    snapshot(window.get(), "messages_dialog_error");
}
