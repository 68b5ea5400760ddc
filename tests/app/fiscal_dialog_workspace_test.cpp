// The CT-e and MDF-e dialogs opened over the real workspace's freights
// section: they read the freight's own driver without rebuilding the section
// beneath them or touching the workspace's current driver.

#include "home_page_fixture.h"

#include "app/modules/home/submodules/freight/dialogs/progress_card_rules.h"
#include "app/modules/home/submodules/freight/pages/freight_list_pages.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/stepper_widget.h"
#include "app/modules/home/submodules/freight/widgets/mdfe_widgets/mdfe_stepper.h"
#include "core/models/apps/freight_model.h"

#include <QPointer>

using namespace home_page_testing;

namespace {

class FiscalDialogWorkspaceTest : public HomePageTestBase {
protected:
    // Seeds a driver record at motoristas/<id> from the shared driver map, overriding only the
    // name and tax id, so the two seeded drivers differ only in those fields and their paths.
    void seedDriver(const QString &id, const QString &name, const QString &cnpj) {
        ValueMap d = models_fixtures::driverMap();
        d.insert("nome", name);
        d.insert("cnpj", cnpj);
        seedDocument("motoristas/" + id, d);
    }
    // Builds a freight owned by the signed-in company, with its responsible driver and protocol,
    // marked both published and linked so it is shown among the in-progress cards. The model is
    // returned so the test can hand that exact freight to the dialog openers.
    core::FreightModel seedLinkedFreight(const QString &id, const QString &driverId, const QString &protocol) {
        core::FreightModel f = models_fixtures::sampleFreight();
        f.id = id;
        f.idEmpresa = kCompanyId;
        f.idMotoristaResponsavel = driverId;
        f.protocolo = protocol;
        f.enderecoDestino.uf = QStringLiteral("SP");
        core::FreightStatusModel s = core::FreightStatusModel::create();
        s.publicado = {true, models_fixtures::at(2024, 5, 30, 9), ""};
        s.vinculado = {true, models_fixtures::at(2024, 5, 31), ""};
        f.statusFrete = s;
        seedDocument("fretes/" + id, f.toMap());
        return f;
    }
    // Returns null while there is no current section or no in-progress list under it, so a
    // waitUntil predicate calling it just reads false until the section is built.
    FreightListPage *inProgressPage(HomePage *page) {
        if (!page->currentSection()) return nullptr;
        for (auto *list : page->currentSection()->findChildren<FreightListPage *>())
            if (list->kind() == FreightListPage::Kind::InProgress) return list;
        return nullptr;
    }
};

TEST_F(FiscalDialogWorkspaceTest, OpeningAFiscalDialogKeepsTheSectionAndUsesTheFreightsDriver) {
    seedAndSignIn();
    seedDriver("motorista-1", "João Motorista", "12.345.678/0001-95");
    seedDriver("motorista-2", "Outro Motorista", "99.888.777/0001-66");
    const core::FreightModel mine = seedLinkedFreight("frete-1", "motorista-1", "1000000001");
    seedLinkedFreight("frete-2", "motorista-2", "1000000002");
    HomePage *page = openWorkspace();
    ASSERT_NE(page, nullptr);
    // Index 1 selects the freights section; the wait needs both seeded freights shown as cards in
    // list view before any baseline is captured.
    controller()->changeSelectedHomePage(1);
    ASSERT_TRUE(waitUntil([&] {
        FreightListPage *list = inProgressPage(page);
        return list && list->view() == FreightListPage::View::List && list->cards().size() == 2;
    }));
    // The in-progress cards read their drivers; the workspace ends up holding one of them.
    runTask(controller()->getDriverData("motorista-2"));
    // QPointer turns a section or list destroyed by a rebuild into null instead of a dangling
    // pointer, which the isNull check further down relies on.
    QPointer<QWidget> section = page->currentSection();
    QPointer<FreightListPage> list = inProgressPage(page);
    // A list read again reads its cards' drivers again, and nothing else here
    // reads the other driver's record.
    const auto otherDriverReads = [&] {
        // Counts every recorded request whose path or body names the second driver's document.
        // Comparing this count before and after the dialogs shows whether anything read that
        // record again.
        int n = 0;
        for (const auto &r : sandbox().recordedRequests())
            if (QString::fromStdString(r.value("path", "") + r.value("body", "")).contains("/motoristas/motorista-2")) ++n;
        return n;
    };
    // Drains pending events before the baseline is taken, so reads the list had already started
    // are not charged to the dialogs.
    ASSERT_TRUE(testing_support::waitUntilAnswered([] {
        QCoreApplication::processEvents();
        return true;
    }));
    const int readsBefore = otherDriverReads();
    const QList<QWidget *> cardsBefore = list->cards();
    QList<bool> workspaceLoading;
    // Logs the controller's loading flag on every change; a single true entry would mean a dialog
    // put the whole workspace into loading.
    QObject::connect(controller().get(), &HomeController::loadingChanged, [&] { workspaceLoading << controller()->isLoading(); });

    // The home module's own openers.
    Navigator &navigator = window->router()->get<Workspace>()->go();
    // The CT-e opener gets the freight's own driver id, while the workspace's current driver is
    // the second driver at this point.
    navigator.openCte(page, mine, controller()->currentCompany(), mine.idMotoristaResponsavel, {}, {});
    auto *cte = layerOf<StepperWidget>();
    ASSERT_NE(cte, nullptr);
    // The driver is loaded asynchronously, so driver() is checked only after isLoadingDriver turns
    // false.
    ASSERT_TRUE(waitUntil([&] { return !cte->isLoadingDriver(); }));
    ASSERT_TRUE(cte->driver().has_value());
    EXPECT_EQ(cte->driver()->id, "motorista-1");
    EXPECT_EQ(cte->stepper()->stepIcon(0), progress_cards::icons::documentScanner);
    testing_support::saveSnapshot(window.get(), QStringLiteral("cte_dialog_over_freights"));

    // No driver id is passed to the MDF-e opener, yet the dialog must still resolve the first
    // driver from the freight itself.
    navigator.openMdfe(page, QString(), mine, controller()->currentCompany(), {});
    auto *mdfe = layerOf<MdfeStepper>();
    ASSERT_NE(mdfe, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !mdfe->isLoading(); }));
    EXPECT_EQ(mdfe->driver()->id, "motorista-1");
    EXPECT_EQ(mdfe->stepper()->stepIcon(0), progress_cards::icons::documentScanner);
    QCoreApplication::processEvents();

    // Nothing beneath was rebuilt or read again, and the workspace's driver is untouched.
    EXPECT_EQ(page->currentSection(), section.data());
    // ASSERT rather than EXPECT, because list is dereferenced below.
    ASSERT_FALSE(list.isNull());
    ASSERT_TRUE(testing_support::waitUntilAnswered([] {
        QCoreApplication::processEvents();
        return true;
    }));
    EXPECT_EQ(otherDriverReads(), readsBefore);
    // Compares widget pointers, not contents: rebuilt cards would be new objects even if they
    // looked the same.
    EXPECT_EQ(list->cards(), cardsBefore) << "the cards were built again";
    EXPECT_FALSE(workspaceLoading.contains(true));
    // Still the driver fetched before either dialog opened.
    EXPECT_EQ(controller()->currentDriver().id, "motorista-2");
}

} // namespace
