// The freight section against the sandbox: the three lists by state, their
// panels, the in-progress card, the chat and driver actions, the seams of
// the dialogs built elsewhere, and the headings and tabs.

#include "app/modules/home/home_controller.h"
#include "app/modules/home/pages/messages_dialog.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/pages/freight_list_pages.h"
#include "app/modules/home/submodules/freight/pages/freights_page.h"
#include "app/modules/home/submodules/freight/pages/new_freight_dialog.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "app/modules/home/submodules/freight/widgets/in_progress_freight_card.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "app/modules/home/submodules/warehouses/repository/warehouse_repository.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/available_freight_card.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "sample_company_fixture.h"
#include "sandbox/server/faults.h"
#include "platform/desktop/key_value_store.h"
#include "support/widget_snapshot.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace home_testing;

namespace {

// Builds a freight of kCompanyId driven by "motorista-1" in one of the states the lists split on.
// The state is matched only against "publicado", "aguardando_repasse" and "finalizado", so any
// other string, such as "vinculado", gives a freight that is published and linked and nothing
// more. The tests tell freights apart by the protocol.
FreightModel freightIn(const QString &state, const QString &protocol, double price = 1500) {
    FreightModel f = freightOf(kCompanyId, "motorista-1", models_fixtures::at(2024, 5, 30, 9));
    f.protocolo = protocol;
    f.precoFrete = price;
    FreightStatusModel s = FreightStatusModel::create();
    s.publicado = {true, models_fixtures::at(2024, 5, 30, 9), ""};
    // Every state but "publicado" is linked from 31 May, so the payout and finished states are
    // linked as well.
    if (state != "publicado") s.vinculado = {true, models_fixtures::at(2024, 5, 31), ""};
    if (state == "aguardando_repasse") {
        s.entregaRealizada = {true, models_fixtures::at(2024, 6, 5), ""};
        // A delivered freight awaiting its payout: finalizado stays false and carries
        // "aguardando_repasse" as its reason, and the in-progress list still keeps such a freight.
        s.finalizado = {false, models_fixtures::at(2024, 6, 5), "aguardando_repasse"};
    }
    if (state == "finalizado") s.finalizado = {true, models_fixtures::at(2024, 6, 7), "repasse_realizado"};
    f.statusFrete = s;
    // A published freight has no driver yet, so the driver id and name that freightOf set are
    // cleared.
    if (state == "publicado") {
        f.idMotoristaResponsavel.clear();
        f.nomeMotoristaResponsavel.clear();
    }
    return f;
}

class FreightPagesTest : public SampleCompanyTest {
protected:
    // The freight controller gets its own empty in-memory store, so nothing it keeps carries over
    // from one test to the next. The white 1366x768 window is what the snapshots capture.
    void SetUp() override {
        SampleCompanyTest::SetUp();
        freights = std::make_shared<FreightController>(std::make_shared<FreightRepository>(*refs),
                                                       std::make_shared<platform::desktop::MemoryKeyValueStore>());
        warehouses = std::make_shared<WarehouseController>(std::make_shared<WarehouseRepository>(*refs));
        window = std::make_unique<QWidget>();
        window->resize(1366, 768);
        window->setObjectName("testWindow");
        window->setStyleSheet("#testWindow { background: white; }");
        // Pages are built from this workspace, so the sample company's home controller and both
        // controllers made here must exist before any page is shown.
        workspace = workspaceOf({home, freights, warehouses});
    }
    void TearDown() override {
        // The window goes first, so the pages it owns are destroyed while the workspace and
        // controllers they were built from still exist.
        window.reset();
        workspace = {};
        warehouses.reset();
        freights.reset();
        SampleCompanyTest::TearDown();
    }
    const Workspace &deps() const { return workspace; }
    // Both overloads write under "fretes/<id>". The map form lets a test store a document the
    // model would not produce, such as one missing a field.
    void seedFreight(const QString &id, const FreightModel &f) { seedDocument("fretes/" + id, f.toMap()); }
    void seedFreight(const QString &id, const ValueMap &f) { seedDocument("fretes/" + id, f); }
    void seedDriver(const QString &id, const ValueMap &driver) { seedDocument("motoristas/" + id, driver); }

    template <class Page>
    Page *show() {
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(60, 50, 60, 30);
        auto *page = new Page(deps(), window.get());
        layout->addWidget(page);
        window->show();
        return page;
    }
    // Waits until the list shows what its reading brought and nothing is left in flight.
    static bool read(FreightListPage *page) {
        return testing_support::waitUntilAnswered([&] { return page->view() != FreightListPage::View::Loading; });
    }
    // Lets work queued for the loop start, then waits until nothing is left in flight.
    static bool settled() {
        return testing_support::waitUntilAnswered([] {
            // The condition holds at once. Processing events first lets queued work send its
            // requests, which the wait then sees through.
            QCoreApplication::processEvents();
            return true;
        });
    }
    // Requests for drivers' records the sandbox answered, and the records they asked for.
    int driverRequests() {
        // Counts a request once if its path or body names "/motoristas/". A single batched read of
        // ten drivers adds 1 here.
        int n = 0;
        for (const auto &r : sandbox().recordedRequests())
            if (QString::fromStdString(r.value("path", "") + r.value("body", "")).contains("/motoristas/")) ++n;
        return n;
    }
    int driversAskedFor() {
        // Counts every "/motoristas/" occurrence instead, so the same batched read adds 10, and a
        // driver asked for twice shows up as one more.
        int n = 0;
        for (const auto &r : sandbox().recordedRequests())
            n += int(QString::fromStdString(r.value("path", "") + r.value("body", "")).count("/motoristas/"));
        return n;
    }
    QStringList protocols(FreightListPage *page) {
        QStringList out;
        // Kept in the shown order, so comparisons check the order as well as the content.
        for (const FreightModel &f : page->shownFreights()) out.append(f.protocolo);
        return out;
    }
    template <class T>
    T *layerOf() {
        // Returns the first overlay layer whose content is a T, or nullptr when there is none.
        // Tests use it both to find a dialog and to check that one has closed.
        for (const auto &layer : design::OverlayHost::of(window.get())->layers())
            if (auto *d = qobject_cast<T *>(layer.content())) return d;
        return nullptr;
    }

    std::shared_ptr<FreightController> freights;
    std::shared_ptr<WarehouseController> warehouses;
    Workspace workspace;
    std::unique_ptr<QWidget> window;
};

// Four freights of the company, one per state, plus a linked freight of another company that no
// list may show.
TEST_F(FreightPagesTest, EachListKeepsTheFreightsOfItsState) {
    seedDriver("motorista-1", driverNamed("João"));
    seedFreight("f-pub", freightIn("publicado", "1000000001"));
    seedFreight("f-link", freightIn("vinculado", "1000000002"));
    seedFreight("f-wait", freightIn("aguardando_repasse", "1000000003"));
    seedFreight("f-done", freightIn("finalizado", "1000000004"));
    FreightModel other = freightIn("vinculado", "1000000005");
    other.idEmpresa = kOtherCompanyId;
    seedFreight("f-other", other);

    auto *page = show<FreightsPage>();
    // Only the current page is built; the other pages are built when their tab is chosen.
    EXPECT_EQ(page->pagesView()->builtPages(), QList<int>{0}) << "the in-progress list is shown first";
    FreightListPage *inProgress = page->pagesView()->page(0);
    ASSERT_TRUE(read(inProgress));
    // Only the linked freight and the one awaiting payout are listed. The published and finished
    // freights belong to other lists, and the other company's freight is left out.
    EXPECT_EQ(protocols(inProgress), (QStringList{"1000000002", "1000000003"}))
        << "a delivery awaiting its payout stays in progress";
    // The snapshot waits until the first card's driver has loaded, so it shows the driver rather
    // than a loading block.
    ASSERT_TRUE(waitUntil([&] {
        auto *card = qobject_cast<InProgressFreightCard *>(inProgress->cards().value(0));
        return card && card->driverBlock() != InProgressFreightCard::DriverBlock::Loading;
    }));
    testing_support::saveSnapshot(window.get(), "freights_page_in_progress");

    // The tab lights at once while the view is still moving.
    QTest::mouseClick(page->tab(1), Qt::LeftButton);
    EXPECT_EQ(freights->freightsCurrentPage(), 1);
    EXPECT_TRUE(page->tab(1)->font().underline());
    EXPECT_FALSE(page->tab(0)->font().underline());
    // Once the view has moved, only page 1 is still built and page 0 has been dropped.
    ASSERT_TRUE(waitUntil([&] { return page->pagesView()->builtPages() == QList<int>{1}; }));
    FreightListPage *available = page->pagesView()->page(1);
    ASSERT_TRUE(read(available));
    EXPECT_EQ(protocols(available), QStringList{"1000000001"});
    ASSERT_EQ(available->cards().size(), 1);
    EXPECT_NE(qobject_cast<design::AvailableFreightCard *>(available->cards().first()), nullptr);
    testing_support::saveSnapshot(window.get(), "freights_page_available");

    // Switching through the controller rather than a tab moves the view in the same way.
    freights->changeFreightCurrentPage(2);
    ASSERT_TRUE(waitUntil([&] { return page->pagesView()->builtPages() == QList<int>{2}; }));
    FreightListPage *finished = page->pagesView()->page(2);
    ASSERT_TRUE(read(finished));
    EXPECT_EQ(protocols(finished), QStringList{"1000000004"});

    // Coming back builds the list again, and so reads again.
    const int listsBefore = requestsTo("firestore.runQuery");
    freights->changeFreightCurrentPage(0);
    ASSERT_TRUE(waitUntil([&] { return page->pagesView()->builtPages() == QList<int>{0}; }));
    ASSERT_TRUE(read(page->pagesView()->page(0)));
    // The rebuilt page 0 sends at least one new runQuery instead of reusing the first read.
    EXPECT_GT(requestsTo("firestore.runQuery"), listsBefore);
}

TEST_F(FreightPagesTest, AReadAgainRebuildsOnlyTheCardsOfFreightsThatChanged) {
    seedFreight("f-a", freightIn("publicado", "1000000001"));
    seedFreight("f-b", freightIn("publicado", "1000000002"));
    seedFreight("f-c", freightIn("publicado", "1000000003"));
    auto *page = show<AvailableFreightsPage>();
    ASSERT_TRUE(read(page));
    // Pairs each shown protocol with the card at the same index. QPointer makes a destroyed card
    // read as null rather than dangling.
    auto cardsByProtocol = [&] {
        QHash<QString, QPointer<QWidget>> out;
        const QStringList shown = protocols(page);
        const QList<QWidget *> cards = page->cards();
        for (int i = 0; i < shown.size() && i < cards.size(); ++i) out.insert(shown[i], cards[i]);
        return out;
    };
    const auto before = cardsByProtocol();
    ASSERT_EQ(before.size(), 3);

    // f-b gets a new price, f-c is removed from the database, and f-a is left untouched.
    seedFreight("f-b", freightIn("publicado", "1000000002", 4321.0));
    runTask(db->document("fretes/f-c").remove());
    const int lists = requestsTo("firestore.runQuery");
    page->reload();
    ASSERT_TRUE(read(page));
    EXPECT_EQ(requestsTo("firestore.runQuery"), lists + 1) << "one reading again";
    const auto after = cardsByProtocol();
    ASSERT_EQ(page->cards().size(), 2);
    // The same widget pointer means the unchanged card was kept rather than built again.
    EXPECT_EQ(after.value("1000000001"), before.value("1000000001")) << "an unchanged card was built again";
    // The changed freight's old card was destroyed, so its QPointer is null, and a new card was
    // built in its place.
    EXPECT_TRUE(before.value("1000000002").isNull()) << "the changed freight kept its old card";
    EXPECT_NE(after.value("1000000002"), nullptr);
    EXPECT_FALSE(after.contains("1000000003"));
}

TEST_F(FreightPagesTest, EmptyAndFailedListsShowTheirPanels) {
    auto *available = show<AvailableFreightsPage>();
    ASSERT_TRUE(read(available));
    const int lists = requestsTo("firestore.runQuery");
    // With no freights seeded, the first read ends in the Empty view.
    EXPECT_EQ(available->view(), FreightListPage::View::Empty);
    ASSERT_NE(available->messagePanel(), nullptr);
    EXPECT_EQ(available->messagePanel()->inputs().title, "Você não possui nenhum frete disponível no momento!");
    EXPECT_EQ(available->messagePanel()->inputs().message, "Verifique em \"Fretes em andamento\"");
    EXPECT_EQ(available->messagePanel()->inputs().buttonLabel, "Cadastrar frete");
    EXPECT_EQ(available->messagePanel()->inputs().buttonWidth, 250);
    testing_support::saveSnapshot(window.get(), "freights_available_empty");
    // The empty panel's button opens the new-freight form in create mode.
    QTest::mouseClick(available->messagePanel()->button(), Qt::LeftButton);
    auto *form = layerOf<NewFreightDialog>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isEditMode());
    design::LayerHandle::containing(form).close();
    ASSERT_TRUE(read(available));
    // Compared with the count taken after the first read, so closing the form adds no query.
    EXPECT_EQ(requestsTo("firestore.runQuery"), lists) << "nothing is read again when it closes";
    // The page is deleted so the window's layout holds only the next page.
    delete available;

    // A failed read fails the list (a freight the reader rejects is only left out).
    ValueMap broken = freightIn("vinculado", "1000000009").toMap();
    // Without status_frete the reader rejects this freight, but it stays stored for the read made
    // after the fault.
    broken.remove("status_frete");
    seedFreight("f-broken", broken);
    // Freight queries answer 503 until clearFaults, which comes only after the read has ended. The
    // Error view therefore comes from the fault and not from the broken freight.
    sandbox().injectFault(sandbox::Fault{"firestore.runQuery", 503});
    auto *inProgress = new InProgressFreightsPage(deps(), window.get());
    window->layout()->addWidget(inProgress);
    ASSERT_TRUE(read(inProgress));
    sandbox().clearFaults();
    EXPECT_EQ(inProgress->view(), FreightListPage::View::Error);
    ASSERT_NE(inProgress->messagePanel(), nullptr);
    EXPECT_EQ(inProgress->messagePanel()->inputs().title, "Erro ao carregar fretes em andamento!");
    EXPECT_EQ(inProgress->messagePanel()->inputs().handlerType, design::HandlerType::error);
    EXPECT_FALSE(inProgress->messagePanel()->inputs().message.isEmpty());
    testing_support::saveSnapshot(window.get(), "freights_in_progress_error");

    // "Recarregar" reads again: the broken freight left out, the list is empty.
    QTest::mouseClick(inProgress->messagePanel()->button(), Qt::LeftButton);
    // The button reads again with the fault cleared. Only the broken freight is dropped, and since
    // nothing else is stored the view becomes Empty, not Error.
    ASSERT_TRUE(testing_support::waitUntilAnswered([&] { return inProgress->view() == FreightListPage::View::Empty; }));
    EXPECT_EQ(inProgress->messagePanel()->inputs().title, "Você não possui fretes em andamento!");
    // The empty in-progress panel offers "Recarregar", where the empty available list offers
    // "Cadastrar frete".
    EXPECT_EQ(inProgress->messagePanel()->inputs().buttonLabel, "Recarregar");
}

TEST_F(FreightPagesTest, TheAvailableListShowsItsReadFailureAsText) {
    sandbox().injectFault(sandbox::Fault{"firestore.runQuery", 503});
    auto *available = show<AvailableFreightsPage>();
    ASSERT_TRUE(read(available));
    sandbox().clearFaults();
    EXPECT_EQ(available->view(), FreightListPage::View::Error);
    // Only the prefix and its newline are checked; the text after them depends on the failure the
    // sandbox returned.
    EXPECT_TRUE(available->errorText().startsWith("Erro ao buscar Fretes Disponíveis.\n")) << available->errorText().toStdString();
}

// Three cards are built directly rather than through a list: a driver with a picture and a name, a
// linked driver with no stored name, and a driver whose picture is empty.
TEST_F(FreightPagesTest, TheInProgressCardShowsTheDriverWhenThereIsAPictureAndAName) {
    seedDriver("motorista-1", driverNamed("João Motorista"));
    ValueMap noPicture = driverNamed("Sem Foto");
    // The empty imagem_perfil is what makes motorista-2 fall back to the placeholder.
    noPicture.insert("imagem_perfil", "");
    seedDriver("motorista-2", noPicture);

    FreightModel named = freightIn("vinculado", "2000000001", 12500);
    FreightModel unnamed = freightIn("vinculado", "2000000002");
    unnamed.nomeMotoristaResponsavel.clear();
    FreightModel placeholder = freightIn("vinculado", "2000000003");
    placeholder.idMotoristaResponsavel = "motorista-2";
    placeholder.nomeMotoristaResponsavel = "Sem Foto";

    auto *layout = new QVBoxLayout(window.get());
    QList<InProgressFreightCard *> cards;
    for (const FreightModel &f : {named, unnamed, placeholder}) {
        // Each card is asked for a height of 80 and is given the home controller to read its
        // driver through.
        cards.append(new InProgressFreightCard({.freight = f, .height = 80, .home = home}, window.get()));
        layout->addWidget(cards.last());
    }
    layout->addStretch(1);
    window->show();
    // Waits until none of the three cards is still loading its driver before the blocks are
    // checked.
    ASSERT_TRUE(waitUntil([&] {
        for (auto *c : cards)
            if (c->driverBlock() == InProgressFreightCard::DriverBlock::Loading) return false;
        return true;
    }));
    EXPECT_EQ(cards[0]->driverBlock(), InProgressFreightCard::DriverBlock::Picture);
    EXPECT_EQ(cards[0]->driverName(), "João Motorista");
    EXPECT_TRUE(cards[0]->showsDriverDivider());
    // 12500 is shown in Brazilian currency, with a dot for thousands and a comma before the cents.
    EXPECT_EQ(cards[0]->priceText(), "R$ 12.500,00");
    // Asked for 80, the card ends up 90 tall.
    EXPECT_EQ(cards[0]->height(), 90);
    EXPECT_EQ(cards[1]->driverBlock(), InProgressFreightCard::DriverBlock::Picture);
    EXPECT_EQ(cards[1]->driverName(), "") << "no name and no divider without a stored name";
    EXPECT_FALSE(cards[1]->showsDriverDivider());
    // The placeholder card shows no name, even though the freight stores "Sem Foto" as the
    // driver's name.
    EXPECT_EQ(cards[2]->driverBlock(), InProgressFreightCard::DriverBlock::Placeholder);
    EXPECT_EQ(cards[2]->driverName(), "");
    testing_support::saveSnapshot(window.get(), "in_progress_freight_cards");

    // The list's width in the smallest workspace, and on a laptop screen:
    // the price and every action stay on the card.
    for (const int width : {780, 1146}) {
        // Checked at 780 and at 1146 pixels wide.
        window->resize(width, 768);
        // Flushes the pending layout request so the geometries reflect the new width before they
        // are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // If the cards' minimum widths added up to more than this, the window would stay wider and
        // fail here.
        ASSERT_EQ(window->width(), width) << "the cards do not let the list be this narrow";
        for (InProgressFreightCard *card : cards) {
            EXPECT_LE(card->geometry().right(), window->rect().right()) << width;
            EXPECT_TRUE(card->rect().contains(card->detailsButton()->geometry())) << width << " the details button is cut";
        }
        testing_support::saveSnapshot(window.get(), QStringLiteral("in_progress_freight_cards_%1").arg(width));
    }
}

TEST_F(FreightPagesTest, TheChatActionCreatesTheChatOnceAndOpensTheMessages) {
    seedDriver("motorista-1", driverNamed("João", "token-joao"));
    seedFreight("f-link", freightIn("vinculado", "3000000001"));
    auto *page = show<InProgressFreightsPage>();
    ASSERT_TRUE(read(page));
    const FreightModel freight = page->shownFreights().first();

    // runTask waits for the returned task, so the dialog and the chat document exist once it
    // returns.
    runTask(page->openChat(freight));
    ASSERT_NE(layerOf<MessagesDialog>(), nullptr);
    EXPECT_EQ(layerOf<design::LoadingDialog>(), nullptr) << "the loading dialog never stays";
    // Exactly one chat document exists, for motorista-1, and the home controller has selected it.
    QList<Document> chats = list("chats");
    ASSERT_EQ(chats.size(), 1);
    EXPECT_EQ(chats.first()["id_motorista"].toString(), "motorista-1");
    EXPECT_EQ(home->selectedChat().id, chats.first().id);
    design::LayerHandle::containing(layerOf<MessagesDialog>()).close();

    // A second opening for the same freight must reuse the stored chat instead of adding one.
    runTask(page->openChat(freight));
    EXPECT_EQ(list("chats").size(), 1) << "a second opening finds the chat";

    // A driver that cannot be read opens nothing and says so.
    design::LayerHandle::containing(layerOf<MessagesDialog>()).close();
    // ghost names a driver that was never seeded, so reading that driver fails.
    FreightModel ghost = freight;
    ghost.idMotoristaResponsavel = "motorista-x";
    runTask(page->openChat(ghost));
    EXPECT_EQ(layerOf<MessagesDialog>(), nullptr);
    EXPECT_EQ(layerOf<design::LoadingDialog>(), nullptr);
    // The failure is reported as a toast on the window's overlay host, and the loading dialog is
    // already gone.
    auto *toast = design::OverlayHost::of(window.get())->currentToast();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), "Não foi possível abrir as mensagens com o motorista.");
}

TEST_F(FreightPagesTest, TheNavigatorOpensTheDialogsBuiltElsewhereAndTheListReadsAgainWhenTheyClose) {
    seedDriver("motorista-1", driverNamed("João"));
    seedFreight("f-pub", freightIn("publicado", "4000000001"));
    QString linkedFreight;
    std::function<void()> closeLink;
    // The linking screen is replaced by a stub that records the freight and keeps onClosed, so the
    // test decides when that dialog closes.
    screens->linkDriver = [&](QWidget *, const FreightModel &f, std::function<void()> onClosed) {
        linkedFreight = f.id;
        closeLink = std::move(onClosed);
    };
    QString shownDriver, shownFreight;
    // The driver-details stub records the driver's name and the protocol of the freight the driver
    // model carries.
    screens->driverDetails = [&](QWidget *, const DriverModel &d, std::function<void()>) {
        shownDriver = d.nome;
        shownFreight = d.currentFreight.protocolo;
    };

    auto *page = show<AvailableFreightsPage>();
    ASSERT_TRUE(read(page));
    auto *card = qobject_cast<design::AvailableFreightCard *>(page->cards().first());
    ASSERT_NE(card, nullptr);
    // On a published freight, the card's driver button goes to the linking screen and not to the
    // driver details.
    QTest::mouseClick(card->driverButton(), Qt::LeftButton);
    EXPECT_EQ(linkedFreight, "f-pub");

    // The linking dialog links a driver and closes: the list reads again and the choice is cleared.
    DriverModel chosen = DriverModel::create();
    // What the linking dialog leaves behind: a driver chosen in the controller, and the freight
    // stored as linked.
    chosen.id = "motorista-1";
    freights->changeSelectedDriver(chosen);
    FreightModel linked = freightIn("vinculado", "4000000001");
    seedFreight("f-pub", linked);
    // Calling the kept callback makes the list read again. f-pub is now linked, so the available
    // list ends Empty, and the controller's chosen driver is reset.
    closeLink();
    ASSERT_TRUE(testing_support::waitUntilAnswered([&] { return page->view() == FreightListPage::View::Empty; }));
    EXPECT_TRUE(page->shownFreights().isEmpty());
    EXPECT_EQ(freights->selectedDriverToLink().id, "");

    // showDriver reads motorista-1 and passes it on with the card's freight as its currentFreight.
    runTask(page->showDriver(linked));
    EXPECT_EQ(shownDriver, "João");
    EXPECT_EQ(shownFreight, "4000000001") << "the card's freight is the one the driver details act on";
}

TEST_F(FreightPagesTest, TheListsFollowPublishingEditingAndDeletingAtOnce) {
    auto *page = show<FreightsPage>();
    // Moves to the available list through the controller.
    freights->changeFreightCurrentPage(1);
    ASSERT_TRUE(waitUntil([&] { return page->pagesView()->builtPages() == QList<int>{1}; }));
    FreightListPage *available = page->pagesView()->page(1);
    ASSERT_TRUE(read(available));
    EXPECT_EQ(available->view(), FreightListPage::View::Empty);

    // Published from the dialog (through the same controller): the card shows without a tab switch.
    FreightModel fresh = freightIn("publicado", "");
    // The id is cleared so that createFreight gives the freight its own.
    fresh.id.clear();
    ASSERT_TRUE(runTask(freights->createFreight(kCompanyId, fresh)).ok());
    // The new freight appears with no reload, so the page follows the controller's list of
    // freights.
    ASSERT_TRUE(waitUntil([&] { return available->shownFreights().size() == 1; }));
    FreightModel shown = available->shownFreights().first();
    EXPECT_EQ(available->cards().size(), 1);

    // A new price saved through the controller reaches the shown freight in the same way.
    shown.precoFrete = 4321;
    runTask(freights->updateFreight(shown));
    ASSERT_TRUE(waitUntil([&] {
        return available->shownFreights().size() == 1 && available->shownFreights().first().precoFrete == 4321;
    }));

    runTask(freights->deleteFreight(available->shownFreights().first()));
    ASSERT_TRUE(waitUntil([&] { return available->view() == FreightListPage::View::Empty; }));
    EXPECT_TRUE(available->cards().isEmpty()) << "the deleted freight's card is gone";
    // The controller's own list of freights drops the deleted freight as well.
    EXPECT_TRUE(waitUntil([&] { return freights->freights().isEmpty(); })) << "the search forgets it too";
}

TEST_F(FreightPagesTest, TheNewFreightHeadingIsLitWhileItsDialogIsOpen) {
    auto *page = show<FreightsPage>();
    EXPECT_EQ(page->myFreightsHeading()->text(), "Meus Fretes");
    EXPECT_EQ(page->newFreightHeading()->text(), "Cadastrar Frete");
    // Clicking the heading sets the main page to 1 and opens the form.
    QTest::mouseClick(page->newFreightHeading(), Qt::LeftButton);
    EXPECT_EQ(freights->mainCurrentPage(), 1);
    auto *form = layerOf<NewFreightDialog>();
    ASSERT_NE(form, nullptr);
    testing_support::saveSnapshot(window.get(), "freights_page_new_freight_dialog");
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return layerOf<NewFreightDialog>() == nullptr; }));
    // Cancelling the form puts the main page back to 0.
    EXPECT_EQ(freights->mainCurrentPage(), 0);
}

} // namespace

TEST_F(FreightPagesTest, ALongInProgressListBuildsTheCardsInViewAndReadsEachDriverOnce) {
    // Ten drivers share 400 freights, as a company's regular drivers do.
    for (int d = 0; d < 10; ++d) seedDriver(QStringLiteral("m-%1").arg(d), driverNamed(QStringLiteral("Motorista %1").arg(d)));
    // All 400 documents are seeded in one batch as wire fields, at fretes/f-000 through
    // fretes/f-399.
    sandbox::Json docs = sandbox::Json::array();
    for (int i = 0; i < 400; ++i) {
        // The protocol is "3" followed by i padded to nine digits, so i=399 gives "3000000399",
        // the text the last card must show.
        FreightModel f = freightIn("vinculado", QStringLiteral("3%1").arg(i, 9, 10, QLatin1Char('0')));
        // i % 10 spreads the freights over m-0 to m-9, forty each.
        f.idMotoristaResponsavel = QStringLiteral("m-%1").arg(i % 10);
        docs.push_back({{"path", QStringLiteral("fretes/f-%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()},
                        {"fields", Value::mapToWire(f.toMap())}});
    }
    sandbox().seed(sandbox::Json{{"documents", docs}});
    // The workspace follows its freights: a list shown reads none of them again.
    runTask(freights->updateFreightList(kCompanyId));
    ASSERT_EQ(freights->freights().size(), 400);
    const int before = databaseRequests();
    const int recorded = int(sandbox().recordedRequests().size());
    const int driverRequestsBefore = driverRequests();
    const int driversAskedForBefore = driversAskedFor();

    auto *page = show<InProgressFreightsPage>();
    ASSERT_TRUE(read(page));
    ASSERT_EQ(page->shownFreights().size(), 400);
    const int built = page->cards().size();
    // More than five and fewer than a hundred cards means only the cards near the view were built,
    // not one for each of the 400 freights.
    EXPECT_GT(built, 5);
    EXPECT_LT(built, 100) << "a card per freight";
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *w : page->cards())
            if (static_cast<InProgressFreightCard *>(w)->driverBlock() == InProgressFreightCard::DriverBlock::Loading)
                return false;
        return true;
    }));
    ASSERT_TRUE(settled());
    // The drivers of every built card go out in a single request.
    EXPECT_EQ(driverRequests() - driverRequestsBefore, 1) << "the drivers of the cards built were not read together";
    // Occurrences are counted, so 10 means ten driver paths were asked for in all and none of them
    // twice.
    EXPECT_EQ(driversAskedFor() - driversAskedForBefore, 10) << "a driver was read twice";
    // The only database request is the driver batch. A second freight query or another driver read
    // would push the difference past 1, and databaseRequestsSince(recorded) lists them when it
    // does.
    EXPECT_EQ(databaseRequests() - before, 1) << "the list read the freights again, or a driver twice: "
                                              << databaseRequestsSince(recorded);

    // Scrolled to its end, the last cards are built, their drivers already known.
    QScrollBar *bar = page->rowWindow()->verticalScrollBar();
    // Scrolls to the end. Processing events then lets the page build the cards that have come into
    // view.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    auto *last = qobject_cast<InProgressFreightCard *>(page->cards().last());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->protocolLabel()->text(), "3000000399");
    // The last card, i=399, has driver m-9 and shows its picture at once, with the driver request
    // count below still at 1.
    EXPECT_EQ(last->driverBlock(), InProgressFreightCard::DriverBlock::Picture);
    ASSERT_TRUE(settled());
    EXPECT_EQ(driverRequests() - driverRequestsBefore, 1);

    // A change the workspace follows keeps the list where it was.
    const int at = bar->value();
    // f-000 is stored with a price of 999. The list shows it with no reload, by way of the
    // controller that follows its freights.
    FreightModel changed = freightIn("vinculado", "3000000000", 999);
    changed.idMotoristaResponsavel = "m-0";
    seedFreight("f-000", changed);
    ASSERT_TRUE(waitUntil([&] { return !page->shownFreights().isEmpty() && page->shownFreights().first().precoFrete == 999; }));
    // Changing the first freight while scrolled to the end must leave the scroll position where it
    // was.
    EXPECT_EQ(bar->value(), at) << "the list jumped";
    ASSERT_TRUE(settled());
    // The changed card's driver, m-0, is not read again.
    EXPECT_EQ(driverRequests() - driverRequestsBefore, 1);
}
