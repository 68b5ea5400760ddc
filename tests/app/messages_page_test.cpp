// The messages page offscreen against the sandbox: the thread in time order
// with a separator over each day's first message, marking the driver's
// messages seen, sending texts and pictures, and the driver's notification
// after each send, with the driver reading through the sandbox's peers.

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "app/modules/home/submodules/chats/pages/messages_page.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/chat/message_card_web.h"
#include "design_system/widgets/desktop/chat/message_thread.h"
#include "design_system/widgets/shared/live_data_notice.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "home_sandbox_fixture.h"
#include "platform/desktop/image_picker.h"
#include "sandbox/peers/peer_actions.h"
#include "chat_input_checks.h"
#include "support/toast_text.h"
#include "support/widget_snapshot.h"
#include "support/image_bytes.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QScrollArea>
#include <QScrollBar>
#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

using namespace home_testing;
using models_fixtures::at;

namespace {

// Before every test it signs Ana in, stores the company, driver m1 with token-joao and chat c1,
// and loads the user and company into a HomeController. It then gives a ChatController chat c1 as
// the selected chat against that company and driver. A scripted picker is made the current image
// picker, and an empty window with a vertical layout waits for a page.
class MessagesPageTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        signInAs("ana@empresa.com", "senha-forte-1", "uid-ana");
        UserModel user = userWithEmail("ana@empresa.com");
        seedDocument("usuarios/uid-ana", user.toMap());
        seedDocument("empresas/" + kCompanyId, models_fixtures::sampleCompany().toMap());
        seedDocument("motoristas/m1", driverNamed("João Motorista", "token-joao"));
        ChatModel chat = chatBetween(kCompanyId, "m1");
        seedDocument("chats/c1", chat.toMap());
        // The copy passed to switchSelectedChat has to carry c1, the id of the path it was stored
        // under.
        chat.id = "c1";

        home = std::make_shared<HomeController>(std::make_shared<HomeRepository>(*refs, *auth),
                                                std::make_unique<ChatRepository>(*refs));
        runTask(home->getCurrentUserData());
        runTask(home->getCompanyData(kCompanyId));
        chats = std::make_shared<ChatController>(std::make_shared<ChatRepository>(*refs));
        // It comes after both runTask calls, because it needs the loaded company and the driver
        // read from the store.
        chats->switchSelectedChat(chat, home->currentCompany(), runTask(home->getDriverData("m1")));

        picker = std::make_shared<platform::desktop::ScriptedImagePicker>();
        platform::desktop::ImagePicker::setCurrent(picker);
        window = std::make_unique<QWidget>();
        window->resize(900, 760);
        // The layout becomes the window's own; openPage adds pages to it.
        new QVBoxLayout(window.get());
    }
    void TearDown() override {
        window.reset();
        // The picker is reset to null before the controllers go, so later tests do not reach this
        // test's scripted picker.
        platform::desktop::ImagePicker::setCurrent(nullptr);
        chats.reset();
        home.reset();
        HomeSandboxTest::TearDown();
    }

    MessagesPage *openPage() {
        // The back callback only counts clicks in backs. The window owns the page once it is added
        // to the layout.
        auto *page = new MessagesPage([this] { ++backs; }, home, chats);
        window->layout()->addWidget(page);
        window->show();
        QCoreApplication::processEvents();
        return page;
    }
    // Messages of the chat as stored, oldest first.
    QList<MessageModel> stored() {
        QList<MessageModel> all;
        for (const Document &d : list("chats/c1/mensagens")) all.append(MessageModel::fromDocument(d));
        // Sorted by enviadoEm, so that the tests' indices mean send order whatever order the list
        // returns.
        std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.enviadoEm < b.enviadoEm; });
        return all;
    }
    QList<NotificationModel> driverNotifications() {
        QList<NotificationModel> all;
        for (const Document &d : list("motoristas/m1/notificacoes")) all.append(NotificationModel::fromDocument(d));
        return all;
    }
    // A small picture file on disk and its bytes.
    QString pictureFile(QByteArray *bytes) {
        *bytes = testing_support::filledPng(QSize(24, 16), QColor(0x6B, 0xA5, 0x39));
        const QString path = files.filePath("foto.png");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(*bytes);
        return path;
    }
    void type(MessagesPage *page, const QString &text) { page->inputText()->setText(text); }
    // A chat of total messages a minute apart, m000 the oldest.
    void seedThread(int total) {
        sandbox::Json docs = sandbox::Json::array();
        for (int i = 0; i < total; ++i) {
            // Even i is the company's and odd i the driver's. Every message is stored already
            // seen, one minute after the one before it, from 08:00 on 1 May. The text is the
            // unpadded "m%1", such as "m7".
            const MessageModel m = messageOf(i % 2 == 0, QStringLiteral("m%1").arg(i), at(2024, 5, 1, 8).addSecs(qint64(i) * 60), true);
            // The path id is padded to three digits, so m7 is stored as m007, and 130 messages run
            // from m000 to m129.
            docs.push_back(sandbox::Json{{"path", QStringLiteral("chats/c1/mensagens/m%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()},
                                         {"fields", platform::firestore::Value::mapToWire(m.toMap())}});
        }
        // All documents go into the sandbox in one seed call rather than one write each.
        sandbox().seed(sandbox::Json{{"documents", docs}});
    }

    std::shared_ptr<HomeController> home;
    std::shared_ptr<ChatController> chats;
    std::shared_ptr<platform::desktop::ScriptedImagePicker> picker;
    std::unique_ptr<QWidget> window;
    QTemporaryDir files;
    int backs = 0;
};

} // namespace

TEST_F(MessagesPageTest, TheThreadIsInTimeOrderWithASeparatorOverEachDaysFirstMessage) {
    // Stored out of order; three days.
    const struct {
        const char *id;
        bool byCompany;
        QDateTime at;
    } seeded[] = {
        {"e", true, at(2024, 5, 3, 9, 0)},  {"a", false, at(2024, 5, 1, 8, 0)}, {"c", false, at(2024, 5, 2, 7, 0)},
        {"b", true, at(2024, 5, 1, 23, 59)}, {"d", true, at(2024, 5, 2, 18, 0)},
    };
    // Stored as e, a, c, b, d. The separators are expected on a (1 May), c (2 May, after b at
    // 23:59 of 1 May) and e (3 May).
    for (const auto &m : seeded)
        seedDocument(QStringLiteral("chats/c1/mensagens/") + m.id, messageOf(m.byCompany, m.id, m.at).toMap());

    MessagesPage *page = openPage();
    EXPECT_EQ(page->driverName(), "João Motorista");
    ASSERT_TRUE(waitUntil([&] { return page->shownMessages().size() == 5; }));
    QStringList order;
    for (const auto &m : page->shownMessages()) order.append(m.id);
    EXPECT_EQ(order, QStringList({"a", "b", "c", "d", "e"}));
    const QList<QWidget *> rows = page->threadRows();
    ASSERT_EQ(rows.size(), 5);
    const bool separators[] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(qobject_cast<design::DateMessageCard *>(rows[i]) != nullptr, separators[i]) << "row " << i;

    // The driver's messages are marked seen; the company's never by this page.
    ASSERT_TRUE(waitUntil([&] {
        const auto all = stored();
        // Indices follow time order, so all[0] is a and all[2] is c, the driver's two messages.
        return all[0].visualizado && all[2].visualizado;
    }));
    for (const MessageModel &m : stored())
        if (m.mensagemEnviadaPelaEmpresa) { EXPECT_FALSE(m.visualizado) << m.id.toStdString(); }
    testing_support::saveSnapshot(window.get(), "messages_page_thread");

    // A new message lands at the bottom.
    sandbox::peers::runPeerAction(sandbox().services(), "driver-reply", {{"chat", "c1"}, {"text", "Novo"}});
    ASSERT_TRUE(waitUntil([&] { return page->shownMessages().size() == 6; }));
    EXPECT_EQ(page->shownMessages().last().mensagem, "Novo");
    EXPECT_EQ(backs, 0);
    // One click runs the callback once, while the reply above left it untouched.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
}

TEST_F(MessagesPageTest, AnEmptyChatShowsItsTextAndAFailedStreamTheErrorPanel) {
    auto *page = new MessagesPage([] {}, home, chats);
    // Checked before the page is shown: until the stream answers, the state is Loading and not
    // NoMessages.
    EXPECT_EQ(page->threadState(), MessagesPage::ThreadState::Loading) << "no \"no messages\" text before the stream answers";
    window->layout()->addWidget(page);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return page->threadState() == MessagesPage::ThreadState::NoMessages; }));
    testing_support::saveSnapshot(window.get(), "messages_page_empty");
    // Deleting the first page removes it from the layout, so the second page stands alone.
    delete page;

    // Both the live listen and the plain list fail, so the page has no way to get the thread and
    // must reach Failed.
    sandbox().injectFault(sandbox::Fault{"firestore.listen", 503});
    sandbox().injectFault(sandbox::Fault{"firestore.list", 503});
    page = openPage();
    ASSERT_TRUE(waitUntil([&] { return page->threadState() == MessagesPage::ThreadState::Failed; }));
    testing_support::saveSnapshot(window.get(), "messages_page_failed");
    sandbox().clearFaults();
}

TEST_F(MessagesPageTest, SendsTextsAndPicturesAsTypedAndDropsTheAttachmentAfterEachSend) {
    MessagesPage *page = openPage();

    type(page, "   ");
    // Called directly and awaited, so the store can be read right after without waiting on events.
    runTask(page->_sendAMessage());
    EXPECT_TRUE(stored().isEmpty()) << "only spaces and no picture sends nothing";
    EXPECT_EQ(page->inputText()->text(), "   ");

    QByteArray bytes;
    picker->queue(pictureFile(&bytes));
    runTask(page->_chooseImage());
    EXPECT_TRUE(page->hasAttachment());
    // With a picture chosen, the page shows its attachment note until the send clears it.
    EXPECT_TRUE(page->showsAttachmentNote());
    testing_support::saveSnapshot(window.get(), "messages_page_attachment");
    runTask(page->_sendAMessage());
    EXPECT_TRUE(page->inputText()->text().isEmpty());
    EXPECT_FALSE(page->showsAttachmentNote());
    ASSERT_EQ(stored().size(), 1);
    const MessageModel first = stored().first();
    // Spaces are enough when a picture goes with them, and they are stored as typed.
    EXPECT_EQ(first.mensagem, "   ") << "the text exactly as typed";
    ASSERT_TRUE(first.imagem.has_value());
    // The picture is stored as base64 text, which decodes back to the file's own bytes.
    EXPECT_EQ(QByteArray::fromBase64(first.imagem->toLatin1()), bytes) << "the file's bytes, unchanged";
    EXPECT_EQ(first.empresa.id, home->currentUser().id);
    EXPECT_EQ(first.empresa.nome, "Ana Souza");
    EXPECT_EQ(first.motorista.id, "m1");
    EXPECT_EQ(first.motorista.firebaseMessagingToken, "token-joao");
    EXPECT_TRUE(first.enviado);
    EXPECT_TRUE(first.mensagemEnviadaPelaEmpresa);
    EXPECT_FALSE(first.visualizado);

    type(page, "Sem foto agora");
    runTask(page->_sendAMessage());
    ASSERT_EQ(stored().size(), 2);
    // The attachment is dropped after each send, so a following text-only send carries no picture.
    EXPECT_FALSE(stored()[1].imagem.has_value()) << "the next send carries no picture";

    // A picture alone; a cancelled pick changes nothing.
    picker->queue(std::nullopt);
    runTask(page->_chooseImage());
    EXPECT_FALSE(page->hasAttachment());
    picker->queue(pictureFile(&bytes));
    runTask(page->_chooseImage());
    runTask(page->_sendAMessage());
    ASSERT_EQ(stored().size(), 3);
    // A picture alone is stored with an empty text.
    EXPECT_EQ(stored()[2].mensagem, "");
    EXPECT_TRUE(stored()[2].imagem.has_value());

    // The thread shows them as they were stored, the newest at the bottom.
    ASSERT_TRUE(waitUntil([&] { return page->shownMessages().size() == 3; }));
    EXPECT_EQ(page->shownMessages().first().mensagem, "   ");
    // The view ends at its scroll maximum, meaning the newest row is in view.
    EXPECT_EQ(page->threadView()->verticalScrollBar()->value(), page->threadView()->verticalScrollBar()->maximum());
    testing_support::saveSnapshot(window.get(), "messages_page_sent_pictures");
}

TEST_F(MessagesPageTest, APickedFileMustBeAPictureAndALargePhotoIsCompressedToFit) {
    MessagesPage *page = openPage();
    auto fileWith = [&](const QString &name, const QByteArray &bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    };
    // A camera-sized photo whose file is well above what a chat document holds.
    QImage photo(900, 700, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
    const QByteArray large = testing_support::pngBytes(photo);
    // The file as picked is too large, so the accepted attachment must be a reworked picture, not
    // the file's bytes.
    ASSERT_GT(large.toBase64().size(), MessagesPage::kMaxPictureBase64);

    // A file that does not decode as a picture is refused with a toast and leaves no attachment.
    picker->queue(fileWith("notas.txt", "Não é uma foto"));
    runTask(page->_chooseImage());
    EXPECT_FALSE(page->hasAttachment());
    EXPECT_EQ(testing_support::toastText(window.get()), "O arquivo escolhido não é uma imagem.");

    picker->queue(fileWith("foto.png", large));
    runTask(page->_chooseImage());
    ASSERT_TRUE(page->hasAttachment());
    runTask(page->_sendAMessage());
    ASSERT_EQ(stored().size(), 1);
    const QByteArray sent = QByteArray::fromBase64(stored().first().imagem.value_or(QString()).toLatin1());
    // The bytes sent fit within kMaxPictureBase64 once encoded, and they still decode as an image.
    EXPECT_LE(sent.toBase64().size(), MessagesPage::kMaxPictureBase64);
    EXPECT_FALSE(QImage::fromData(sent).isNull()) << "still a picture";
    ASSERT_TRUE(waitUntil([&] { return page->shownMessages().size() == 1; }));
    testing_support::saveSnapshot(window.get(), "messages_page_compressed_photo");
}

TEST_F(MessagesPageTest, EnterInTheFieldSendsAndGivesTheFocusBack) {
    MessagesPage *page = openPage();
    // The window must be active before the editor can take the keyboard focus that the Return key
    // relies on.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    page->inputField()->editor()->setFocus();
    QTest::keyClicks(page->inputField()->editor(), "Oi, tudo bem");
    QTest::keyClick(page->inputField()->editor(), Qt::Key_Return);
    // Enter sends without the test calling the send task, so it waits both for the stored message
    // and for the page to leave its sending state.
    ASSERT_TRUE(waitUntil([&] { return stored().size() == 1 && !page->isSending(); }));
    EXPECT_EQ(stored().first().mensagem, "Oi, tudo bem");
    EXPECT_TRUE(page->inputText()->text().isEmpty());
    // After the send, the focus is back in the field's editor, ready for the next message.
    EXPECT_TRUE(page->inputField()->focusNode()->hasFocus());
}

TEST_F(MessagesPageTest, TheMessageFieldGrowsToShowFiveLines) {
    MessagesPage *page = openPage();
    testing_support::expectTheFieldGrowsToShowFiveLines(page->inputField(), page->inputText());
}

TEST_F(MessagesPageTest, EachSendWritesANotificationOfTheMessagesTheDriverHasNotRead) {
    MessagesPage *page = openPage();
    type(page, "Primeira");
    runTask(page->_sendAMessage());
    type(page, "Segunda");
    runTask(page->_sendAMessage());

    QList<NotificationModel> notes = driverNotifications();
    ASSERT_EQ(notes.size(), 2) << "a new document per send";
    // Sorted by enviadoEm, so notes[0] is the first send's notification, counting 1, and notes[1]
    // the second's, counting 2.
    std::sort(notes.begin(), notes.end(), [](const auto &a, const auto &b) { return a.enviadoEm < b.enviadoEm; });
    const QString company = home->currentCompany().razaoSocial;
    EXPECT_EQ(notes[0].titulo, "Você possui 1 mensagem não lida de " + company);
    EXPECT_EQ(notes[1].titulo, "Você possui 2 mensagens não lidas de " + company);
    EXPECT_EQ(notes[0].tipo, "mensagem");
    EXPECT_FALSE(notes[0].visualizado);
    EXPECT_EQ(notes[0].enviadoPor, kCompanyId);
    EXPECT_EQ(notes[0].enviadoPara, "m1");
    EXPECT_EQ(notes[0].idObjetoGeradorNotificacao, "c1");

    // The driver reads everything; a send that fails to store writes no
    // notification, and the typed text and the picture come back.
    sandbox::peers::runPeerAction(sandbox().services(), "driver-read-chat", {{"chat", "c1"}});
    QByteArray bytes;
    picker->queue(pictureFile(&bytes));
    runTask(page->_chooseImage());
    // One commit fails. The message is not stored, so the counts of stored messages and
    // notifications stay at two.
    sandbox().injectFault(sandbox::Fault{.route = "firestore.commit", .status = 503, .remaining = 1});
    type(page, "Não vai");
    runTask(page->_sendAMessage());
    sandbox().clearFaults();
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(driverNotifications().size(), 2);
    EXPECT_EQ(page->inputText()->text(), "Não vai");
    EXPECT_TRUE(page->hasAttachment());
    auto *toast = design::OverlayHost::of(window.get())->currentToast();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), "Não foi possível enviar a mensagem. Tente novamente.");

    // Stored, but the chat's time fails at first: it counts as sent and
    // nothing comes back to the field to be sent twice.
    failCommitsAfter(1, 503, 1);
    runTask(page->_sendAMessage());
    EXPECT_TRUE(page->inputText()->text().isEmpty());
    EXPECT_FALSE(page->hasAttachment());
    // The field and attachment are empty after the counted send, so this call stores nothing more;
    // the count of three below shows it.
    runTask(page->_sendAMessage());
    sandbox().clearFaults();
    EXPECT_EQ(stored().size(), 3);
    EXPECT_EQ(stored().last().mensagem, "Não vai");
    // The message that finally went out kept the picture chosen before the failed send.
    EXPECT_EQ(QByteArray::fromBase64(stored().last().imagem.value_or(QString()).toLatin1()), bytes);
    EXPECT_EQ(driverNotifications().size(), 3);
}

TEST_F(MessagesPageTest, ALongThreadBuildsItsNewestRowsFirstAndAChangeTouchesOnlyItsRow) {
    constexpr int total = 130;
    // 130 is more than kRowsAtATime, since the test needs rows left unbuilt for the page to add
    // later.
    seedThread(total);

    MessagesPage *page = openPage();
    ASSERT_TRUE(waitUntil([&] { return page->shownMessages().size() == total; }));
    for (const auto &r : sandbox().recordedRequests())
        EXPECT_FALSE(QString::fromStdString(r.value("route", "")) == "firestore.list" &&
                     QString::fromStdString(r.value("path", "")).contains("/mensagens"))
            << "the stream alone fills the thread, with no read of every message";
    QList<QWidget *> rows = page->threadRows();
    // Of the 130 messages, only kRowsAtATime rows, the newest, are built at first.
    ASSERT_EQ(rows.size(), MessagesPage::kRowsAtATime);
    QScrollBar *bar = page->threadView()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }))
        << "the thread opens at its newest message";
    // The bar's length is the content's, and only rows near the view are shown.
    QWidget *holder = page->threadView()->widget();
    // The scroll range is the holder's height minus the viewport's, so the bar measures the built
    // content.
    EXPECT_EQ(bar->maximum(), holder->height() - page->threadView()->viewport()->height());
    EXPECT_TRUE(rows.last()->isVisible());
    EXPECT_FALSE(rows.first()->isVisible());

    // A driver's reply adds one row at the bottom; every other row stays the same widget.
    const QList<QPointer<QWidget>> before(rows.cbegin(), rows.cend());
    sandbox::peers::runPeerAction(sandbox().services(), "driver-reply", {{"chat", "c1"}, {"text", "Novo"}});
    ASSERT_TRUE(waitUntil([&] { return page->shownMessages().size() == total + 1; }));
    rows = page->threadRows();
    ASSERT_EQ(rows.size(), MessagesPage::kRowsAtATime + 1);
    for (int i = 0; i < before.size(); ++i) {
        ASSERT_FALSE(before[i].isNull()) << "row " << i << " was built again";
        EXPECT_EQ(rows[i], before[i].data()) << "row " << i << " moved";
    }
    EXPECT_EQ(page->shownMessages().last().mensagem, "Novo");

    // Nearing the top builds older rows above, without moving what is on screen.
    const int fromBottom = bar->maximum();
    bar->setValue(0);
    // Scrolling to the top builds one more batch of kRowsAtATime, for 2 * kRowsAtATime + 1 rows in
    // all.
    ASSERT_TRUE(waitUntil([&] { return page->threadRows().size() == 2 * MessagesPage::kRowsAtATime + 1; }));
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > fromBottom; }));
    EXPECT_GT(bar->value(), 0) << "the view jumped to the new top";
    // The oldest row built before sits at index kRowsAtATime, so exactly one batch was put above
    // it and nothing below was moved.
    EXPECT_EQ(page->threadRows().indexOf(before.first().data()), MessagesPage::kRowsAtATime)
        << "of " << page->threadRows().size() << " rows";
}

TEST_F(MessagesPageTest, AScrolledUpThreadKeepsItsPlaceWhenARepliesArrivesAndGoesDownForTheUsersOwn) {
    constexpr int total = 130;
    seedThread(total);
    MessagesPage *page = openPage();
    ASSERT_TRUE(waitUntil([&] { return page->shownMessages().size() == total; }));
    design::MessageThread *thread = page->thread();
    QScrollBar *bar = page->threadView()->verticalScrollBar();
    // Waits until the range exceeds three pages, so two pages above the bottom is not the top.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 3 * bar->pageStep(); }));
    // The user reads older messages.
    bar->setValue(bar->maximum() - 2 * bar->pageStep());
    QPointer<QWidget> first = thread->firstVisibleRow();
    ASSERT_TRUE(first);
    // The first visible row's distance from the top of the view. The reply must leave it
    // unchanged, so the page must not scroll.
    const int offset = first->y() - bar->value();
    EXPECT_FALSE(thread->newMessagesButton()->isVisible());

    sandbox::peers::runPeerAction(sandbox().services(), "driver-reply", {{"chat", "c1"}, {"text", "Novo"}});
    ASSERT_TRUE(waitUntil([&] { return page->shownMessages().size() == total + 1; }));
    EXPECT_EQ(thread->firstVisibleRow(), first.data()) << "the view moved";
    EXPECT_EQ(first->y() - bar->value(), offset);
    EXPECT_FALSE(thread->atBottom());
    // Away from the bottom, the new messages button is what tells the user a message arrived.
    EXPECT_TRUE(thread->newMessagesButton()->isVisible()) << "nothing says that a message arrived";
    testing_support::saveSnapshot(window.get(), "messages_page_new_below");

    // The user's own message takes the view down to it.
    type(page, "Estou vendo");
    runTask(page->_sendAMessage());
    EXPECT_EQ(page->shownMessages().last().mensagem, "Estou vendo");
    // The user's own send takes the view to the bottom and hides the button again.
    EXPECT_TRUE(thread->atBottom());
    EXPECT_FALSE(thread->newMessagesButton()->isVisible());
    EXPECT_EQ(page->threadRows().last()->isVisible(), true);
}

TEST_F(MessagesPageTest, WithTheStreamAwayTheThreadIsReadAtAnIntervalSaysSoAndShowsTheUsersOwnMessageFromItsWrite) {
    // Nobody answers on the Listen port, while the rest of the service does;
    // after the first read the thread is not read again within the test.
    const quint16 closed = testing_support::closedLocalPort();
    platform::Settings s = platform::Settings::current();
    s.set(platform::keys::firestoreListenPort, QString::number(closed));
    s.set(platform::keys::streamPollMs, "600000");
    // Set before the thread is seeded and the page opened, so the page's stream connects to the
    // closed port. The poll interval is 600000 ms, ten minutes.
    platform::Settings::setCurrent(s);
    seedThread(3);

    MessagesPage *page = openPage();
    ASSERT_TRUE(waitUntil([&] { return page->shownMessages().size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return page->lateNotice()->isVisible(); }));
    // The notice is expected to start with this line and to say that the messages may be late.
    EXPECT_TRUE(page->lateNotice()->text().startsWith("Erro ao carregar mensagens!\n"));
    EXPECT_TRUE(page->lateNotice()->text().contains("podem estar atrasados")) << page->lateNotice()->text().toStdString();
    testing_support::saveSnapshot(window.get(), "messages_page_late");

    type(page, "Chegou?");
    // With no stream to echo it, the sent message has to reach the thread from the page's own
    // write.
    runTask(page->_sendAMessage());
    ASSERT_EQ(page->shownMessages().size(), 4);
    EXPECT_EQ(page->shownMessages().last().mensagem, "Chegou?");
    // The shown copy carries a non-empty id, and the store holds four messages, so the message was
    // stored as well as shown.
    EXPECT_FALSE(page->shownMessages().last().id.isEmpty());
    EXPECT_EQ(stored().size(), 4);
}
