// The warehouses section inside the real workspace, offscreen, against the
// sandbox: the home module builds it with its controller and the current company.

#include "app/app_module.h"
#include "sample_account.h"
#include "app/app_page.h"
#include "app/modules/home/home_controller.h"
#include "app/modules/home/pages/home_page.h"
#include "app/modules/home/submodules/warehouses/pages/new_warehouse_dialog.h"
#include "app/modules/home/submodules/warehouses/pages/warehouses_page.h"
#include "core/models/apps/user_model.h"
#include "core/models/apps/warehouse_model.h"
#include "core/models_samples.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/warehouse_card.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "platform/router/router.h"
#include "platform/settings/settings.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"
#include "support/widget_snapshot.h"

#include <QTest>
#include <gtest/gtest.h>

using platform::auth::FirebaseAuth;
using platform::firestore::Firestore;
using platform::firestore::Value;
using platform::firestore::ValueMap;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

using sample_account::kEmail;
using sample_account::kPassword;
using sample_account::kCompanyId;

// Boots the real app over the sandbox: it recreates the Firestore and auth singletons, seeds an
// account with its user and approved company documents, and signs in before each test builds the
// window.
class WarehouseWorkspaceTest : public testing_support::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        platform::Settings s = platform::Settings::current();
        // The stream poll interval is lowered to 20 through the settings before the platform
        // singletons are recreated.
        s.set(platform::keys::streamPollMs, "20");
        platform::Settings::setCurrent(s);
        // Both singletons are reset so no state from an earlier test survives; Firestore is
        // initialised over the auth instance, so auth is initialised first.
        Firestore::resetInstanceForTesting();
        FirebaseAuth::resetInstanceForTesting();
        auto &auth = FirebaseAuth::initialize(apiKey(), std::make_shared<platform::auth::MemoryTokenStore>());
        Firestore::initialize(projectId(), auth);

        // Seeds the sign-in account; its localId ties it to the usuarios document seeded below.
        sandbox().seed(sandbox::Json{{"accounts", sandbox::Json::array({sandbox::Json{
                                                      {"email", kEmail.toStdString()},
                                                      {"password", kPassword.toStdString()},
                                                      {"localId", "uid-ana"}}})}});
        core::UserModel user = core::UserModel::create();
        user.email = kEmail;
        user.nome = QStringLiteral("Ana Souza");
        // The user names the company by its punctuated CNPJ while the company document is stored
        // under kCompanyId.
        user.cnpjEmpresa = QStringLiteral("11.222.333/0001-81");
        seedDocument("usuarios/uid-ana", user.toMap());
        core::CompanyModel company = models_fixtures::sampleCompany();
        // The logo is cleared and the registration status set to approved, not under analysis; the
        // test then waits for the home page to reach its workspace view.
        company.logoEmpresa.clear();
        company.situacaoCadastral.emAnalise.situacao = false;
        company.situacaoCadastral.aprovado.situacao = true;
        seedDocument("empresas/" + kCompanyId, company.toMap());
        // Signs in last, after the documents the app will read exist.
        runTask(FirebaseAuth::instance().signIn(kEmail, kPassword));
    }
    void TearDown() override {
        // The window goes first, and pending events and requests are settled before the singletons
        // are reset, so nothing in flight is left on a torn-down instance.
        window.reset();
        QCoreApplication::processEvents();
        settleRequests();
        Firestore::resetInstanceForTesting();
        FirebaseAuth::resetInstanceForTesting();
        SandboxFixture::TearDown();
    }
    // Seeds one document at a path, converting the field map to the wire form the sandbox stores.
    void seedDocument(const QString &path, const ValueMap &fields) {
        sandbox().seed(sandbox::Json{
            {"documents", sandbox::Json::array({sandbox::Json{{"path", path.toStdString()},
                                                              {"fields", Value::mapToWire(fields)}}})}});
    }
    template <class T>
    T *layerOf() {
        // Returns the first overlay layer whose content casts to T, or null when none is open; the
        // edit dialog is found this way.
        for (const auto &layer : design::OverlayHost::of(window.get())->layers())
            if (auto *d = qobject_cast<T *>(layer.content())) return d;
        return nullptr;
    }

    std::unique_ptr<AppPage> window;
};

} // namespace

TEST_F(WarehouseWorkspaceTest, TheThirdSectionListsTheCompanysWarehousesAndEditsThem) {
    core::WarehouseModel w = core::WarehouseModel::newInstance();
    w.nome = QStringLiteral("Galpão Central CIC");
    // The postal code is given punctuated here.
    w.endereco = models_fixtures::sampleAddress("81.460-000", "Curitiba", -25.4916, -49.3411);
    seedDocument("empresas/" + kCompanyId + "/galpoes/g-1", w.toMap());

    // The window builds the whole app module, and the /home/ route opens the home page.
    window = std::make_unique<AppPage>(std::make_shared<AppModule>());
    window->resize(1366, 900);
    window->show();
    window->router()->navigate(QStringLiteral("/home/"));
    auto *home = qobject_cast<HomePage *>(window->currentPage());
    ASSERT_NE(home, nullptr);
    // Waits until the home controller stops loading and the page shows the workspace rather than
    // another view.
    ASSERT_TRUE(testing_support::waitUntilAnswered([&] {
        return !window->router()->get<HomeController>()->isLoading() && home->view() == HomePage::View::workspace;
    }));

    // Index 2 selects the third section, which the test expects to be the warehouses page.
    window->router()->get<HomeController>()->changeSelectedHomePage(2);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<WarehousesPage *>(home->currentSection()) != nullptr; }));
    auto *page = qobject_cast<WarehousesPage *>(home->currentSection());
    // The page loads before it shows its list; cards are checked only once the List view is on.
    ASSERT_TRUE(waitUntil([&] { return page->view() == WarehousesPage::View::List; }));
    ASSERT_EQ(page->cards().size(), 1);
    EXPECT_EQ(page->cards().first()->nameLabel()->text(), "Galpão Central CIC");
    testing_support::saveSnapshot(window.get(), "warehouses_section_in_workspace");

    // The edit button opens NewWarehouseDialog as an overlay layer; only the number field is
    // changed before saving.
    page->cards().first()->editButton()->click();
    auto *form = layerOf<NewWarehouseDialog>();
    ASSERT_NE(form, nullptr);
    form->text(NewWarehouseDialog::Numero)->setText("300");
    runTask(form->save());
    auto *toast = design::OverlayHost::of(window.get())->currentToast();
    ASSERT_NE(toast, nullptr);
    // Saving shows this toast text.
    EXPECT_EQ(toast->text(), "Galpão cadastrado com sucesso.");
    // Reads the document straight from Firestore rather than through the controller, to check that
    // the edit kept the id g-1 and stored the number 300.
    const auto stored = runTask(Firestore::instance().document("empresas/" + kCompanyId + "/galpoes/g-1").get());
    EXPECT_EQ(core::WarehouseModel::fromDocument(stored).endereco.numero, 300);
}
