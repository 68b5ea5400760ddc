// The complaint screens: the viewer's paging, texts and actions, the new
// complaint's rules, the freight choice and the complaints page, against
// the sandbox.

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/pages/company_freight_complaint_dialog.h"
#include "app/modules/home/submodules/complaints/pages/complaint_details_dialog.h"
#include "app/modules/home/submodules/complaints/pages/complaints_page.h"
#include "app/modules/home/submodules/complaints/pages/new_complaint_dialog.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/complaints/widgets/complaint_parts.h"
#include "app/modules/home/submodules/complaints/widgets/read_view.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/desktop_complaint_card.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "home_sandbox_fixture.h"
#include "platform/desktop/key_value_store.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/server/services.h"
#include "support/widget_snapshot.h"
#include "support/toast_text.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace home_testing;
using models_fixtures::at;

namespace {

// Tests the complaint screens against the sandbox: the status texts and colours, the choice of
// freights, building a new complaint, the details viewer, the complaints page and the
// freight-choice dialog. The fixture signs in, seeds the company and loads it into a
// HomeController. It builds freight and complaint controllers, the complaint one on a repository
// fixed at 2024-06-10 15:30, and shows a white 1366×768 window that hosts the overlay layers the
// dialogs open in. Seeded complaints go straight to this collection path, so it must match the
// repository's. Tests reach dialogs through the overlay host and wait on asynchronous reads with
// waitUntil before asserting.
const QString kComplaintsCollection = QStringLiteral("administrativo/drovana/reclamacoes");

// All three status steps share the opening time, and resolved sets only the resolved step's flag,
// with no observation. The protocol is "P-" plus the freight id, so it is distinct per freight.
ComplaintModel complaintOf(const QString &freightId, const QString &reason, const QDateTime &opened, bool resolved = false) {
    ComplaintModel c = ComplaintModel::create();
    c.idFrete = freightId;
    c.protocoloFrete = "P-" + freightId;
    c.descricao = "Descrição de " + reason;
    c.status.novo = {true, opened, ""};
    c.status.emAnalise = {false, opened, ""};
    c.status.resolvido = {resolved, opened, ""};
    c.abertoEm = opened;
    c.idMotorista = "d-1";
    c.nomeMotorista = "João";
    c.idEmpresa = kCompanyId;
    c.nomeEmpresa = "Transportes Exemplo";
    c.motivo = reason;
    return c;
}

// The text and the colour rules use different precedences. Text: resolved gives Resolvida, else
// under review gives Em análise, else Aberta. Colour: novo and not resolved gives red, else under
// review gives orange, else green. For example, (true, true, true) reads Resolvida but is orange,
// because the first colour rule fails on resolved and the review rule then holds.
TEST(ComplaintStatus, TextAndColourFollowTheFirstRuleThatHolds) {
    struct Case {
        bool novo, analise, resolvido;
        const char *text;
        QRgb colour;
    };
    const Case cases[] = {
        {true, false, false, "Aberta", design::palette::errorRed},
        {true, true, false, "Em análise", design::palette::errorRed},
        {false, true, false, "Em análise", design::palette::warningOrange},
        {true, false, true, "Resolvida", design::palette::successGreen},
        {true, true, true, "Resolvida", design::palette::warningOrange},
        {false, false, false, "Aberta", design::palette::successGreen},
    };
    for (const Case &k : cases) {
        ComplaintModel c = ComplaintModel::create();
        c.status.novo.situacao = k.novo;
        c.status.emAnalise.situacao = k.analise;
        c.status.resolvido.situacao = k.resolvido;
        // Streams the three flags into the failure message so a failing row can be told apart.
        EXPECT_EQ(complaints::statusText(c), k.text) << k.novo << k.analise << k.resolvido;
        EXPECT_EQ(complaints::statusColor(c).rgba(), k.colour) << k.novo << k.analise << k.resolvido;
    }
}

// Among f-1 to f-4, f-1 has only a resolved complaint and f-4 has none, so both stay. f-2 has an
// open one, and f-3 has an open one beside a resolved one, so both go. Input order is kept.
TEST(FreightChoice, OnlyAnOpenComplaintTakesAFreightOut) {
    QList<FreightModel> freights;
    for (const char *id : {"f-1", "f-2", "f-3", "f-4"}) {
        FreightModel f = FreightModel::create();
        f.id = id;
        freights << f;
    }
    const QList<ComplaintModel> list = {complaintOf("f-1", "Atraso", at(2024, 5, 1), true),
                                        complaintOf("f-2", "Outro", at(2024, 5, 1)),
                                        complaintOf("f-3", "Atraso", at(2024, 5, 1), true),
                                        complaintOf("f-3", "Coleta", at(2024, 5, 2))};
    QStringList left;
    for (const auto &f : CompanyFreightComplaintDialog::freightsWithoutOpenComplaint(freights, list)) left << f.id;
    EXPECT_EQ(left, QStringList({"f-1", "f-4"}));
}

TEST(NewComplaint, TheStoredComplaintComesFromTheFreightAndTheCompany) {
    FreightModel f = models_fixtures::sampleFreight();
    f.id = "f-7";
    f.protocolo = "1234567801";
    f.idMotoristaResponsavel = "d-7";
    f.nomeMotoristaResponsavel = "Maria";
    CompanyModel company = models_fixtures::sampleCompany();
    company.id = kCompanyId;
    const QDateTime now = at(2024, 6, 1, 12, 5);
    // The description is two spaces, to show complaintFor stores it untrimmed; validating it is
    // left to the dialog, as a later test shows.
    const ComplaintModel c = NewComplaintDialog::complaintFor(f, company, "Coleta", "  ", now);
    // The id stays empty, so the repository chooses the document id when it stores the complaint.
    EXPECT_EQ(c.id, "");
    EXPECT_EQ(c.idFrete, "f-7");
    EXPECT_EQ(c.protocoloFrete, "1234567801");
    // All three steps take the given time, with only novo set and no observation.
    EXPECT_EQ(c.status.novo, (ComplaintStatusItemModel{true, now, ""}));
    EXPECT_EQ(c.status.emAnalise, (ComplaintStatusItemModel{false, now, ""}));
    EXPECT_EQ(c.status.resolvido, (ComplaintStatusItemModel{false, now, ""}));
    EXPECT_EQ(c.descricao, "  ");
    EXPECT_EQ(c.abertoEm, now);
    // Built from the company's side, so it is not marked as opened by the driver.
    EXPECT_FALSE(c.abertoPeloMotorista);
    EXPECT_EQ(c.idMotorista, "d-7");
    EXPECT_EQ(c.nomeMotorista, "Maria");
    EXPECT_EQ(c.idEmpresa, kCompanyId);
    EXPECT_EQ(c.nomeEmpresa, company.razaoSocial);
    EXPECT_EQ(c.motivo, "Coleta");

    // A freight with no responsible driver yields a complaint whose driver id and name are empty.
    f.idMotoristaResponsavel.clear();
    f.nomeMotoristaResponsavel.clear();
    const ComplaintModel free = NewComplaintDialog::complaintFor(f, company, "Outro", "x", now);
    EXPECT_EQ(free.idMotorista, "");
    EXPECT_EQ(free.nomeMotorista, "");
}

class ComplaintScreensTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        signInAs("ana@empresa.com");
        seedDocument("empresas/" + kCompanyId, models_fixtures::sampleCompany().toMap());
        // Loads the company before any screen opens, because the viewer's "Aberta por" line reads
        // currentCompany().razaoSocial.
        workspace.home = std::make_shared<HomeController>(std::make_shared<HomeRepository>(*refs, *auth),
                                                        std::make_unique<ChatRepository>(*refs));
        runTask(workspace.home->getCompanyData(kCompanyId));
        workspace.freights = std::make_shared<FreightController>(std::make_shared<FreightRepository>(*refs),
                                                               std::make_shared<platform::desktop::MemoryKeyValueStore>());
        workspace.complaints = std::make_shared<ComplaintsController>(
            std::make_shared<ComplaintsRepository>(*refs, [] { return at(2024, 6, 10, 15, 30); }));
        // The workspace is replaced with what workspaceOf returns for it, and the screens below
        // get that result.
        workspace = workspaceOf(workspace);
        window = std::make_unique<QWidget>();
        window->resize(1366, 768);
        // As the application's window: a white palette, no style sheet over the children.
        QPalette white = window->palette();
        white.setColor(QPalette::Window, Qt::white);
        window->setPalette(white);
        window->setAutoFillBackground(true);
        window->show();
    }
    void TearDown() override {
        // Destroys the window and its overlay layers first, then drops the controllers they may
        // still hold, and only then tears down the sandbox.
        window.reset();
        workspace = {};
        HomeSandboxTest::TearDown();
    }
    void seedComplaint(const QString &id, const ComplaintModel &c) { seedDocument(kComplaintsCollection + "/" + id, c.toMap()); }
    void seedFreight(const QString &id, const QString &protocol) {
        FreightModel f = freightOf(kCompanyId, "", at(2024, 5, 1, 8));
        f.id = id;
        f.protocolo = protocol;
        seedDocument("fretes/" + id, f.toMap());
    }
    // Reads the raw document, so the check does not depend on the repository's own read path.
    ComplaintModel stored(const QString &id) { return ComplaintModel::fromDocument(read(kComplaintsCollection + "/" + id)); }
    QList<ComplaintModel> storedAll() { return runTask(workspace.complaints->getComplaints(kCompanyId)); }
    design::OverlayHost *host() { return design::OverlayHost::of(window.get()); }
    // Walks the overlay layers from the last one to the first and returns the first whose content
    // is a T, so a dialog opened over another of the same type wins. Returns null when none is
    // open.
    template <typename T> T *top() {
        const auto layers = host()->layers();
        for (auto it = layers.rbegin(); it != layers.rend(); ++it)
            if (auto *w = qobject_cast<T *>(it->content())) return w;
        return nullptr;
    }
    ComplaintDetailsDialog *viewer(QList<ComplaintModel> list, DriverModel driver = DriverModel::create()) {
        // Resets the flag so each viewer's own close callback is what the test sees.
        viewerClosed = false;
        ComplaintDetailsDialog::open(window.get(), {.complaints = std::move(list), .driver = std::move(driver)}, workspace,
                                     [this] { viewerClosed = true; });
        return top<ComplaintDetailsDialog>();
    }
    // Gives the complaints the ids c-1, c-2, … in list order and seeds each one, so a page index
    // maps to a known stored id.
    QList<ComplaintModel> withIds(QList<ComplaintModel> list) {
        for (int i = 0; i < list.size(); ++i) {
            list[i].id = "c-" + QString::number(i + 1);
            seedComplaint(list[i].id, list[i]);
        }
        return list;
    }

    Workspace workspace;
    std::unique_ptr<QWidget> window;
    bool viewerClosed = false;
};

TEST_F(ComplaintScreensTest, ViewerPagesWithWrapAroundAndShowsWhoOpenedIt) {
    QList<ComplaintModel> list = {complaintOf("f-1", "Atraso", at(2024, 5, 3, 14, 7)),
                                  complaintOf("f-2", "Pagamento", at(2024, 5, 2)),
                                  complaintOf("f-3", "Coleta", at(2024, 5, 1), true)};
    list[1].abertoPeloMotorista = true;
    DriverModel driver = DriverModel::create();
    driver.nome = "João";
    auto *v = viewer(withIds(list), driver);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->arrowsShown());
    const QString company = workspace.home->currentCompany().razaoSocial;
    // The first five lines are counter, opener, status, reason and the opening time formatted
    // dd/MM/yyyy às HH:mm (here 03/05/2024 às 14:07). Without the driver flag, the opener is the
    // company's name.
    EXPECT_EQ(v->shownLines().mid(0, 5),
              QStringList({"Reclamação 1 de 3", "Aberta por: " + company, "Situação: Aberta", "Motivo: Atraso",
                           "Aberto em: 03/05/2024 às 14:07"}));
    testing_support::saveSnapshot(window.get(), "complaint_details");
    // Back on page 0 wraps to the last page, index 2, the resolved complaint. Its actions are
    // hidden and its status colour is green.
    v->back();
    EXPECT_EQ(v->currentIndex(), 2) << "back on the first page shows the last";
    EXPECT_EQ(v->shownLines().value(2), "Situação: Resolvida");
    EXPECT_FALSE(v->actionsShown());
    EXPECT_EQ(v->shownStatusColor().rgba(), design::palette::successGreen);
    v->forward();
    EXPECT_EQ(v->currentIndex(), 0) << "forward on the last page shows the first";
    // Wraps to page 0 and then moves to page 1, whose complaint the driver opened, so the opener
    // is the driver's name.
    v->forward();
    EXPECT_EQ(v->shownLines().value(1), "Aberta por: João");

    // One complaint: no arrows, 1 of 1.
    auto *one = viewer({list[0]});
    EXPECT_FALSE(one->arrowsShown());
    EXPECT_EQ(one->shownLines().value(0), "Reclamação 1 de 1");
}

TEST_F(ComplaintScreensTest, ResolveActsOnThePageShownAndClosesTheViewer) {
    const QList<ComplaintModel> list = withIds({complaintOf("f-1", "Atraso", at(2024, 5, 3)),
                                                complaintOf("f-2", "Entrega", at(2024, 5, 2))});
    auto *v = viewer(list);
    // Moves to page 2, so the resolve must act on c-2, not on the first complaint in the list.
    v->forward();
    runTask(v->resolve());
    EXPECT_TRUE(viewerClosed);
    EXPECT_EQ(toastText(host()), "Reclamação resolvida com sucesso!");
    EXPECT_FALSE(stored("c-1").status.resolvido.situacao);
    const ComplaintModel done = stored("c-2");
    EXPECT_TRUE(done.status.novo.situacao);
    // The novo step keeps its value, and resolvido takes the fixed clock and the company's
    // observation.
    EXPECT_EQ(done.status.resolvido, (ComplaintStatusItemModel{true, at(2024, 6, 10, 15, 30), "resolvido_pela_empresa"}));
}

TEST_F(ComplaintScreensTest, AFailedResolveKeepsTheViewerOpenAndSaysWhyInPortuguese) {
    const QList<ComplaintModel> list = withIds({complaintOf("f-1", "Atraso", at(2024, 5, 3))});
    ComplaintModel ghost = list[0];
    ghost.id = "never-stored";
    // Two failure modes: a complaint whose document never existed, and a 503 from the commit. The
    // first is meant to give the not-found text, the second the generic retry text.
    const struct {
        ComplaintModel complaint;
        bool serviceDown;
        const char *toast;
    } cases[] = {{ghost, false, "Esta reclamação não existe mais."},
                 {list[0], true, "Não foi possível resolver a reclamação. Tente novamente."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.toast);
        auto *v = viewer({c.complaint});
        // The fault is injected after the viewer opens, so only the resolve's commit fails. It is
        // cleared right away so the next case starts clean.
        if (c.serviceDown) sandbox().injectFault(sandbox::Fault{"firestore.commit", 503});
        runTask(v->resolve());
        sandbox().clearFaults();
        EXPECT_FALSE(viewerClosed);
        EXPECT_EQ(toastText(host()), QString::fromUtf8(c.toast));
        // Closes the viewer explicitly, since a failed resolve leaves it open and the next case's
        // top() would still find it.
        design::LayerHandle::containing(v).close();
    }
    // The not-found resolve must not have created the missing document.
    EXPECT_FALSE(exists(kComplaintsCollection + "/never-stored"));
    EXPECT_FALSE(stored("c-1").status.resolvido.situacao);
}

TEST_F(ComplaintScreensTest, DeleteAsksFirstAndVoltarDeletesNothing) {
    const QList<ComplaintModel> list = withIds({complaintOf("f-1", "Atraso", at(2024, 5, 3)),
                                                complaintOf("f-2", "Entrega", at(2024, 5, 2))});
    auto *v = viewer(list);
    // Moves to page 2 so the delete, once confirmed, targets c-2.
    v->forward();
    v->askToDelete();
    auto *ask = top<design::TakeADecisionDialog>();
    ASSERT_TRUE(ask);
    testing_support::saveSnapshot(window.get(), "complaint_delete_confirmation");
    // The keep button closes only the question: the viewer stays on page 1 and both complaints
    // stay stored.
    QTest::mouseClick(ask->keepButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !top<design::TakeADecisionDialog>(); }));
    EXPECT_FALSE(viewerClosed);
    EXPECT_EQ(v->currentIndex(), 1);
    EXPECT_EQ(storedAll().size(), 2);

    v->askToDelete();
    ask = top<design::TakeADecisionDialog>();
    ASSERT_TRUE(ask);
    // Confirming deletes and closes the viewer; the wait covers the asynchronous delete finishing.
    QTest::mouseClick(ask->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return viewerClosed && !top<design::TakeADecisionDialog>(); }));
    EXPECT_EQ(toastText(host()), "Reclamação excluída com sucesso!");
    EXPECT_TRUE(exists(kComplaintsCollection + "/c-1"));
    EXPECT_FALSE(exists(kComplaintsCollection + "/c-2")) << "the complaint of the page shown";
}

TEST_F(ComplaintScreensTest, EachPageShowsItsOwnDriverAndOnlyTheCompanysComplaintsCanBeDeleted) {
    seedDocument("motoristas/d-1", driverNamed("João Lima", "token-joao"));
    seedDocument("motoristas/d-2", driverNamed("Maria Souza", "token-maria"));
    seedFreight("f-1", "1111111111");
    ComplaintModel byMaria = complaintOf("f-1", "Pagamento", at(2024, 5, 9));
    byMaria.idMotorista = "d-2";
    byMaria.nomeMotorista = "Maria Souza";
    byMaria.abertoPeloMotorista = true;
    seedComplaint("c-maria", byMaria);
    // The complaint keeps the name the driver had then; the record has it now.
    seedComplaint("c-joao", complaintOf("f-1", "Atraso", at(2024, 5, 1)));
    // Pedro's driver record does not exist, so his page can only show the name stored on the
    // complaint.
    ComplaintModel gone = complaintOf("f-1", "Coleta", at(2024, 4, 1));
    gone.idMotorista = "d-sumiu";
    gone.nomeMotorista = "Pedro Antigo";
    seedComplaint("c-pedro", gone);

    auto page = std::make_unique<ComplaintsPage>(workspace, window.get());
    page->resize(1100, 700);
    page->show();
    // Waits for the three rows, which appear only after the page's asynchronous reads.
    ASSERT_TRUE(waitUntil([&] { return page->view()->rows().size() == 3; }));
    // Clicks the last row, yet the viewer starts at index 0, the newest complaint (c-maria, 9
    // May).
    QTest::mouseClick(page->view()->rows().last(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return top<ComplaintDetailsDialog>() && !top<design::LoadingDialog>(); }));
    auto *v = top<ComplaintDetailsDialog>();

    const QString company = workspace.home->currentCompany().razaoSocial;
    const struct {
        const char *openedBy;
        const char *driver;
        bool canDelete;
    } pages[] = {{"Aberta por: Maria Souza", "Maria Souza", false},
                 {nullptr, "João Lima", true},
                 {nullptr, "Pedro Antigo", true}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(v->currentIndex(), i);
        ASSERT_TRUE(waitUntil([&] { return v->shownLines().value(5) == QString::fromUtf8(pages[i].driver); }));
        EXPECT_EQ(v->shownLines().value(1), pages[i].openedBy ? QString::fromUtf8(pages[i].openedBy) : "Aberta por: " + company);
        EXPECT_TRUE(v->chatShown());
        EXPECT_TRUE(v->actionsShown()) << "Resolver stays";
        EXPECT_EQ(v->deleteShown(), pages[i].canDelete);
        if (!pages[i].canDelete) {
            // Asking to delete a driver's complaint must not even open the confirmation.
            v->askToDelete();
            EXPECT_EQ(top<design::TakeADecisionDialog>(), nullptr) << "a driver's complaint is not the company's to erase";
        }
        if (i == 1) testing_support::saveSnapshot(window.get(), "complaint_details_second_driver");
        v->forward();
    }

    // The chat button of João's page talks to João, with his record's push token.
    v->forward();
    ASSERT_EQ(v->shownDriver().id, "d-1");
    runTask(v->chat());
    ASSERT_TRUE(waitUntil([&] { return workspace.home->selectedChat().idMotorista == "d-1"; }));
    EXPECT_EQ(workspace.home->selectedChat().nomeMotorista, "João Lima");
    // The selected chat takes its push token from d-1's record, not from the complaint.
    EXPECT_EQ(workspace.home->selectedChat().driverFirebaseMessagingToken, "token-joao");
    EXPECT_EQ(exists(kComplaintsCollection + "/c-maria"), true);
}

TEST_F(ComplaintScreensTest, TheListFollowsACreatedAResolvedAndADeletedComplaint) {
    seedFreight("f-1", "1111111111");
    seedFreight("f-2", "2222222222");
    seedComplaint("c-1", complaintOf("f-1", "Atraso", at(2024, 5, 3)));
    auto page = std::make_unique<ComplaintsPage>(workspace, window.get());
    page->resize(1100, 700);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->shown().size() == 1; }));

    // The callback reloads the page, which is how the new complaint reaches the list.
    auto *choice = CompanyFreightComplaintDialog::open(window.get(), workspace, [&] { page->reload(); });
    ASSERT_TRUE(waitUntil([&] { return choice->view()->state() == complaints::ReadView::State::list; }));
    // f-1 already has open complaint c-1, so the only freight offered is f-2.
    choice->pick(choice->offered()[0]);
    ASSERT_TRUE(waitUntil([&] { return top<NewComplaintDialog>(); }));
    auto *form = top<NewComplaintDialog>();
    form->description()->setText("Carga avariada");
    runTask(form->create());
    // The created complaint is dated by the fixed clock, 2024-06-10, so it sorts above c-1 (3
    // May).
    ASSERT_TRUE(waitUntil([&] { return page->shown().size() == 2; })) << "created";
    design::LayerHandle::containing(form).close();

    // Clicks the first row; the viewer opens at the newest complaint either way. It waits until
    // the loading dialog is gone, so the viewer's data is in.
    auto openViewer = [&] {
        QTest::mouseClick(page->view()->rows().first(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return top<ComplaintDetailsDialog>() && !top<design::LoadingDialog>(); }));
        return top<ComplaintDetailsDialog>();
    };
    const QString newest = page->shown().first().id;
    runTask(openViewer()->resolve());
    // After the resolve, the page reads again, and its newest complaint now shows as resolved.
    ASSERT_TRUE(waitUntil([&] { return page->view()->state() == complaints::ReadView::State::list &&
                                       page->shown().first().status.resolvido.situacao; }))
        << "resolved";

    auto *v = openViewer();
    // Page 2 is c-1, so deleting it leaves only the complaint created above.
    v->forward();
    v->askToDelete();
    ASSERT_TRUE(top<design::TakeADecisionDialog>());
    QTest::mouseClick(top<design::TakeADecisionDialog>()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->view()->state() == complaints::ReadView::State::list &&
                                       page->shown().size() == 1; }))
        << "deleted";
    EXPECT_EQ(page->shown().first().id, newest);

    // Deleted by another instance while its viewer is open: the resolve that
    // finds it gone makes the list drop it.
    seedComplaint("c-open", complaintOf("f-2", "Coleta", at(2024, 7, 1)));
    page->reload();
    ASSERT_TRUE(waitUntil([&] { return page->shown().size() == 2; }));
    v = openViewer();
    // A repository built without a clock, used here only to delete, as another instance of the app
    // would.
    ComplaintsRepository elsewhere(*refs);
    runTask(elsewhere.deleteComplaint("c-open"));
    // The resolve finds the document gone. It shows the not-found toast, and the page drops the
    // complaint rather than keeping a stale row.
    runTask(v->resolve());
    EXPECT_EQ(toastText(host()), "Esta reclamação não existe mais.");
    ASSERT_TRUE(waitUntil([&] { return page->view()->state() == complaints::ReadView::State::list &&
                                       page->shown().size() == 1; }))
        << "deleted elsewhere";
    EXPECT_EQ(page->shown().first().id, newest);
    EXPECT_FALSE(exists(kComplaintsCollection + "/c-open")) << "not stored again by the resolve";
}

TEST_F(ComplaintScreensTest, NewComplaintRefusesASecondOpenOneOfTheSameReason) {
    seedFreight("f-1", "1111111111");
    const FreightModel freight = runTask(workspace.freights->getFreight("f-1"));
    seedComplaint("c-late", complaintOf("f-1", "Atraso", at(2024, 5, 3)));
    ComplaintModel byDriver = complaintOf("f-1", "Coleta", at(2024, 5, 4));
    byDriver.abertoPeloMotorista = true;
    seedComplaint("c-driver", byDriver);
    seedComplaint("c-paid", complaintOf("f-1", "Pagamento", at(2024, 5, 2), true));
    int created = 0;
    auto *form = NewComplaintDialog::open(window.get(), freight, [&] { ++created; }, workspace);
    testing_support::saveSnapshot(window.get(), "new_complaint");

    // The description is still empty, so the form refuses with a toast before reaching the
    // repository.
    runTask(form->create());
    EXPECT_EQ(toastText(host()), "Descreva o problema");
    EXPECT_EQ(created, 0);

    form->description()->setText("Chegou com três dias de atraso");
    // Atraso is open and opened by the company; Coleta is open but opened by the driver. Both
    // count as an open complaint of the same reason.
    for (const char *reason : {"Atraso", "Coleta"}) {
        form->setReason(reason);
        runTask(form->create());
        EXPECT_EQ(toastText(host()), "Já existe uma reclamação deste tipo aberta para este frete!") << reason;
        auto *shown = top<ComplaintDetailsDialog>();
        ASSERT_TRUE(shown) << reason;
        // The refusal opens the viewer on all three of f-1's complaints, resolved ones included,
        // so the user can see the one in the way.
        EXPECT_EQ(shown->count(), 3);
        design::LayerHandle::containing(shown).close();
        ASSERT_TRUE(waitUntil([&] { return !top<ComplaintDetailsDialog>(); }));
    }
    EXPECT_EQ(created, 0);
    EXPECT_EQ(storedAll().size(), 3);

    // A resolved complaint of the same reason does not stand in the way.
    form->setReason("Pagamento");
    runTask(form->create());
    EXPECT_EQ(created, 1);
    EXPECT_EQ(toastText(host()), "Reclamação criada com sucesso!");
    // The form keeps its description after a successful create.
    EXPECT_EQ(form->description()->text(), "Chegou com três dias de atraso");
    const QList<ComplaintModel> all = storedAll();
    ASSERT_EQ(all.size(), 4);
    const auto fresh = std::find_if(all.begin(), all.end(), [](const ComplaintModel &c) {
        return c.motivo == "Pagamento" && !c.status.resolvido.situacao;
    });
    ASSERT_NE(fresh, all.end());
    EXPECT_EQ(fresh->descricao, "Chegou com três dias de atraso");
    // The new complaint is dated by the repository's fixed clock, not by the test's time.
    EXPECT_EQ(fresh->abertoEm, at(2024, 6, 10, 15, 30));
    EXPECT_EQ(fresh->idFrete, "f-1");
}

TEST_F(ComplaintScreensTest, FreightChoiceOffersFreightsWithoutAnOpenComplaintAndOpensTheForm) {
    seedFreight("f-1", "1111111111");
    seedFreight("f-2", "2222222222");
    seedComplaint("c-1", complaintOf("f-1", "Atraso", at(2024, 5, 3)));
    seedComplaint("c-2", complaintOf("f-2", "Atraso", at(2024, 5, 3), true));
    // f-1 has an open complaint and f-2 only a resolved one, so only f-2 is offered.
    auto *choice = CompanyFreightComplaintDialog::open(window.get(), workspace);
    ASSERT_TRUE(waitUntil([&] { return choice->view()->state() == complaints::ReadView::State::list; }));
    ASSERT_EQ(choice->offered().size(), 1);
    EXPECT_EQ(choice->offered()[0].id, "f-2");
    testing_support::saveSnapshot(window.get(), "complaint_freight_choice");

    choice->pick(choice->offered()[0]);
    ASSERT_TRUE(waitUntil([&] { return !top<CompanyFreightComplaintDialog>() && top<NewComplaintDialog>(); }));
    auto *form = top<NewComplaintDialog>();
    form->description()->setText("Carga avariada");
    form->setReason("Entrega");
    runTask(form->create());
    EXPECT_EQ(toastText(host()), "Reclamação criada com sucesso!");
    EXPECT_TRUE(waitUntil([&] { return !top<design::LoadingDialog>(); })) << "the saving indicator closes";
    // After creating, the freight-choice dialog is gone but the form stays open for another
    // complaint.
    EXPECT_EQ(top<NewComplaintDialog>(), form) << "the form stays open";

    // Every freight with an open complaint: nothing left to offer.
    auto *again = CompanyFreightComplaintDialog::open(window.get(), workspace);
    ASSERT_TRUE(waitUntil([&] { return again->view()->state() == complaints::ReadView::State::panel; }));
    EXPECT_EQ(again->view()->panel()->inputs().title, "Fretes não encontrados!");
    EXPECT_EQ(again->view()->panel()->inputs().message, "Não encontramos novos fretes vinculados à esta empresa!");
}

// Beside the scroll bar, and one under the other: each card shows all its
// lines and the next starts below it.
TEST_F(ComplaintScreensTest, FreightChoiceCardsFitBesideTheScrollBarAndDoNotOverlap) {
    for (const char *id : {"f-1", "f-2", "f-3", "f-4", "f-5"}) seedFreight(id, "3333333333");
    auto *choice = CompanyFreightComplaintDialog::open(window.get(), workspace);
    ASSERT_TRUE(waitUntil([&] { return choice->view()->state() == complaints::ReadView::State::list; }));
    // Lets the layout and the scroll bar settle before their geometry is measured.
    QCoreApplication::processEvents();
    QScrollArea *list = nullptr;
    // Keeps the last visible scroll area, since the view may hold hidden ones for its other
    // states.
    for (auto *area : choice->view()->findChildren<QScrollArea *>())
        if (area->isVisible()) list = area;
    ASSERT_TRUE(list && list->verticalScrollBar()->isVisible());
    ASSERT_EQ(choice->view()->rows().size(), 5);
    const QList<QWidget *> cards = choice->view()->rows();
    for (QWidget *card : cards)
        EXPECT_LE(card->mapTo(list->viewport(), QPoint(card->width(), 0)).x(), list->viewport()->width());
    // The bottom of each card, mapped into the viewport, must be at or above the top of the next
    // one; the +1 turns "less than" into "no higher than".
    for (qsizetype i = 1; i < cards.size(); ++i)
        EXPECT_LT(cards[i - 1]->mapTo(list->viewport(), QPoint(0, cards[i - 1]->height())).y(),
                  cards[i]->mapTo(list->viewport(), QPoint(0, 0)).y() + 1)
            << "card " << i << " overlaps the one above";
    testing_support::saveSnapshot(window.get(), "complaint_freight_choice_long");
}

TEST_F(ComplaintScreensTest, AFailedComplaintsReadSaysSoAndRecarregarReadsAgain) {
    seedFreight("f-1", "1111111111");
    seedComplaint("c-1", complaintOf("f-1", "Atraso", at(2024, 5, 3), true));
    std::unique_ptr<ComplaintsPage> page;
    const struct {
        const char *screen;
        std::function<complaints::ReadView *()> open;
    } cases[] = {
        {"complaints page",
         [&] {
             page = std::make_unique<ComplaintsPage>(workspace, window.get());
             page->resize(1100, 700);
             page->show();
             return page->view();
         }},
        {"freight choice", [&] { return CompanyFreightComplaintDialog::open(window.get(), workspace)->view(); }},
    };
    for (const auto &c : cases) {
        // remaining = 1 fails only the next runQuery. The first read shows the error panel, and
        // the read started by Recarregar succeeds.
        sandbox().injectFault(sandbox::Fault{.route = "firestore.runQuery", .status = 503, .remaining = 1});
        complaints::ReadView *view = c.open();
        ASSERT_TRUE(waitUntil([&] { return view->state() == complaints::ReadView::State::panel; })) << c.screen;
        EXPECT_EQ(view->panel()->inputs().title, "Erro ao carregar reclamações!") << c.screen;
        ASSERT_NE(view->panel()->button(), nullptr) << c.screen;
        EXPECT_EQ(view->panel()->button()->inputs().label, "Recarregar") << c.screen;
        QTest::mouseClick(view->panel()->button(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return view->state() == complaints::ReadView::State::list; })) << c.screen;
    }
}

TEST_F(ComplaintScreensTest, PageListsNewestFirstAndOpensTheViewerAtTheNewest) {
    auto page = std::make_unique<ComplaintsPage>(workspace, window.get());
    page->resize(1100, 700);
    page->show();
    // With no complaints at all, the page shows the no-complaints panel.
    ASSERT_TRUE(waitUntil([&] { return page->view()->state() == complaints::ReadView::State::panel; }));
    EXPECT_EQ(page->view()->panel()->inputs().title, "Não existem reclamações abertas para esta empresa!");

    seedComplaint("c-old", complaintOf("f-1", "Atraso", at(2024, 5, 1)));
    seedComplaint("c-new", complaintOf("f-gone", "Outro", at(2024, 5, 9)));
    seedComplaint("c-mid", complaintOf("f-1", "Coleta", at(2024, 5, 5), true));
    page->reload();
    ASSERT_TRUE(waitUntil([&] { return page->view()->state() == complaints::ReadView::State::panel; }));
    // Complaints exist but the company has no freights, and that gives a panel of its own instead
    // of a list.
    EXPECT_EQ(page->view()->panel()->inputs().title, "Não foi encontrado nenhum frete para esta empresa!");

    seedFreight("f-1", "1111111111");
    page->reload();
    ASSERT_TRUE(waitUntil([&] { return page->view()->state() == complaints::ReadView::State::list; }));
    QStringList order;
    for (const auto &c : page->shown()) order << c.id;
    // Ordered by opening time, newest first. c-new is listed although its freight f-gone does not
    // exist.
    EXPECT_EQ(order, QStringList({"c-new", "c-mid", "c-old"})) << "a complaint whose freight is gone is listed too";
    ASSERT_EQ(page->view()->rows().size(), 3);
    testing_support::saveSnapshot(window.get(), "complaints_page");

    // The last card is tapped, the viewer shows the newest.
    auto *card = qobject_cast<design::DesktopComplaintCard *>(page->view()->rows().last());
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return top<ComplaintDetailsDialog>() && !top<design::LoadingDialog>(); }));
    auto *v = top<ComplaintDetailsDialog>();
    // The last card was clicked, but the viewer opens on the newest, c-new, as page 1 of 3.
    EXPECT_EQ(v->currentComplaint().id, "c-new");
    EXPECT_EQ(v->shownLines().value(0), "Reclamação 1 de 3");

    // A rebuild asked by the workspace shows the spinner, then reads again.
    workspace.home->doRebuild();
    // The loading state is set inside doRebuild itself, before any read returns.
    EXPECT_EQ(page->view()->state(), complaints::ReadView::State::loading);
    EXPECT_TRUE(waitUntil([&] { return page->view()->state() == complaints::ReadView::State::list; }));
}

TEST_F(ComplaintScreensTest, ALongListBuildsOnlyTheCardsInViewAndTheRestAsItScrolls) {
    seedFreight("f-1", "1111111111");
    for (int i = 0; i < 150; ++i) {
        // Complaints an hour apart, so order by opening time is unambiguous. Protocols run 1000 to
        // 1149, and ids are c-000 to c-149, zero-padded.
        ComplaintModel c = complaintOf("f-1", "Atraso", at(2024, 1, 1).addSecs(3600LL * i));
        c.protocoloFrete = QString::number(1000 + i);
        seedComplaint(QStringLiteral("c-%1").arg(i, 3, 10, QLatin1Char('0')), c);
    }
    auto page = std::make_unique<ComplaintsPage>(workspace, window.get());
    page->resize(1100, 700);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->view()->state() == complaints::ReadView::State::list; }));
    ASSERT_EQ(page->shown().size(), 150);
    const auto protocolOf = [](QWidget *w) {
        auto *card = qobject_cast<design::DesktopComplaintCard *>(w);
        return card ? card->values().value(0) : QString();
    };
    const QList<QWidget *> built = page->view()->rows();
    // More than four but fewer than thirty cards are built for 150 complaints, so cards are made
    // only for the rows in view.
    EXPECT_GT(built.size(), 4);
    EXPECT_LT(built.size(), 30) << "a card per complaint";
    // The first card shows protocol 1149, the latest opened.
    EXPECT_EQ(protocolOf(built.first()), "1149") << "newest first";

    auto *list = page->view()->findChild<design::RowWindow *>();
    ASSERT_TRUE(list);
    QScrollBar *bar = list->verticalScrollBar();
    // Scrolling to the end builds the cards there, so the last one is the oldest, protocol 1000,
    // while the number built stays small.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(protocolOf(page->view()->rows().last()), "1000") << "the oldest at the end";
    EXPECT_LT(page->view()->rows().size(), 30);

    // A read again keeps the list where it was.
    const int where = bar->value();
    page->reload();
    ASSERT_TRUE(waitUntil([&] { return page->view()->state() == complaints::ReadView::State::list; }));
    EXPECT_EQ(bar->value(), where);
}

} // namespace

TEST_F(ComplaintScreensTest, AfterTheViewerClosesTheFocusIsBackOnTheCardThatOpenedItOnceTheListIsReadAgain) {
    seedFreight("f-1", "1111111111");
    // Keyboard focus is only tracked in an active window, so the test waits for activation.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The viewer opens at the newest complaint whichever card opened it:
    // the first card's complaint changes (its card is built again), the
    // second's does not (its card only comes back after the spinner).
    const struct {
        const char *name;
        int card;
    } cases[] = {{"the card of the resolved complaint", 0}, {"a card of an unchanged complaint", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, because the sandbox persists across loop iterations.
        for (const ComplaintModel &old : storedAll()) runTask(workspace.complaints->deleteComplaint(old.id));
        seedComplaint("c-new", complaintOf("f-1", "Atraso", at(2024, 5, 9)));
        seedComplaint("c-old", complaintOf("f-1", "Coleta", at(2024, 5, 1)));
        auto page = std::make_unique<ComplaintsPage>(workspace, window.get());
        page->resize(1100, 700);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return page->view()->rows().size() == 2; }));
        // Remembers the card's complaint by id, since the card widget itself may be rebuilt after
        // the list is read again.
        const QString key = page->shown().at(c.card).id;
        page->view()->rows().at(c.card)->setFocus(Qt::TabFocusReason);
        // Opens the viewer with Return on the focused card, the keyboard path whose focus should
        // come back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return top<ComplaintDetailsDialog>() && !top<design::LoadingDialog>(); }));
        // Finds the viewer's Resolve button by its label.
        auto *resolveButton = [&]() -> QWidget * {
            for (auto *b : top<ComplaintDetailsDialog>()->findChildren<design::StandardButton *>())
                if (b->inputs().label == "Resolver") return b;
            return nullptr;
        }();
        ASSERT_TRUE(resolveButton);
        resolveButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(resolveButton, Qt::Key_Return);
        // No overlay layers remain and the list has been read again, with the newest now resolved.
        ASSERT_TRUE(waitUntil([&] { return host()->layers().isEmpty() && page->view()->state() == complaints::ReadView::State::list &&
                                           page->shown().first().status.resolvido.situacao; }));
        // Finds the row whose complaint has the remembered id. rows() and shown() are matched by
        // index, which lines up here because both cards are built.
        const auto cardOf = [&] {
            const auto rows = page->view()->rows();
            for (int i = 0; i < rows.size(); ++i)
                if (page->shown().at(i).id == key) return rows.at(i);
            return static_cast<QWidget *>(nullptr);
        };
        // The failure message names the focused widget's class, to show where focus went instead.
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() == cardOf(); }))
            << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
}
