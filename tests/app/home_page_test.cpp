// The workspace page: its opening, the status gate, the width guard, the
// bell, the freight search, the support link and the section seam.

#include "home_page_fixture.h"

#include "app/empty_page.h"
#include "app/modules/home/pages/company_under_review_dialog.h"
#include "app/modules/home/pages/incomplete_data_dialog.h"
#include "app/modules/home/pages/main_menu_panel.h"
#include "app/modules/home/pages/notifications_panel.h"
#include "app/modules/home/submodules/freight/dialogs/freight_details_dialog.h"
#include "app/modules/home/submodules/chats/pages/chats_page.h"
#include "app/modules/home/submodules/chats/widgets/user_recent_chat_card.h"
#include "app/modules/home/submodules/dashboard/pages/dashboard_page.h"
#include "app/modules/home/submodules/freight/pages/freights_page.h"
#include "app/modules/home/submodules/warehouses/pages/warehouses_page.h"
#include "app/modules/login/pages/login_page.h"
#include "core/models/apps/notification_model.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "sandbox/demo/demo_world.h"
#include "sandbox/firestore/document_store.h"
#include "sandbox/peers/peer_actions.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/look/theme.h"
#include "design_system/widgets/desktop/cards/notification_card_desktop.h"
#include "design_system/widgets/desktop/cards/user_card.h"

#include <QAbstractItemView>
#include <QGraphicsView>
#include <QScrollBar>
#include <QCompleter>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QUrlQuery>

using namespace home_page_testing;

namespace {

// Uses the base fixture unchanged; seeding, sign-in and opening are up to each test.
class HomePageTest : public HomePageTestBase {};

// Receives the links the page asks the system to open.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to open, in the order received.
    QList<QUrl> urls;
public Q_SLOTS:
    // Its name must match the "open" given to QDesktopServices::setUrlHandler.
    void open(const QUrl &url) { urls.append(url); }
};

// Starts from the approved company (aprovado true) and sets the other four review states as given;
// aprovado stays true in every case.
core::CompanyModel withStates(bool underReview, bool rejected, bool blocked, bool incomplete) {
    core::CompanyModel c = approvedCompany();
    c.situacaoCadastral.emAnalise.situacao = underReview;
    c.situacaoCadastral.rejeitado.situacao = rejected;
    c.situacaoCadastral.bloqueado.situacao = blocked;
    c.situacaoCadastral.dadosIncompletos.situacao = incomplete;
    return c;
}

} // namespace

TEST_F(HomePageTest, AnApprovedCompanyOpensOnTheDashboardWithoutDialogsOrPendingButton) {
    seedAndSignIn();
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->view(), HomePage::View::workspace);
    // The loading flag has already fallen once the opening ends.
    EXPECT_FALSE(controller()->isLoading()) << "the loading flag goes on and off once";
    EXPECT_EQ(controller()->currentCompany().id, kCompanyId);
    // An approved company gets no status dialog, so the overlay host holds no layers.
    EXPECT_EQ(layerCount(), 0) << "no status dialog";
    EXPECT_FALSE(page->pendingButton()->isVisible());
    ASSERT_NE(page->currentSection(), nullptr);
    EXPECT_NE(qobject_cast<DashboardPage *>(page->currentSection()), nullptr) << "section 0 first";
    EXPECT_FALSE(page->mainMenu()->isUnfolded());
    // The main menu starts folded at 150 pixels wide.
    EXPECT_EQ(page->mainMenu()->width(), 150);
    EXPECT_TRUE(page->bellButton()->isVisible());
    EXPECT_FALSE(page->bellFilled());
    EXPECT_EQ(page->searchField()->placeholderText(), "Informe o protocolo do frete");
    auto *dashboard = qobject_cast<DashboardPage *>(page->currentSection());
    ASSERT_NE(dashboard, nullptr);
    // The chart is drawn at once, and the test waits until the drivers list has left its loading
    // state, so the snapshot shows both settled.
    testing_support::drawChartAtOnce(dashboard->chartView());
    EXPECT_TRUE(testing_support::waitUntilAnswered([&] {
        QCoreApplication::processEvents();
        return dashboard->driversState() != DashboardPage::DriversState::loading;
    }));
    testing_support::saveSnapshot(window.get(), "home_page_1366x768");
}

TEST_F(HomePageTest, OnlyTheWidthDecidesBetweenWorkspaceAndWidthGuard) {
    seedAndSignIn();
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    struct Case {
        QSize size;
        HomePage::View view;
    };
    // The view depends only on the width, with 1015 as the least width for the workspace: 1014 and
    // 1000 get the guard, while 1366 x 500 still shows the workspace.
    for (const Case &c : {Case{{1015, 768}, HomePage::View::workspace}, Case{{1014, 700}, HomePage::View::widthGuard},
                          Case{{1200, 700}, HomePage::View::workspace}, Case{{1000, 768}, HomePage::View::widthGuard},
                          Case{{1366, 500}, HomePage::View::workspace}}) {
        window->resize(c.size);
        QCoreApplication::processEvents();
        // The page follows the window's size exactly, so the guard text can quote it.
        EXPECT_EQ(page->size(), c.size);
        EXPECT_EQ(page->view(), c.view) << c.size.width() << "x" << c.size.height();
        if (c.view == HomePage::View::widthGuard) {
            const QString text = page->widthGuardText();
            // The guard text names the least resolution and then the current size, filled in from
            // c.size; for example 1014 x 700 ends with "Resolução atual: 1014 x 700".
            EXPECT_TRUE(text.startsWith("Resolução não suportada!!\n")) << text.toStdString();
            EXPECT_TRUE(text.endsWith(QStringLiteral("A resolução de tela mínima para utilização do Drovana é de 1015 x "
                                                     "992 (largura x altura).\nResolução atual: %1 x %2 (largura x "
                                                     "altura).")
                                          .arg(c.size.width())
                                          .arg(c.size.height())))
                << text.toStdString();
            // The width guard replaces the workspace without opening a problem panel.
            EXPECT_EQ(page->problemPanel(), nullptr);
            if (c.size.width() == 1000) testing_support::saveSnapshot(window.get(), "home_page_width_guard_1000");
        } else {
            EXPECT_TRUE(page->widthGuardText().isEmpty());
            EXPECT_TRUE(page->currentSection()->isVisible());
        }
    }
}

// statusGateFor is a pure choice over the four review states, so it is tested without opening a
// window.
TEST(HomePageStatusGate, IncompleteDataWinsOverUnderReview) {
    struct Case {
        bool underReview, rejected, blocked, incomplete;
        HomePage::StatusDialog dialog;
    };
    using D = HomePage::StatusDialog;
    // none only when all four are false; underReview only when emAnalise is the only one set.
    // Rejected, blocked or incomplete data each give incompleteData, even together with under
    // review.
    for (const Case &c : {Case{false, false, false, false, D::none}, Case{true, false, false, false, D::underReview},
                          Case{true, false, false, true, D::incompleteData}, Case{false, true, false, false, D::incompleteData},
                          Case{true, false, true, false, D::incompleteData}, Case{false, false, false, true, D::incompleteData}})
        EXPECT_EQ(HomePage::statusGateFor(withStates(c.underReview, c.rejected, c.blocked, c.incomplete)), c.dialog)
            << c.underReview << c.rejected << c.blocked << c.incomplete;
}

TEST_F(HomePageTest, TheGateOpensTheDialogOfTheCompanyStateAndAPendingCheckCanClearIt) {
    // Under review together with incomplete data, so the gate has to choose between the two
    // dialogs.
    seedAndSignIn(withStates(true, false, false, true));
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(waitUntil([&] { return layerOf<CompanyIncompleteDataDialog>() != nullptr; }));
    EXPECT_EQ(layerOf<CompanyInAnalisysDialog>(), nullptr) << "incomplete data comes before the review";
    // The pending button is shown for the incomplete-data state.
    EXPECT_TRUE(page->pendingButton()->isVisible());
    testing_support::saveSnapshot(window.get(), "home_page_incomplete_data");

    // The platform approves the company meanwhile; the button reads it again.
    design::OverlayHost::of(window.get())->layers().first().close();
    QCoreApplication::processEvents();
    // The stored company now reads as approved, so the pending button finds it in good standing
    // when it reads again.
    seedDocument(QStringLiteral("empresas/") + kCompanyId, approvedCompany().toMap());
    QTest::mouseClick(page->pendingButton(), Qt::LeftButton);
    // The read is asynchronous, so the loading dialog is already there right after the click.
    EXPECT_NE(layerOf<design::LoadingDialog>(), nullptr) << "the loading dialog while the company is read";
    EXPECT_TRUE(testing_support::waitUntilAnswered([&] { return layerCount() == 0; }))
        << "no dialog for a company in good standing";
    EXPECT_FALSE(page->pendingButton()->isVisible());
}

TEST_F(HomePageTest, TheWorkspaceOpensWithTheKeyboardInTheSearchUnlessAStatusDialogHasIt) {
    const struct {
        const char *name;
        core::CompanyModel company;
        bool dialog;
    } cases[] = {{"approved", approvedCompany(), false}, {"under review", withStates(true, false, false, false), true}};
    seedAndSignIn();
    // True when the focus widget is w or lies inside it.
    const auto focusIsIn = [](QWidget *w) {
        QWidget *f = QApplication::focusWidget();
        return w && f && (f == w || w->isAncestorOf(f));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        seedDocument(QStringLiteral("empresas/") + kCompanyId, c.company.toMap());
        // Drops the last case's window so each case opens from the start with its own stored
        // company.
        window.reset();
        // The login page comes first and has the focus in its e-mail field;
        // seeing the account signed in, it may go to "/home/" a second time,
        // so the page is looked up again at each check.
        ASSERT_NE(openWorkspace(QSize(1366, 768), false), nullptr);
        // A window that is not active has no focus widget, so the window is activated before any
        // focus check.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        if (!c.dialog) {
            EXPECT_TRUE(waitUntil([&] { return homePage() && focusIsIn(homePage()->searchField()); }))
                << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return layerOf<CompanyInAnalisysDialog>() != nullptr; }));
        // The dialog holds the focus inside itself, not on the search behind it.
        EXPECT_TRUE(waitUntil([&] { return focusIsIn(layerOf<CompanyInAnalisysDialog>()); }));
    }
}

TEST_F(HomePageTest, ACompanyUnderReviewGetsTheReviewDialogAndNoPendingButton) {
    seedAndSignIn(withStates(true, false, false, false));
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(waitUntil([&] { return layerOf<CompanyInAnalisysDialog>() != nullptr; }));
    EXPECT_EQ(layerOf<CompanyIncompleteDataDialog>(), nullptr);
    // The pending button stays hidden for a company that is only under review.
    EXPECT_FALSE(page->pendingButton()->isVisible());
    // A tap outside does not close it.
    QTest::mouseClick(layerOf<CompanyInAnalisysDialog>()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_NE(layerOf<CompanyInAnalisysDialog>(), nullptr);
}

TEST_F(HomePageTest, AnAccountWithoutUserRecordOrCompanyNeverSeesTheWorkspace) {
    struct Case {
        bool withUser;
        bool withCompany;
    };
    for (const Case &c : {Case{true, false}, Case{false, true}}) {
        // withUser true means the company is the one missing in this case.
        SCOPED_TRACE(c.withUser ? "without company" : "without user record");
        // Clears the sandbox so the accounts and documents of the previous case are gone.
        sandbox().reset();
        seedAndSignIn(c.withCompany ? std::optional(approvedCompany()) : std::nullopt, c.withUser);
        HomePage *page = openWorkspace();
        ASSERT_NE(page, nullptr);
        // The page shows noAccess without building any section or opening any status dialog.
        EXPECT_EQ(page->view(), HomePage::View::noAccess);
        EXPECT_FALSE(controller()->isLoading());
        EXPECT_EQ(page->currentSection(), nullptr) << "no section is built";
        EXPECT_EQ(layerCount(), 0) << "no status dialog";
        EXPECT_TRUE(page->problemText().startsWith("Acesso não permitido!")) << page->problemText().toStdString();
        ASSERT_NE(page->problemPanel()->button(), nullptr);
        // The problem panel's button signs the user out and leads to the login page.
        QTest::mouseClick(page->problemPanel()->button(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return qobject_cast<LoginPage *>(window->currentPage()) != nullptr; }));
        EXPECT_FALSE(signedIn());
        window.reset();
    }
}

TEST_F(HomePageTest, AFailedOpeningShowsItsErrorAndReloads) {
    seedAndSignIn();
    // Only the company's read: the sign-in page checks the user's record at
    // the same time, and a refusal there signs the user out.
    sandbox().injectFault({QStringLiteral("/v1/projects/%1/databases/(default)/documents/empresas/%2").arg(projectId(), kCompanyId),
                           403, 0, false, 1});
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    // A refused company read ends the opening in the failure view, and the loading flag falls.
    EXPECT_EQ(page->view(), HomePage::View::failure);
    EXPECT_FALSE(controller()->isLoading()) << "the loading screen does not stay for ever";
    EXPECT_EQ(page->problemText(), "Erro ao carregar o ambiente de trabalho!\nNão foi possível carregar os dados da "
                                   "sua empresa. Verifique sua conexão e tente novamente.");
    ASSERT_NE(page->problemPanel()->button(), nullptr);
    EXPECT_EQ(page->problemPanel()->inputs().buttonLabel, "Recarregar");
    ASSERT_NE(page->problemExitButton(), nullptr);
    EXPECT_TRUE(page->problemExitButton()->isVisible());
    EXPECT_EQ(page->problemExitButton()->inputs().label, "Sair");
    // The reload button's rectangle in page coordinates, used to place the exit button below it.
    const QRect reload(page->problemPanel()->button()->mapTo(page, QPoint()), page->problemPanel()->button()->size());
    EXPECT_GT(page->problemExitButton()->geometry().top(), reload.bottom()) << "under \"Recarregar\"";
    testing_support::saveSnapshot(window.get(), "home_page_opening_failed");
    // Reloading with the company now readable reaches the workspace, and the exit button hides.
    QTest::mouseClick(page->problemPanel()->button(), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntilAnswered(
        [&] { return !controller()->isLoading() && page->view() == HomePage::View::workspace; }));
    EXPECT_FALSE(page->problemExitButton()->isVisible());

}

TEST_F(HomePageTest, TheBellFollowsWhetherTheCompanyHasAnyNotification) {
    seedAndSignIn();
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    // The bell starts empty, because the company has no notifications.
    EXPECT_FALSE(page->bellFilled());
    core::NotificationModel n = core::NotificationModel::create();
    n.tipo = QStringLiteral("frete");
    n.titulo = QStringLiteral("Frete vinculado");
    // A notification already seen still fills the bell.
    n.visualizado = true;  // seen or not, it counts
    n.enviadoPara = kCompanyId;
    const QString path = QStringLiteral("empresas/%1/notificacoes/n1").arg(kCompanyId);
    seedDocument(path, n.toMap());
    EXPECT_TRUE(waitUntil([&] { return page->bellFilled(); }));
    // Removing the only notification empties the bell again.
    removeDocument(path);
    EXPECT_TRUE(waitUntil([&] { return !page->bellFilled(); }));

    QTest::mouseClick(page->bellButton(), Qt::LeftButton);
    EXPECT_TRUE(page->drawer().isOpen());
    const QRect drawer = page->drawer().content()->geometry();
    // The drawer is 400 wide, and its right() is width - 1 because QRect::right is left + width -
    // 1.
    EXPECT_EQ(drawer.width(), 400);
    EXPECT_EQ(drawer.right(), window->width() - 1) << "the end drawer sits at the right edge";
    testing_support::saveSnapshot(window.get(), "home_page_drawer");
    // Point 300,300 on the drawer's parent lies left of the 400-wide drawer in the 1366-wide
    // window, so it is a click outside.
    QTest::mouseClick(page->drawer().content()->parentWidget(), Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_TRUE(waitUntil([&] { return !page->drawer().isOpen(); })) << "a tap outside closes it";
}

TEST_F(HomePageTest, TheSearchTakesDigitsOffersTheCompanyProtocolsAndReportsAFreightNotLoaded) {
    seedAndSignIn();
    QStringList detailsOpened;
    // Replaces the freight-details opener with one that records the protocol and closes at once,
    // so the closing path runs without any dialog.
    watch = [&](home_testing::WatchedScreens &s) {
        s.freightDetails = [&](QWidget *, const core::FreightModel &f, std::function<void()> closed) {
            detailsOpened.append(f.protocolo);
            closed();
        };
    };
    core::FreightModel loaded = models_fixtures::sampleFreight();  // protocol 0123456780
    seedDocument("fretes/" + loaded.id, loaded.toMap());
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    QLineEdit *search = page->searchField();
    QTest::mouseClick(search, Qt::LeftButton);
    // Only the digits of "87a6-5" stay in the field, which gives "8765".
    QTest::keyClicks(search, "87a6-5");
    EXPECT_EQ(search->text(), "8765") << "only digits are kept";
    page->searchCompleter()->setCompletionPrefix(search->text());
    // The prefix 8765 matches only the second protocol.
    EXPECT_EQ(page->searchSuggestions(), QStringList{"8765432100"});
    page->searchCompleter()->setCompletionPrefix(QString());
    // With no prefix, the suggestions list every protocol offered.
    EXPECT_EQ(page->searchSuggestions(), (QStringList{"0123456780", "8765432100"})) << "an empty field offers all";
    page->searchCompleter()->complete();
    QAbstractItemView *popup = page->searchCompleter()->popup();
    EXPECT_TRUE(waitUntil([&] { return popup->isVisible(); }));
    // Each suggestion row is 40 pixels high.
    EXPECT_EQ(popup->visualRect(popup->model()->index(0, 0)).height(), 40) << "rows 40 high";
    testing_support::saveSnapshot(popup, "home_page_search_suggestions");
    popup->hide();

    // In the company's list, but not among the loaded freights.
    search->setText("8765432100");
    page->chooseProtocol("8765432100");
    EXPECT_EQ(toastText(window.get()), "Não foi possível carregar o frete a partir do protocolo informado");
    EXPECT_TRUE(detailsOpened.isEmpty());
    EXPECT_EQ(search->text(), "8765432100") << "the text stays";

    search->setText("0123456780");
    // A loaded protocol opens its details, and when they close the field is cleared.
    page->chooseProtocol("0123456780");
    ASSERT_TRUE(waitUntil([&] { return !detailsOpened.isEmpty(); }));
    EXPECT_EQ(detailsOpened, QStringList{"0123456780"});
    EXPECT_TRUE(search->text().isEmpty()) << "cleared when the details close";

    // Deleted on another computer: chosen, it is read as stored, not opened,
    // and no longer offered; entering the search reads the freights again.
    removeDocument("fretes/" + loaded.id);
    page->chooseProtocol("0123456780");
    // The prefix is reset at each poll, so the list is read afresh after the freights are read
    // again.
    EXPECT_TRUE(waitUntil([&] {
        page->searchCompleter()->setCompletionPrefix(QString());
        return page->searchSuggestions() == QStringList{"8765432100"};
    }));
    EXPECT_EQ(toastText(window.get()), "Não foi possível carregar o frete a partir do protocolo informado");
    EXPECT_EQ(detailsOpened, QStringList{"0123456780"});
}

TEST_F(HomePageTest, EnteringTheSearchDropsAFreightDeletedElsewhereFromTheSuggestions) {
    seedAndSignIn();
    core::FreightModel kept = models_fixtures::sampleFreight();
    // A second freight with its own id and protocol, so the two can be told apart in the
    // suggestions.
    core::FreightModel deleted = kept;
    deleted.id = "frete-2";
    deleted.protocolo = "8765432100";
    seedDocument("fretes/" + kept.id, kept.toMap());
    seedDocument("fretes/" + deleted.id, deleted.toMap());
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    page->searchCompleter()->setCompletionPrefix(QString());
    ASSERT_EQ(page->searchSuggestions(), (QStringList{"0123456780", "8765432100"}));
    removeDocument("fretes/" + deleted.id);
    // Clicking into the field reads the freights again, and the deleted freight leaves the list.
    QTest::mouseClick(page->searchField(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] {
        page->searchCompleter()->setCompletionPrefix(QString());
        return page->searchSuggestions() == QStringList{"0123456780"};
    }));
}

TEST_F(HomePageTest, TheSearchListOpensOnlyWhenAskedAndLetsClicksThrough) {
    seedAndSignIn();
    design::LayerHandle details;
    core::FreightModel loaded = models_fixtures::sampleFreight();  // protocol 0123456780
    seedDocument("fretes/" + loaded.id, loaded.toMap());
    // Opens a real 300 x 200 layer on the overlay host whose closing runs closed, so the search
    // sees a dialog come and go.
    watch = [&](home_testing::WatchedScreens &s) {
        s.freightDetails = [&](QWidget *context, const core::FreightModel &, std::function<void()> closed) {
            auto *dialog = new QWidget;
            dialog->resize(300, 200);
            details = design::OverlayHost::of(context)->open(dialog, {.onClosed = closed});
        };
    };
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    QLineEdit *search = page->searchField();
    QAbstractItemView *popup = page->searchCompleter()->popup();
    // Ten rounds of event processing, so queued focus and popup events have run before a check.
    const auto settle = [] {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    };

    // A click into the empty field offers every protocol; a click on a menu
    // entry closes the list and reaches the entry.
    clickThroughTheWindow(search);
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }));
    // With the popup open, a click on a menu entry must close the popup and still reach the entry,
    // which sets page 2.
    clickThroughTheWindow(page->mainMenu()->foldedEntry(2));
    EXPECT_TRUE(waitUntil([&] { return controller()->homeCurrentPage() == 2; })) << "the click is not swallowed";
    settle();
    // Focus coming back to the field after the popup closed must not open it again.
    EXPECT_FALSE(popup->isVisible()) << "the focus that comes back does not reopen it";

    // Dialogs closed while the empty field has the focus leave it closed, and
    // the next click still reaches what it is aimed at.
    struct Dialog {
        const char *name;
        std::function<void()> open;
        std::function<void()> close;
    };
    // The sign-out question is closed as the last layer, and the freight details through the
    // handle saved by the opener.
    const Dialog dialogs[] = {
        {"notifications drawer", [&] { clickThroughTheWindow(page->bellButton()); }, [&] { page->drawer().close(); }},
        {"sign-out question", [&] { clickThroughTheWindow(page->mainMenu()->foldedSignOutButton()); },
         [&] { design::OverlayHost::of(window.get())->layers().last().close(); }},
        {"freight details", [&] { page->chooseProtocol(loaded.protocolo); }, [&] { details.close(); }},
    };
    for (const Dialog &d : dialogs) {
        SCOPED_TRACE(d.name);
        // Focus given by code alone must not open the popup.
        search->setFocus();
        settle();
        ASSERT_FALSE(popup->isVisible()) << "a focus alone does not open it";
        d.open();
        // Each dialog opens exactly one layer.
        ASSERT_TRUE(waitUntil([&] { return layerCount() == 1; }));
        d.close();
        ASSERT_TRUE(waitUntil([&] { return layerCount() == 0; }));
        settle();
        EXPECT_FALSE(popup->isVisible());
        // A click on entry 0 must reach the menu after the dialog has gone.
        clickThroughTheWindow(page->mainMenu()->foldedEntry(0));
        EXPECT_TRUE(waitUntil([&] { return controller()->homeCurrentPage() == 0; }));
        // Goes back to page 2, so the next case's click on entry 0 is again a change that can be
        // seen.
        controller()->changeSelectedHomePage(2);
    }
    // None of these steps left text in the field.
    EXPECT_TRUE(search->text().isEmpty());
}

// A freight notification opens the freight's details over the drawer; one
// Escape closes them, giving the focus back to the card, the next closes the
// drawer, and nothing is left in the way of the next click.
TEST_F(HomePageTest, TheDetailsOfANotificationAndTheDrawerCloseWithEscapeAndTheNextClickReachesItsTarget) {
    // A freight of the approved company and a freight notification pointing to it.
    seedAndSignIn();
    core::FreightModel freight = models_fixtures::sampleFreight();
    freight.idEmpresa = approvedCompany().id;
    seedDocument("fretes/" + freight.id, freight.toMap());
    core::NotificationModel n = core::NotificationModel::create();
    n.tipo = QStringLiteral("frete");
    n.titulo = QStringLiteral("Motorista demonstrou interesse");
    n.enviadoEm = QDateTime::currentDateTime();
    n.enviadoPara = freight.idEmpresa;
    n.idObjetoGeradorNotificacao = freight.id;
    seedDocument("empresas/" + freight.idEmpresa + "/notificacoes/n-1", n.toMap());
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    // Leaves section 0, so the final click on entry 0 shows whether the click got through.
    controller()->changeSelectedHomePage(1);
    // Only widgets inside w count, not w itself.
    const auto focusIn = [](QWidget *w) { return QApplication::focusWidget() && w->isAncestorOf(QApplication::focusWidget()); };

    clickThroughTheWindow(page->bellButton());
    ASSERT_TRUE(waitUntil([&] { return page->drawer().isOpen(); }));
    auto *panel = page->drawer().content()->findChild<NotificationsPanel *>();
    ASSERT_NE(panel, nullptr);
    // The first screen, then the live list: the user clicks the list once it is whole.
    ASSERT_TRUE(testing_support::waitUntilAnswered([&] { return !panel->cards().isEmpty(); }));
    // A real click on the first card, which opens the freight's details as a layer over the
    // drawer.
    clickThroughTheWindow(panel->cards().first());
    ASSERT_TRUE(waitUntil([&] { return layerOf<FreightDetailsDialog>() && focusIn(layerOf<FreightDetailsDialog>()); }))
        << "the details open with the focus";
    // Escape goes to the widget that has the focus inside the details.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return layerOf<FreightDetailsDialog>() == nullptr; }));
    // The first Escape closes the details only; the drawer stays open.
    ASSERT_TRUE(page->drawer().isOpen()) << "one Escape closes one layer";
    ASSERT_TRUE(waitUntil([&] { return focusIn(page->drawer().content()); })) << "the focus goes back to the drawer";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !page->drawer().isOpen() && layerCount() == 0; }));
    // Lets the closing finish before the click is sent.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();

    clickThroughTheWindow(page->mainMenu()->foldedEntry(0));
    EXPECT_TRUE(waitUntil([&] { return controller()->homeCurrentPage() == 0; })) << "the click was lost";
}

// Every section from the keyboard: Tab from the search walks controls a user
// can see, never a scroll area's frame or the chart, reaches the section's
// own choices, and Enter or Space on them acts.
TEST_F(HomePageTest, EachSectionsTabStopsAreControlsInSightAndItsChoicesWorkFromTheKeys) {
    seedAndSignIn();
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    // Shows the section, puts the focus in the search with a Tab reason, then presses Tab until
    // the focus comes back to the search or repeats a widget. Each stop must be in sight and must
    // not be a scroll area or a graphics view. The cap of 60 stops a loop that never comes back.
    const auto stopsOf = [&](HomeSection section) {
        controller()->changeSelectedHomePage(int(section));
        EXPECT_TRUE(waitUntil([&] { return page->shownSection() == int(section); }));
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        page->searchField()->setFocus(Qt::TabFocusReason);
        QList<QWidget *> stops;
        for (int step = 0; step < 60; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            EXPECT_NE(now, nullptr);
            if (!now || now == page->searchField() || stops.contains(now)) break;
            const char *kind = now->metaObject()->className();
            EXPECT_FALSE(qobject_cast<QScrollArea *>(now) || qobject_cast<QGraphicsView *>(now)) << kind << " is no control";
            EXPECT_FALSE(now->visibleRegion().isEmpty()) << kind << " has the focus out of sight";
            stops.append(now);
        }
        return stops;
    };
    // The complaints section is visited only for the checks that stopsOf makes.
    stopsOf(HomeSection::complaints);
    // The headings that open a form are links the keyboard reaches and presses.
    design::OverlayHost *host = design::OverlayHost::of(page);
    // The heading must be among the Tab stops. The key pressed on it must open exactly one layer,
    // and every layer is closed again so the next section starts clear.
    const auto opensItsForm = [&](QWidget *heading, const QList<QWidget *> &stops, Qt::Key key) {
        ASSERT_NE(heading, nullptr);
        EXPECT_TRUE(stops.contains(heading)) << qobject_cast<QLabel *>(heading)->text().toStdString() << " is never reached";
        heading->setFocus(Qt::TabFocusReason);
        QTest::keyClick(heading, key);
        EXPECT_TRUE(waitUntil([&] { return host->layerCount() == 1; }));
        for (const design::LayerHandle &layer : host->layers()) layer.close();
    };
    const QList<QWidget *> warehouseStops = stopsOf(HomeSection::warehouses);
    auto *warehousesPage = qobject_cast<WarehousesPage *>(page->currentSection());
    ASSERT_NE(warehousesPage, nullptr);
    // The warehouses heading opens its form with Return, and the chats heading below opens its
    // form with Space.
    opensItsForm(warehousesPage->createTab(), warehouseStops, Qt::Key_Return);
    const QList<QWidget *> chatStops = stopsOf(HomeSection::chats);
    auto *chatsPage = qobject_cast<ChatsPage *>(page->currentSection());
    ASSERT_NE(chatsPage, nullptr);
    opensItsForm(chatsPage->newChatTab(), chatStops, Qt::Key_Space);

    const QList<QWidget *> dashboard = stopsOf(HomeSection::dashboard);
    auto *panel = qobject_cast<DashboardPage *>(page->currentSection());
    ASSERT_NE(panel, nullptr);
    // Both chart choices are Tab stops, and Space on the month choice makes it active.
    ASSERT_TRUE(dashboard.contains(panel->dayChoice()) && dashboard.contains(panel->monthChoice()));
    panel->monthChoice()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(panel->monthChoice(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return panel->monthChoiceActive(); }));

    const QList<QWidget *> freightStops = stopsOf(HomeSection::freights);
    auto *freights = qobject_cast<FreightsPage *>(page->currentSection());
    ASSERT_NE(freights, nullptr);
    // The new-freight heading and all three tabs are Tab stops.
    for (QWidget *choice : {freights->newFreightHeading(), freights->tab(0), freights->tab(1), freights->tab(2)})
        EXPECT_TRUE(freightStops.contains(choice)) << qobject_cast<QLabel *>(choice)->text().toStdString();
    freights->tab(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(freights->tab(1), Qt::Key_Return);
    // Return on tab 1 leaves page 1 as the only page built.
    EXPECT_TRUE(waitUntil([&] { return freights->pagesView()->builtPages() == QList<int>{1}; }));
}

TEST_F(HomePageTest, TheSupportButtonOpensTheClickToChatLinkWithThePhone) {
    // The support host and phone come from settings, so the link can be checked against known
    // values.
    platform::Settings s = platform::Settings::current();
    s.set(platform::keys::supportHost, "https://api.whatsapp.com");
    s.set(platform::keys::supportPhone, "5541999998888");
    platform::Settings::setCurrent(s);
    LinkCatcher catcher;
    // https links go to the catcher's open slot instead of to the system.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    seedAndSignIn();
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->supportButton()->toolTip(), "Suporte WhatsApp");
    QTest::mouseClick(page->supportButton(), Qt::LeftButton);
    // The handler is removed right after the click; the checks below read only what the catcher
    // received.
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].host(), "api.whatsapp.com");
    EXPECT_EQ(catcher.urls[0].path(), "/send");
    // Exactly one link: the /send path with the phone from settings as its phone query item.
    EXPECT_EQ(QUrlQuery(catcher.urls[0]).queryItemValue("phone"), "5541999998888");
}

TEST_F(HomePageTest, EachSectionIsBuiltWhenShownAndAnUndefinedOneIsEmpty) {
    seedAndSignIn();
    // A section without a page, in this workspace only.
    watch = [](home_testing::WatchedScreens &s) {
        s.section = [&s](HomeSection section, QWidget *parent) -> QWidget * {
            if (section == HomeSection::complaints) return nullptr;
            return s.WorkspaceScreens::buildSection(section, parent);
        };
    };
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    // QPointer turns null once the dashboard is deleted, which is how dropping the section is
    // seen.
    QPointer<QWidget> dashboard = page->currentSection();
    controller()->changeSelectedHomePage(int(HomeSection::complaints));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->shownSection(), int(HomeSection::complaints));
    // A section with no page shows an EmptyPage that still carries the section's page name.
    ASSERT_NE(qobject_cast<EmptyPage *>(page->currentSection()), nullptr);
    EXPECT_EQ(page->currentSection()->objectName(), "ComplaintsPage");
    EXPECT_TRUE(waitUntil([&] { return dashboard.isNull(); })) << "the section left is dropped";
    controller()->changeSelectedHomePage(0);
    QCoreApplication::processEvents();
    // The dashboard is built anew when its section comes back.
    EXPECT_NE(qobject_cast<DashboardPage *>(page->currentSection()), nullptr) << "built again when it comes back";
}

TEST_F(HomePageTest, TheDemoWorldOpensItsCompanyWithItsLatestDrivers) {
    const sandbox::demo::DemoWorld world = sandbox::demo::seedDemoWorld(sandbox().services());
    runTask(FirebaseAuth::instance().signIn(world.email, world.password));
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(controller()->currentCompany().id, world.companyId);
    while (layerCount() > 0) design::OverlayHost::of(window.get())->layers().last().close();
    QCoreApplication::processEvents();
    auto *dashboard = qobject_cast<DashboardPage *>(page->currentSection());
    ASSERT_NE(dashboard, nullptr);
    testing_support::drawChartAtOnce(dashboard->chartView());
    ASSERT_TRUE(testing_support::waitUntilAnswered([&] {
        QCoreApplication::processEvents();
        return dashboard->driversState() != DashboardPage::DriversState::loading;
    }));
    // The demo company's drivers end in the list state with cards, not in an empty or failed one.
    EXPECT_EQ(dashboard->driversState(), DashboardPage::DriversState::list);
    EXPECT_FALSE(dashboard->driverCards().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return page->bellFilled(); })) << "the demo company has notifications";
    testing_support::saveSnapshot(window.get(), "home_page_demo_world");

    // The program's scroll bars, in every section scrolled to its end: none
    // runs under the support button's corner, nor over a driver card.
    window->setStyleSheet(design::scrollBarStyleSheet());
    QCoreApplication::processEvents();
    const QRect support = page->supportButton()->geometry();
    // Waits until the section shows at least expectedBars vertical bars with a range and scrolls
    // each to its end. It then checks that none was deleted, and that neither groove nor slider
    // overlaps the support button in page coordinates. The bars are returned for further checks.
    const auto scrolledToTheEnd = [&](const QString &view, int expectedBars) {
        QList<QPointer<QScrollBar>> bars;
        const auto barsShown = [&] {
            bars.clear();
            for (QScrollBar *bar : page->currentSection()->findChildren<QScrollBar *>())
                if (bar->orientation() == Qt::Vertical && bar->isVisible() && bar->maximum() > 0) bars.append(bar);
            return bars.size() >= expectedBars;
        };
        EXPECT_TRUE(waitUntil(barsShown)) << view.toStdString() << " scrolls";
        for (QScrollBar *bar : bars) bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        // A list changes in place: scrolling it never replaces its widgets.
        EXPECT_EQ(bars.removeIf([](const QPointer<QScrollBar> &bar) { return bar.isNull(); }), 0)
            << view.toStdString() << ": a scroll bar went away while scrolled";
        for (QScrollBar *bar : bars) {
            for (const auto part : {QStyle::SC_ScrollBarGroove, QStyle::SC_ScrollBarSlider}) {
                const QRect drawn = testing_support::scrollBarPart(bar, part);
                EXPECT_FALSE(QRect(bar->mapTo(page, drawn.topLeft()), drawn.size()).intersects(support))
                    << view.toStdString() << ": the bar runs under the support button";
            }
        }
        testing_support::saveSnapshot(window.get(), "home_page_scrolled_to_the_end_" + view);
        return bars;
    };
    // On the dashboard, the drawn groove must not cover any visible driver card.
    for (QScrollBar *bar : scrolledToTheEnd("painel", 2)) {
        const QRect groove = testing_support::scrollBarPart(bar, QStyle::SC_ScrollBarGroove);
        const QRect drawn(bar->mapTo(page, groove.topLeft()), groove.size());
        for (design::UserCard *card : dashboard->driverCards()) {
            if (!card->isVisible()) continue;
            const QRect cardRect(card->mapTo(page, QPoint()), card->size());
            EXPECT_FALSE(drawn.intersects(cardRect)) << "the bar covers the card of " << card->toolTip().toStdString();
        }
    }

    // Enough of everything for the other sections to scroll: copies of the
    // demo's warehouses, finished freights and complaint, more published
    // freights, a chat with each approved driver and a long thread.
    sandbox::Services &services = sandbox().services();
    // Writes times copies of a stored document into its own collection. For a path ending in "x",
    // copy 0 goes to the same collection as "x-copia-0"; section('/', -1) gives the last segment
    // and section('/', 0, -2) the rest. A stored "id" field is rewritten to the copy's id.
    const auto copy = [&](const QString &path, int times) {
        const auto stored = sandbox::firestore::getDocument(services, path);
        ASSERT_TRUE(stored) << path.toStdString();
        for (int n = 0; n < times; ++n) {
            const QString id = path.section('/', -1) + "-copia-" + QString::number(n);
            sandbox::Json fields = stored->fields;
            if (fields.contains("id")) fields["id"] = sandbox::Json{{"stringValue", id.toStdString()}};
            const QString copyPath = path.section('/', 0, -2) + "/" + id;
            sandbox().seed(sandbox::Json{
                {"documents", sandbox::Json::array({sandbox::Json{{"path", copyPath.toStdString()}, {"fields", fields}}})}});
        }
    };
    // 4 copies of each warehouse, 3 of each of the two finished freights and 6 of the complaint,
    // so each list grows past the window.
    for (const QString &id : world.warehouseIds) copy("empresas/" + world.companyId + "/galpoes/" + id, 4);
    for (const char *stage : {"finalizado", "finalizado_anterior"}) copy("fretes/" + world.freightAt.value(stage), 3);
    copy("administrativo/drovana/reclamacoes/" + world.complaintId, 6);
    for (int n = 0; n < 8; ++n) sandbox::demo::publishFreight(services, world.companyId);
    // Drivers 1 to 9 each start a chat with the company.
    for (int n = 1; n < 10; ++n)
        sandbox::peers::runPeerAction(services, "driver-start-chat",
                                      {{"driver", world.driverIds[n].toStdString()}, {"company", world.companyId.toStdString()}});
    // 12 replies in the demo chat give the thread enough length to scroll.
    for (int n = 0; n < 12; ++n)
        sandbox::peers::runPeerAction(services, "driver-reply",
                                      {{"chat", world.chatId.toStdString()}, {"text", "Mensagem " + std::to_string(n)}});

    const auto openSection = [&](HomeSection section) {
        controller()->changeSelectedHomePage(int(section));
        EXPECT_TRUE(waitUntil([&] { return page->shownSection() == int(section); }));
    };
    openSection(HomeSection::freights);
    auto *freights = qobject_cast<FreightsPage *>(page->currentSection());
    ASSERT_NE(freights, nullptr);
    const QStringList freightLists = {"fretes_em_andamento", "fretes_disponiveis", "fretes_finalizados"};
    // Each tab is opened and scrolled on its own, with only that tab's page built.
    for (int tab = 0; tab < 3; ++tab) {
        QTest::mouseClick(freights->tab(tab), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return freights->pagesView()->builtPages() == QList<int>{tab}; }));
        scrolledToTheEnd(freightLists[tab], 1);
    }
    openSection(HomeSection::warehouses);
    scrolledToTheEnd("galpoes", 1);
    openSection(HomeSection::chats);
    auto *chats = qobject_cast<ChatsPage *>(page->currentSection());
    ASSERT_NE(chats, nullptr);
    // At least 10 chat cards are awaited before the first one is opened.
    ASSERT_TRUE(waitUntil([&] { return chats->chatCards().size() >= 10; }));
    QTest::mouseClick(chats->chatCards().first(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chats->rightPage() == 1 && chats->messagesPage(); }));
    // Two bars: the chat list and the message thread.
    scrolledToTheEnd("conversas", 2);
    openSection(HomeSection::complaints);
    scrolledToTheEnd("reclamacoes", 1);
}

#include "home_page_test.moc"

// The search and the notifications from the keys alone, from where the
// workspace opens (the search): each task ends in what it shows or stores.
TEST_F(HomePageTest, TheSearchAndANotificationAreUsedFromTheKeysAlone) {
    seedAndSignIn();
    core::FreightModel freight = models_fixtures::sampleFreight();  // protocol 0123456780
    freight.idEmpresa = approvedCompany().id;
    seedDocument("fretes/" + freight.id, freight.toMap());
    core::NotificationModel n = core::NotificationModel::create();
    n.tipo = QStringLiteral("frete");
    n.titulo = QStringLiteral("Motorista demonstrou interesse");
    n.enviadoEm = QDateTime::currentDateTime();
    n.enviadoPara = freight.idEmpresa;
    n.idObjetoGeradorNotificacao = freight.id;
    const QString notificationPath = "empresas/" + freight.idEmpresa + "/notificacoes/n-1";
    seedDocument(notificationPath, n.toMap());
    // The opening is not awaited here; the focus check below waits for the search instead.
    ASSERT_NE(openWorkspace(QSize(1366, 768), false), nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The workspace opens with the keyboard in the search, where every key task below starts.
    ASSERT_TRUE(waitUntil([&] { return homePage() && QApplication::focusWidget() == homePage()->searchField(); }));
    HomePage *page = homePage();
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto focusIn = [&](QWidget *w) { return w && focused() && (focused() == w || w->isAncestorOf(focused())); };
    // Sends the key to whatever has the focus, and fails if nothing has it.
    const auto key = [&](Qt::Key k) {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), k);
    };
    // Presses Tab until the focused widget matches, giving up after 60 presses.
    const auto tabTo = [&](const std::function<bool(QWidget *)> &is) {
        for (int i = 0; i < 60; ++i) {
            if (focused() && is(focused())) return true;
            QTest::keyClick(focused(), Qt::Key_Tab);
        }
        return false;
    };
    const auto details = [&] { return layerOf<FreightDetailsDialog>(); };

    // Find a freight by its whole protocol; Esc gives the keys back to the search.
    QTest::keyClicks(focused(), QStringLiteral("0123456780"));
    // Return on the whole protocol opens that freight's details.
    key(Qt::Key_Return);
    // The offscreen platform makes the suggestions' popup the active window
    // and leaves the workspace inactive once it hides; a window system gives
    // the activation back.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(waitUntil([&] { return details() && focusIn(details()); })) << "Enter opens the freight's details; search \"" << page->searchField()->text().toStdString()
        << "\", details " << (details() != nullptr) << ", focus on "
        << (focused() ? focused()->metaObject()->className() : "nothing")
        << "\", toast: " << toastText(window.get()).toStdString();
    // Escape closes the details, gives the focus back to the search and leaves it empty.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return layerCount() == 0 && focused() == page->searchField(); }));
    EXPECT_TRUE(page->searchField()->text().isEmpty());

    // The bell opens the drawer; Enter on the notification opens its freight
    // and marks it seen; one Esc closes each layer.
    ASSERT_TRUE(tabTo([&](QWidget *w) { return w == page->bellButton(); })) << "Tab reaches the bell";
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->drawer().isOpen(); }));
    auto *panel = page->drawer().content()->findChild<NotificationsPanel *>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !panel->cards().isEmpty(); }));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    // Tab moves from the drawer's opening into the first card.
    ASSERT_TRUE(tabTo([&](QWidget *) { return focusIn(panel->cards().first()); })) << "Tab reaches the card";
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return details() && focusIn(details()); }));
    // Opening the card also stores the notification as seen; the stored document is read again at
    // each poll.
    EXPECT_TRUE(waitUntil([&] {
        return core::NotificationModel::fromDocument(runTask(Firestore::instance().document(notificationPath).get())).visualizado;
    })) << "the notification is stored as seen";
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !details() && page->drawer().isOpen() && focusIn(page->drawer().content()); }));
    // The second Escape closes the drawer, and the focus returns to the bell that opened it.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return layerCount() == 0 && focused() == page->bellButton(); }))
        << "the focus goes back to the bell";
}

// Each section ends inside the window, down to 1920x1080 at 150 % and
// 1366x768 at 100 % less the window's frame: a short window shrinks the
// section (its lists scroll) instead of cutting its bottom, where the chat's
// message field sits.
TEST_F(HomePageTest, EverySectionEndsInsideTheWindowOnAShortScreen) {
    seedAndSignIn();
    // 1264 x 672 and 1920 x 1032 are the smaller screens named above with the window's frame taken
    // off, and 1366 x 720 is a further short height.
    for (const QSize size : {QSize(1264, 672), QSize(1366, 720), QSize(1920, 1032)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        // Each size gets a new window, so the opening layout is measured at that size.
        window.reset();
        HomePage *page = openWorkspace(size);
        ASSERT_NE(page, nullptr);
        for (int s = 0; s < kHomeSectionCount; ++s) {
            controller()->changeSelectedHomePage(s);
            ASSERT_TRUE(waitUntil([&] { return page->shownSection() == s && page->currentSection(); }));
            for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
            QWidget *section = page->currentSection();
            // The section's rectangle in window coordinates, which must lie entirely inside the
            // window's rectangle.
            const QRect placed(section->mapTo(window.get(), QPoint(0, 0)), section->size());
            EXPECT_TRUE(window->rect().contains(placed))
                << HomePage::sectionPageName(HomeSection(s)).toStdString() << " reaches " << placed.bottom() << " of "
                << window->height();
        }
    }
}
