// The main menu of the workspace: folded and unfolded forms, the active
// entry, the logo and rating, and the two ways of signing out.

#include "home_page_fixture.h"

#include "app/modules/home/pages/main_menu_panel.h"
#include "app/modules/login/pages/login_page.h"
#include "design_system/look/brand_images.h"
#include "design_system/widgets/desktop/buttons/icon_filled_button.h"
#include "design_system/widgets/desktop/buttons/outlined_icon_button.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
#include "design_system/widgets/shared/painted_button.h"

using namespace home_page_testing;

namespace {

class MainMenuTest : public HomePageTestBase {
protected:
    // Seeds and signs in a user, opens the workspace, and sets the fold animation to 0 so that a
    // toggle resizes the menu at once. Returns nullptr when the workspace does not open, so every
    // caller asserts non-null first.
    MainMenuPanel *openMenu() {
        seedAndSignIn();
        HomePage *page = openWorkspace();
        if (!page) return nullptr;
        page->mainMenu()->setAnimationMs(0);
        return page->mainMenu();
    }
    // True once the window's current page is a LoginPage. The tests poll it through waitUntil
    // after a sign-out.
    bool onLoginPage() { return qobject_cast<LoginPage *>(window->currentPage()) != nullptr; }
};

// Turns the cover picture into a QImage so that it can be compared pixel by pixel with the
// placeholder.
QImage imageOf(const design::CoverPicture *picture) { return picture->picture().toImage(); }

} // namespace

TEST_F(MainMenuTest, OpensFoldedWithTheDashboardActiveAndEntryColoursFollowTheSection) {
    MainMenuPanel *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->isUnfolded());
    EXPECT_TRUE(menu->foldedForm()->isVisible());
    EXPECT_FALSE(menu->unfoldedForm()->isVisible());
    EXPECT_EQ(menu->height(), window->height()) << "as tall as the window";
    // The five entries in order. Folded entries carry the name as their accessible name, and
    // unfolded entries carry it as their label.
    const QStringList tips = {"Painel de Controle", "Fretes", "Galpões", "Conversas", "Reclamações"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(menu->foldedEntry(i)->accessibleName(), tips[i]);
        EXPECT_EQ(menu->unfoldedEntry(i)->inputs().label, tips[i]);
    }
    // The active entry has an amber fill with white icon and text. The other four have a fully
    // transparent fill, the icon at 0.4 alpha and the text at 0.8, each within 0.01.
    const QColor amber = QColor::fromRgba(0xFFFFB23F);
    EXPECT_EQ(menu->_getButtonColor(0), amber);
    EXPECT_EQ(menu->_getIconColor(0), QColor(Qt::white));
    EXPECT_EQ(menu->_getFontColor(0), QColor(Qt::white));
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(menu->_getButtonColor(i).alpha(), 0);
        EXPECT_NEAR(menu->_getIconColor(i).alphaF(), 0.4, 0.01);
        EXPECT_NEAR(menu->_getFontColor(i).alphaF(), 0.8, 0.01);
    }
    testing_support::saveSnapshot(menu, "main_menu_folded");
}

TEST_F(MainMenuTest, NoPartOfEitherFormDrawsOverAnotherInTheShortestWindow) {
    seedAndSignIn();
    // 1015x600 is the smallest window these layout checks use. The menu must still span the full
    // 600 of height.
    HomePage *page = openWorkspace(QSize(1015, 600));
    ASSERT_NE(page, nullptr);
    MainMenuPanel *menu = page->mainMenu();
    menu->setAnimationMs(0);
    EXPECT_EQ(menu->height(), 600);
    // Maps each widget's origin into menu coordinates, so parts nested in different containers are
    // compared on one axis.
    const auto box = [menu](const QWidget *w) { return QRect(w->mapTo(menu, QPoint()), w->size()); };
    // Top to bottom, each part starts below the one before.
    const QList<const QWidget *> folded = {menu->foldedLogo(), menu->stars(), menu->foldedEntry(0),
                                           menu->foldedEntry(4), menu->foldedSignOutButton()};
    // QRect::bottom is top + height - 1. Requiring each top to be strictly greater means
    // neighbouring parts share no pixel row.
    for (int i = 1; i < folded.size(); ++i)
        EXPECT_GT(box(folded[i]).top(), box(folded[i - 1]).bottom()) << "folded part " << i;
    testing_support::saveSnapshot(window.get(), "main_menu_folded_1015x600");

    menu->toggleFold();
    // Events are processed so that the unfolded layout is in place before it is measured.
    QCoreApplication::processEvents();
    const QList<const QWidget *> unfolded = {menu->unfoldedLogo(), menu->unfoldedEntry(0), menu->unfoldedEntry(4),
                                             menu->unfoldedSignOutButton()};
    for (int i = 1; i < unfolded.size(); ++i)
        EXPECT_GT(box(unfolded[i]).top(), box(unfolded[i - 1]).bottom()) << "unfolded part " << i;
}

TEST_F(MainMenuTest, ChoosingAnEntryUnfoldedKeepsItActiveWhenFolded) {
    MainMenuPanel *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu->foldToggle(), Qt::LeftButton);
    EXPECT_TRUE(menu->isUnfolded());
    // Unfolded the menu is 300 wide and folded it is 150. The current section stays at x = 150 +
    // 35, the position it has beside the folded menu.
    EXPECT_EQ(menu->width(), 300);
    EXPECT_EQ(homePage()->currentSection()->mapTo(homePage(), QPoint(0, 0)).x(), 150 + 35)
        << "unfolding covers the sections, it does not push them";
    EXPECT_TRUE(menu->companyNameText().startsWith("Transportes Arauc")) << menu->companyNameText().toStdString();
    // A long company name is cut and ends with the U+2026 ellipsis character.
    EXPECT_TRUE(menu->companyNameText().endsWith(QChar(0x2026))) << "a long name is cut with an ellipsis";

    QTest::mouseClick(menu->unfoldedEntry(2), Qt::LeftButton);
    // The controller's page changes only after the click is handled, so the test waits for it. The
    // extra processEvents lets the home page show section 2.
    EXPECT_TRUE(waitUntil([&] { return controller()->homeCurrentPage() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(homePage()->shownSection(), 2);
    // The active fill moves to entry 2 and entry 0's fill becomes transparent.
    EXPECT_EQ(menu->unfoldedEntry(2)->inputs().fillColor, QColor::fromRgba(0xFFFFB23F));
    EXPECT_EQ(menu->unfoldedEntry(0)->inputs().fillColor.alpha(), 0);
    EXPECT_TRUE(menu->isUnfolded()) << "choosing an entry keeps the form";
    testing_support::saveSnapshot(window.get(), "main_menu_unfolded");

    QTest::mouseClick(menu->foldToggle(), Qt::LeftButton);
    EXPECT_FALSE(menu->isUnfolded());
    EXPECT_EQ(menu->width(), 150);
    // After folding, entry 2 is still amber, because both forms follow the same current page.
    EXPECT_EQ(menu->_getButtonColor(2), QColor::fromRgba(0xFFFFB23F));

    QTest::mouseClick(menu->foldedEntry(0), Qt::LeftButton);
    // A folded entry changes the page by the time the click returns; no wait is needed here.
    EXPECT_EQ(controller()->homeCurrentPage(), 0);
}

TEST_F(MainMenuTest, TheFoldAnimatesTheWidthOverItsDuration) {
    MainMenuPanel *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // A 60 ms animation gives several widthAnimated steps. targetWidth is 300 as soon as the
    // toggle happens, while the actual width reaches it later, and the emitted widths must never
    // shrink.
    menu->setAnimationMs(60);
    QList<int> widths;
    QObject::connect(menu, &MainMenuPanel::widthAnimated, menu, [&](int w) { widths.append(w); });
    menu->toggleFold();
    EXPECT_EQ(menu->targetWidth(), 300);
    EXPECT_TRUE(waitUntil([&] { return menu->width() == 300; }));
    ASSERT_FALSE(widths.isEmpty());
    EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end())) << "it grows steadily";
}

TEST_F(MainMenuTest, ACompanyWithoutLogoOrRatingsShowsThePlaceholderAndZero) {
    MainMenuPanel *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // The placeholder is asserted non-null first, because two null images would compare equal and
    // let the test pass on nothing.
    const QImage placeholder = design::pictureOrPlaceholder({}, design::brand::kCompanyPlaceholder).toImage();
    ASSERT_FALSE(placeholder.isNull());
    EXPECT_EQ(imageOf(menu->foldedLogo()), placeholder);
    EXPECT_EQ(imageOf(menu->unfoldedLogo()), placeholder);
    EXPECT_EQ(menu->stars()->rating(), 0);
    EXPECT_EQ(menu->ratingCountText(), "total de avaliações: \n 0");
}

TEST_F(MainMenuTest, TheRatingShowsFractionsOfAStar) {
    seedAndSignIn();
    // Four drivers rated the company: 3.5 on average.
    int n = 0;
    for (double rating : {3.0, 3.0, 4.0, 4.0})
        seedDocument(QStringLiteral("empresas/%1/avaliacoes/r%2").arg(approvedCompany().id).arg(++n),
                     {{QStringLiteral("ratings"), rating}});
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    MainMenuPanel *menu = page->mainMenu();
    EXPECT_DOUBLE_EQ(menu->stars()->rating(), 3.5);
    EXPECT_EQ(menu->ratingCountText(), "total de avaliações: \n 4");
}

TEST_F(MainMenuTest, FoldedSignOutAsksFirstAndPermanecerKeepsTheUserSignedIn) {
    MainMenuPanel *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // Section 3 is chosen first so that the test can show that keeping the session also keeps the
    // section.
    controller()->changeSelectedHomePage(3);
    QTest::mouseClick(menu->foldedSignOutButton(), Qt::LeftButton);
    auto *dialog = layerOf<design::TakeADecisionDialog>();
    ASSERT_NE(dialog, nullptr);
    testing_support::saveSnapshot(window.get(), "main_menu_sign_out_dialog");
    QTest::mouseClick(dialog->keepButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return layerCount() == 0; }));
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(path(), "/home/");
    EXPECT_EQ(controller()->homeCurrentPage(), 3) << "on the same section";

    // The second time, the action button signs out. The path becomes /, the login page appears,
    // and the dialog layer is removed with the workspace.
    QTest::mouseClick(menu->foldedSignOutButton(), Qt::LeftButton);
    dialog = layerOf<design::TakeADecisionDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return onLoginPage(); }));
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(path(), "/");
    EXPECT_TRUE(waitUntil([&] { return layerCount() == 0; })) << "the dialog goes with the workspace";
}

TEST_F(MainMenuTest, UnfoldedDesconectarSignsOutAtOnce) {
    MainMenuPanel *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    menu->toggleFold();
    QTest::mouseClick(menu->unfoldedSignOutButton(), Qt::LeftButton);
    EXPECT_EQ(layerOf<design::TakeADecisionDialog>(), nullptr) << "no question";
    // signedIn is already false right after the click, before the login page has appeared.
    EXPECT_FALSE(signedIn()) << "the sign-in is forgotten at once";
    EXPECT_TRUE(waitUntil([&] { return onLoginPage(); }));
    EXPECT_EQ(path(), "/");
}

TEST_F(MainMenuTest, TheFoldArrowsAreTabStopsAndTheFocusCrossesTheFold) {
    MainMenuPanel *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    menu->foldedEntry(0)->setFocus(Qt::TabFocusReason);
    // Tab is pressed from entry 0 until the fold toggle has focus. The cap of 40 presses ends the
    // loop if it never gets there, and the assertion below then fails.
    for (int i = 0; i < 40 && QApplication::focusWidget() != menu->foldToggle(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), menu->foldToggle()) << "Tab reaches the folded arrows";
    auto *arrows = qobject_cast<design::PaintedButton *>(menu->foldToggle());
    ASSERT_TRUE(arrows);
    EXPECT_TRUE(arrows->showsFocusRing());

    // After Return, foldToggle() gives the unfolded form's arrows, and the focus has moved onto
    // them with the ring still shown. Space folds the menu back the same way.
    QTest::keyClick(arrows, Qt::Key_Return);
    EXPECT_TRUE(menu->isUnfolded());
    EXPECT_EQ(QApplication::focusWidget(), menu->foldToggle()) << "the unfolded arrows take the focus";
    EXPECT_TRUE(qobject_cast<design::PaintedButton *>(menu->foldToggle())->showsFocusRing());

    QTest::keyClick(menu->foldToggle(), Qt::Key_Space);
    EXPECT_FALSE(menu->isUnfolded());
    EXPECT_EQ(QApplication::focusWidget(), menu->foldToggle());
}
