#pragma once

// The real workspace in the application window, offscreen, against the
// sandbox: a signed-in user of a seeded company, opened at "/home/".

#include "app/app_module.h"
#include "sample_account.h"
#include "app/app_page.h"
#include "app/modules/home/home_controller.h"
#include "app/modules/home/pages/home_page.h"
#include "watched_screens.h"
#include "core/models/apps/company_model.h"
#include "core/models/apps/user_model.h"
#include "core/models_samples.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "platform/router/router.h"
#include "platform/settings/settings.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"
#include "support/widget_snapshot.h"
#include "support/toast_text.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace home_page_testing {

using platform::auth::FirebaseAuth;
using platform::firestore::Firestore;
using platform::firestore::Value;
using platform::firestore::ValueMap;
using testing_support::toastText;
using testing_support::runTask;
using testing_support::waitUntil;

using sample_account::kCompanyId;
using sample_account::kEmail;
using sample_account::kPassword;
using sample_account::kUid;

// The sample company in good standing: every review state clear.
inline core::CompanyModel approvedCompany() {
    core::CompanyModel c = models_fixtures::sampleCompany();
    c.logoEmpresa.clear();
    c.situacaoCadastral.emAnalise.situacao = false;
    c.situacaoCadastral.aprovado.situacao = true;
    return c;
}

class HomePageTestBase : public testing_support::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        platform::Settings s = platform::Settings::current();
        s.set(platform::keys::streamPollMs, "20");
        platform::Settings::setCurrent(s);
        Firestore::resetInstanceForTesting();
        FirebaseAuth::resetInstanceForTesting();
        auto &auth = FirebaseAuth::initialize(apiKey(), std::make_shared<platform::auth::MemoryTokenStore>());
        Firestore::initialize(projectId(), auth);
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::processEvents();
        settleRequests();
        screens.reset();
        Firestore::resetInstanceForTesting();
        FirebaseAuth::resetInstanceForTesting();
        SandboxFixture::TearDown();
    }

    void seedDocument(const QString &path, const ValueMap &fields) {
        sandbox().seed(sandbox::Json{
            {"documents", sandbox::Json::array({sandbox::Json{{"path", path.toStdString()},
                                                              {"fields", Value::mapToWire(fields)}}})}});
    }
    void removeDocument(const QString &path) { runTask(Firestore::instance().document(path).remove()); }

    // Seeds the account, its user record and (when given) its company, and signs in.
    void seedAndSignIn(const std::optional<core::CompanyModel> &company = approvedCompany(), bool withUser = true) {
        sandbox::Json account{{"email", kEmail.toStdString()}, {"password", kPassword.toStdString()},
                              {"localId", kUid.toStdString()}};
        sandbox().seed(sandbox::Json{{"accounts", sandbox::Json::array({account})}});
        if (withUser) {
            core::UserModel user = core::UserModel::create();
            user.email = kEmail;
            user.nome = QStringLiteral("Ana Souza");
            user.cnpjEmpresa = QStringLiteral("11.222.333/0001-81");
            seedDocument(QStringLiteral("usuarios/") + kUid, user.toMap());
        }
        if (company) seedDocument(QStringLiteral("empresas/") + company->id, company->toMap());
        runTask(FirebaseAuth::instance().signIn(kEmail, kPassword));
    }

    // Opens the window at "/home/" and waits for the opening to end.
    HomePage *openWorkspace(QSize size = QSize(1366, 768), bool waitForOpening = true) {
        // The home module's own workspace, with the openers the test watches.
        window = std::make_unique<AppPage>(std::make_shared<AppModule>([this](Workspace controllers) {
            screens = home_testing::WatchedScreens::over(std::move(controllers));
            if (watch) watch(*screens);
            return screens->workspace();
        }));
        window->setMinimumSize(200, 200);
        window->resize(size);
        window->show();
        window->router()->navigate(QStringLiteral("/home/"));
        auto *page = homePage();
        EXPECT_NE(page, nullptr);
        if (page && waitForOpening) {
            EXPECT_TRUE(openingEnded(page)) << "the workspace opens";
        }
        QCoreApplication::processEvents();
        return page;
    }
    // The loading screen is gone (the workspace, the width guard or a problem
    // shows) and nothing is left in flight.
    bool openingEnded(HomePage *page) {
        return testing_support::waitUntilAnswered(
            [&] { return !controller()->isLoading() && page->view() != HomePage::View::loading; });
    }
    HomePage *homePage() const { return window ? qobject_cast<HomePage *>(window->currentPage()) : nullptr; }
    QString path() const { return window->router()->currentPath(); }
    std::shared_ptr<HomeController> controller() { return window->router()->get<HomeController>(); }
    bool signedIn() { return FirebaseAuth::instance().isSignedIn(); }
    template <class T>
    T *layerOf() {
        for (const auto &layer : design::OverlayHost::of(window.get())->layers())
            if (auto *d = qobject_cast<T *>(layer.content())) return d;
        return nullptr;
    }
    int layerCount() { return design::OverlayHost::of(window.get())->layerCount(); }
    // Through the window system, as a real click: an open popup sees it first.
    void clickThroughTheWindow(QWidget *target) {
        const QPoint at = target->mapTo(window.get(), target->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }

    std::unique_ptr<AppPage> window;
    // Replaces openers of the workspace when the home module makes it.
    std::function<void(home_testing::WatchedScreens &)> watch;
    std::shared_ptr<home_testing::WatchedScreens> screens;
};

} // namespace home_page_testing
