// The notifications panel, offscreen against the sandbox: the list newest
// first, the empty and error panels, and what a tap on each kind of
// notification opens.

#include "app/modules/home/pages/messages_dialog.h"
#include "app/modules/home/pages/notifications_panel.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "platform/desktop/key_value_store.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/notification_card_desktop.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "messages_dialog_fixture.h"
#include "support/console_capture.h"

#include <QHBoxLayout>
#include <QScrollBar>

using namespace home_testing;
using models_fixtures::at;

namespace {

// openPanel may run more than once in a test, each call replacing drawer, panel and freights,
// while drawerCloses and openedFreights keep counting across calls.
class NotificationsPanelTest : public WorkspaceDialogsTest {
protected:
    // The panel as the drawer holds it: 400 wide at the window's right edge.
    NotificationsPanel *openPanel() {
        // Only closeDrawer is set; counting its calls lets the error test check what the panel's
        // button does.
        NotificationsPanel::Inputs inputs;
        inputs.closeDrawer = [this] { ++drawerCloses; };
        // The freight state as the workspace binds it: limited to the company.
        freights = std::make_shared<FreightController>(std::make_shared<FreightRepository>(*refs),
                                                       std::make_shared<platform::desktop::MemoryKeyValueStore>());
        // The company id is looked up through a weak reference on every call, so the freight
        // controller does not own the home controller; the lambda needs controller to still be
        // alive when it runs.
        const std::weak_ptr<HomeController> home = controller;
        freights->limitToCompany([home] { return home.lock()->currentCompany().id; });
        const Workspace workspace = workspaceOf({controller, freights});
        // Instead of opening a page, the freight details screen records the freight id, which the
        // freight test compares against.
        screens->freightDetails = [this](QWidget *, const FreightModel &f, Navigator::Closed) { openedFreights << f.id; };
        drawer = new QWidget(window.get());
        // For a window W pixels wide the drawer spans x = W - 400 to W at full window height.
        drawer->setGeometry(window->width() - 400, 0, 400, window->height());
        paintBackground(drawer, QColor(0xF5, 0xF5, 0xF5));
        auto *l = new QHBoxLayout(drawer);
        // With zero margins the panel fills the drawer exactly, which the error test's width check
        // on the button relies on.
        l->setContentsMargins(0, 0, 0, 0);
        panel = new NotificationsPanel(workspace, inputs, drawer);
        l->addWidget(panel);
        drawer->show();
        return panel;
    }
    // Every seeded notification has kDriverId as its sender, which is how a message tap finds the
    // driver; an empty title keeps the one notificationOf gives.
    QString seedNotification(const QString &id, const QString &tipo, const QDateTime &sentAt,
                             const QString &object = QStringLiteral("frete-1"), const QString &title = {}) {
        NotificationModel n = notificationOf(tipo, kCompanyId, object);
        n.enviadoEm = sentAt;
        n.enviadoPor = kDriverId;
        if (!title.isEmpty()) n.titulo = title;
        // The id becomes the document name under the company's notificacoes collection, and it is
        // what shownIds reports back.
        seedDocument(notificationsPath() + "/" + id, n.toMap());
        return id;
    }
    QString notificationsPath() const { return "empresas/" + kCompanyId + "/notificacoes"; }
    // Reads the panel's model list, not its cards, so notifications count even when no card is
    // built for them; the 60-record test relies on this.
    QStringList shownIds() const {
        QStringList ids;
        for (const auto &n : panel->shownNotifications()) ids << n.id;
        return ids;
    }
    QString panelTitle() const {
        // While the list is shown the message panel is not a MessageWidgetHandler, so the cast
        // yields null and the title is empty.
        auto *handler = qobject_cast<design::MessageWidgetHandler *>(panel->messagePanel());
        return handler ? handler->inputs().title : QString();
    }
    // Each step of a tap starts its request as the one before ends: the tap
    // has ended once nothing is left in flight.
    void tap(int index) {
        // The index counts built cards in shown order, so 0 is the newest notification.
        Q_EMIT panel->cards().at(index)->tapped();
        ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
    }
    int chatsOfDriver() {
        int n = 0;
        // Counts chats whose id_motorista is kDriverId, so a second tap that re-used the chat
        // still gives 1.
        for (const Document &d : list("chats"))
            if (d["id_motorista"].toString() == kDriverId) ++n;
        return n;
    }

    QWidget *drawer = nullptr;
    NotificationsPanel *panel = nullptr;
    std::shared_ptr<FreightController> freights;
    int drawerCloses = 0;
    QStringList openedFreights;
};

} // namespace

// Sent times are seeded out of order: b on May 4, c on May 3, a on May 2, so newest first gives b,
// c, a.
TEST_F(NotificationsPanelTest, ListsNewestFirstUnderTheUser) {
    seedWorkspace();
    seedNotification("a", "frete", at(2024, 5, 2, 8), "frete-1", "Seu frete foi coletado");
    seedNotification("b", "mensagem", at(2024, 5, 4, 9), kDriverId, "Nova mensagem de João Lima");
    seedNotification("c", "sistema", at(2024, 5, 3, 10), "x", "Cadastro aprovado");
    openPanel();
    // Checked with no wait, so the panel must already be loading when the constructor returns.
    EXPECT_EQ(panel->listState(), NotificationsPanel::ListState::loading);
    ASSERT_TRUE(waitUntil([&] { return panel->listState() == NotificationsPanel::ListState::list; }));
    EXPECT_EQ(shownIds(), QStringList({"b", "c", "a"}));
    ASSERT_EQ(panel->cards().size(), 3);
    EXPECT_EQ(panel->userName(), "Ana Souza");
    EXPECT_EQ(panel->userEmail(), "ana@empresa.com");
    snapshot(window.get(), "notifications_panel_list");

    // The live list follows new documents.
    seedNotification("d", "sistema", at(2024, 5, 5, 7), "y", "Documento aprovado");
    // d, sent May 5, is newer than every seeded record, so the live list must put it first.
    ASSERT_TRUE(waitUntil([&] { return panel->cards().size() == 4; }));
    EXPECT_EQ(shownIds().first(), "d");
}

// No documents under the company's notifications, so the read ends in the empty state, whose panel
// has no button.
TEST_F(NotificationsPanelTest, WithoutNotificationsShowsTheEmptyPanelWithoutAButton) {
    seedWorkspace();
    openPanel();
    ASSERT_TRUE(waitUntil([&] { return panel->listState() == NotificationsPanel::ListState::empty; }));
    EXPECT_EQ(panelTitle(), "Sem notificações!");
    EXPECT_EQ(qobject_cast<design::MessageWidgetHandler *>(panel->messagePanel())->button(), nullptr);
    snapshot(window.get(), "notifications_panel_empty");
}

TEST_F(NotificationsPanelTest, AFailedReadShowsTheErrorPanelWhoseButtonClosesTheDrawer) {
    seedWorkspace();
    // A 503 on every runQuery makes the first read fail.
    sandbox().injectFault(sandbox::Fault{"firestore.runQuery", 503});
    openPanel();
    ASSERT_TRUE(waitUntil([&] { return panel->listState() == NotificationsPanel::ListState::error; }));
    EXPECT_EQ(panelTitle(), "Erro ao carregar notificações!");
    auto *handler = qobject_cast<design::MessageWidgetHandler *>(panel->messagePanel());
    ASSERT_NE(handler->button(), nullptr);
    EXPECT_EQ(handler->button()->inputs().label, "Fechar");
    EXPECT_EQ(handler->inputs().message,
              "Não foi possível ler as notificações. Verifique sua conexão e tente novamente.")
        << "the service's own words stay in the debug console";
    snapshot(window.get(), "notifications_panel_error");
    // Sized from the window, but held inside the drawer.
    EXPECT_LE(handler->button()->geometry().right(), handler->width());
    handler->button()->click();
    ASSERT_TRUE(waitUntil([&] { return drawerCloses == 1; }));
}

// The object names a chat that is not seeded, yet the tap opens the sender's chat: the dialog
// shows that driver, the current driver becomes kDriverId, one chat exists and the notification is
// deleted.
TEST_F(NotificationsPanelTest, AMessageNotificationOpensTheDriversChatOnceAndGoesAway) {
    seedWorkspace();
    seedNotification("m1", "mensagem", at(2024, 5, 4, 9), "chat-antigo", "Nova mensagem de João Lima");
    openPanel();
    ASSERT_TRUE(waitUntil([&] { return panel->cards().size() == 1; }));

    tap(0);
    auto *dialog = topLayerOf<MessagesDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->driverName(), "João Lima");
    EXPECT_EQ(chatsOfDriver(), 1);
    EXPECT_EQ(controller->currentDriver().id, kDriverId);
    EXPECT_FALSE(exists(notificationsPath() + "/m1"));
    ASSERT_TRUE(waitUntil([&] { return panel->listState() == NotificationsPanel::ListState::empty; }));
    snapshot(window.get(), "notifications_panel_message_opened");
    // Closing the dialog and settling lets the next open start with no layer on top.
    design::LayerHandle::containing(dialog).close();
    settle();

    // The driver writes again in that chat: the new notification opens the same chat.
    const QString chatId = controller->selectedChat().id;
    // The reply in the same chat produces the notification that the reopened panel must list.
    act("driver-reply", {{"chat", chatId.toStdString()}, {"text", "Está aí?"}});
    // The old drawer and its panel are removed before openPanel builds a fresh pair in their
    // place.
    drawer->deleteLater();
    settle();
    openPanel();
    ASSERT_TRUE(waitUntil([&] { return panel->cards().size() == 1; }));
    tap(0);
    EXPECT_EQ(chatsOfDriver(), 1);
    // The second tap selects the same chat id, so no second chat is created and the notification
    // is deleted like the first.
    EXPECT_EQ(controller->selectedChat().id, chatId);
    EXPECT_NE(topLayerOf<MessagesDialog>(), nullptr);
    EXPECT_TRUE(list(notificationsPath()).isEmpty());
}

// Three freight notifications, newest first: f1 names the company's own freight, f2 a freight
// never stored, f3 another company's freight, so they sit at indices 0, 1 and 2.
TEST_F(NotificationsPanelTest, AFreightNotificationOpensItsDetailsAndStaysUntilClosed) {
    seedWorkspace();
    seedDocument("fretes/frete-1", freightOf(kCompanyId, kDriverId, at(2024, 5, 1)).toMap());
    seedNotification("f1", "frete", at(2024, 5, 4, 9), "frete-1", "Motorista confirmou o frete");
    seedNotification("f2", "frete", at(2024, 5, 3, 9), "frete-sumido", "Frete removido");
    // Another company's freight, named by a notification another program wrote.
    seedDocument("fretes/frete-alheio", freightOf("99888777000166", kDriverId, at(2024, 5, 1)).toMap());
    seedNotification("f3", "frete", at(2024, 5, 2, 9), "frete-alheio", "Frete de outra empresa");
    openPanel();
    ASSERT_TRUE(waitUntil([&] { return panel->cards().size() == 3; }));

    // A freight notification opens the details and is only marked visualizado; it stays in the
    // collection.
    tap(0);
    EXPECT_EQ(openedFreights, QStringList({"frete-1"}));
    EXPECT_TRUE(exists(notificationsPath() + "/f1"));
    EXPECT_TRUE(read(notificationsPath() + "/f1")["visualizado"].toBool());

    for (int gone : {1, 2}) {
        // The toast is cleared before each tap so toastText shows only what that tap produced.
        host->showToast(QString());
        tap(gone);
        // The missing freight and the other company's freight both give the same toast and open
        // nothing, so the company limit makes a foreign freight look absent.
        EXPECT_EQ(openedFreights.size(), 1) << gone;
        EXPECT_EQ(toastText(host), "Erro ao abrir notificação!\nFrete não encontrado.") << gone;
    }
    EXPECT_TRUE(exists(notificationsPath() + "/f2"));

    // Closing the card deletes it; the live list drops it.
    panel->cards().at(0)->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return panel->cards().size() == 2; }));
    EXPECT_FALSE(exists(notificationsPath() + "/f1"));
    EXPECT_EQ(shownIds(), QStringList({"f2", "f3"}));
}

// A notification of a kind other than frete or mensagem opens no layer and no freight; it is only
// marked visualizado.
TEST_F(NotificationsPanelTest, AnotherKindOnlyBecomesSeen) {
    seedWorkspace();
    seedNotification("s1", "sistema", at(2024, 5, 4, 9), "x", "Cadastro aprovado");
    openPanel();
    ASSERT_TRUE(waitUntil([&] { return panel->cards().size() == 1; }));
    tap(0);
    EXPECT_EQ(host->layerCount(), 0);
    EXPECT_TRUE(openedFreights.isEmpty());
    EXPECT_TRUE(exists(notificationsPath() + "/s1"));
    EXPECT_TRUE(read(notificationsPath() + "/s1")["visualizado"].toBool());
}

TEST_F(NotificationsPanelTest, AMessageFromADriverNoLongerRegisteredOpensNoChat) {
    seedWorkspace();
    NotificationModel n = notificationOf("mensagem", kCompanyId, "chat-x");
    // The sender has no driver record, so the tap can neither name nor create a chat.
    n.enviadoPor = "motorista-removido";
    seedDocument(notificationsPath() + "/m1", n.toMap());
    openPanel();
    ASSERT_TRUE(waitUntil([&] { return panel->cards().size() == 1; }));
    tap(0);
    EXPECT_EQ(toastText(host), "Erro ao abrir notificação!\nMotorista não encontrado.");
    EXPECT_EQ(host->layerCount(), 0);
    EXPECT_TRUE(list("chats").isEmpty());
    // A failed open keeps the notification.
    EXPECT_TRUE(exists(notificationsPath() + "/m1"));
}

TEST_F(NotificationsPanelTest, ClosingANotificationKeepsTheListWhereItWas) {
    seedWorkspace();
    // Sixty notifications a minute apart: n-00 is the newest and, for example, n-30 was sent 30
    // minutes before it; the two-digit ids make each id name its row.
    for (int i = 0; i < 60; ++i)
        seedNotification(QStringLiteral("n-%1").arg(i, 2, 10, QLatin1Char('0')), "sistema", at(2024, 5, 1, 8).addSecs(-60 * i),
                         "x", QStringLiteral("Aviso %1").arg(i));
    openPanel();
    // The first read brings the newest; the live list the rest.
    ASSERT_TRUE(waitUntil([&] { return panel->shownNotifications().size() == 60; }));
    // Fewer than 60 cards for 60 notifications shows that cards are built only for rows in view.
    EXPECT_LT(panel->cards().size(), 60) << "a card per notification";
    design::RowWindow *list = panel->rowWindow();
    ASSERT_NE(list, nullptr);
    // Row 30 is n-30, since rows follow the newest-first order.
    list->scrollToRow(30);
    // The rows in view are built once the scrolled list is laid out.
    ASSERT_TRUE(waitUntil([&] { return list->rowOf("n-30") && list->rowOf("n-31"); }));
    // The scroll position is taken only after the rows around row 30 exist, so it is the settled
    // one.
    const int at30 = list->verticalScrollBar()->value();
    auto *shown = list->rowOf("n-30");

    // The card under the pointer is closed; the list neither rebuilds nor jumps to the top.
    qobject_cast<design::NotificationCardDesktop *>(list->rowOf("n-31"))->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return panel->shownNotifications().size() == 59; }));
    EXPECT_EQ(list, panel->rowWindow());
    // The same widget still shows n-30, so the rows were not rebuilt.
    EXPECT_EQ(list->rowOf("n-30"), shown);
    EXPECT_EQ(list->verticalScrollBar()->value(), at30);
    // n-32 moves up into the closed card's place and has a row of its own.
    EXPECT_NE(list->rowOf("n-32"), nullptr);
}

namespace {

// The first read takes only the newest; the live list brings the rest.
// Records whose time is text sort before every timestamp in that read, and
// records without a time are not in it at all.
struct HistoryCase {
    // Names the instantiated test.
    const char *name;
    // Records with a valid time; only these are expected on screen.
    int good;
    // Records whose enviado_em holds a string.
    int textTimes;
    // Records with no enviado_em field at all.
    int untimed;
    // The list state expected once the panel settles.
    NotificationsPanel::ListState state;
};

class NotificationsHistoryTest : public NotificationsPanelTest, public testing::WithParamInterface<HistoryCase> {};

} // namespace

TEST_P(NotificationsHistoryTest, IsReadNewestFirstAndABadRecordHidesOnlyItself) {
    const HistoryCase &c = GetParam();
    seedWorkspace();
    // With n-00 the newest, the seeding order is also the expected display order.
    QStringList expected;
    for (int i = 0; i < c.good; ++i) {
        const QString id = QStringLiteral("n-%1").arg(i, 2, 10, QLatin1Char('0'));
        seedNotification(id, "sistema", at(2024, 5, 1, 8).addSecs(-60 * i), "x", QStringLiteral("Aviso %1").arg(i));
        expected << id;
    }
    const NotificationModel bad = notificationOf("sistema", kCompanyId, "x");
    for (int i = 0; i < c.textTimes; ++i) {
        ValueMap m = bad.toMap();
        // The stored time becomes a string; shownIds must not include these records.
        m.insert(QStringLiteral("enviado_em"), QStringLiteral("ontem à tarde"));
        seedDocument(notificationsPath() + QStringLiteral("/texto-%1").arg(i), m);
    }
    for (int i = 0; i < c.untimed; ++i) {
        ValueMap m = bad.toMap();
        m.remove(QStringLiteral("enviado_em"));
        seedDocument(notificationsPath() + QStringLiteral("/sem-hora-%1").arg(i), m);
    }
    // Clearing first leaves only the requests the panel makes, for the check below.
    sandbox().clearRecordedRequests();
    testing_support::ConsoleCapture console;
    openPanel();
    // The state and the ids must match together, since a first read alone can show a partial list.
    ASSERT_TRUE(waitUntil([&] { return panel->listState() == c.state && shownIds() == expected; }))
        << "shown: " << shownIds().join(' ').toStdString();
    if (c.state == NotificationsPanel::ListState::list) {
        EXPECT_LT(panel->cards().size(), 30) << "only the cards in view are built";
        // The live list reads every record, so each bad one is named.
        ASSERT_TRUE(waitUntil([&] { return console.count(QStringLiteral("notificacoes/sem-hora-")) >= c.untimed; }));
    }
    // min(c.textTimes, 1) asks for at least one mention when any text times exist: 40 such records
    // need 1, none need 0.
    EXPECT_GE(console.count(QStringLiteral("notificacoes/texto-")), std::min(c.textTimes, 1));
    EXPECT_GE(console.count(QStringLiteral("notificacoes/sem-hora-")), c.untimed) << console.joined().toStdString();
    // The panel must query the collection rather than list the whole of it.
    for (const sandbox::Json &r : sandbox().recordedRequests())
        EXPECT_NE(r["route"], "firestore.list") << "the whole collection was listed: " << r["path"];
}

// 45 good records run past the first read; 3 good behind 40 text-timed records, which sort first
// in that read, must reach the screen through the live list; 2 untimed records alone leave the
// panel empty. Each case is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Histories, NotificationsHistoryTest,
    testing::Values(HistoryCase{"LongerThanTheFirstRead", 45, 1, 1, NotificationsPanel::ListState::list},
                    HistoryCase{"NewestAllUnreadable", 3, 40, 0, NotificationsPanel::ListState::list},
                    HistoryCase{"OnlyRecordsWithoutATime", 0, 0, 2, NotificationsPanel::ListState::empty}),
    [](const testing::TestParamInfo<HistoryCase> &info) { return std::string(info.param.name); });
