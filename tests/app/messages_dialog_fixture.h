/*
 * Gives the workspace dialog tests a white 1366 by 768 window, shown, with an overlay host
 * installed on it by SetUp. The signed-in user, the company, the driver and the HomeController
 * come only from seedWorkspace, which a test must call before it opens anything that needs the
 * controller. Helpers find the newest overlay of a type, pump queued events, and save snapshots
 * after pumping. TearDown drops the window before the controller.
 */
#pragma once

// A signed-in company, its user and a driver in the sandbox, a workspace
// state over the test's own clients, and a window with its overlay host,
// for the tests of the workspace's dialogs and panels.

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "home_sandbox_fixture.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/server/services.h"
#include "support/widget_snapshot.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace home_testing {

// Document id of the single driver that seedWorkspace stores under motoristas/.
inline const QString kDriverId = QStringLiteral("motorista-1");

class WorkspaceDialogsTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1366, 768);
        paintBackground(window.get(), Qt::white);
        host = design::OverlayHost::install(window.get());
        window->show();
        host->setToastTiming(60000, 0);
    }
    void TearDown() override {
        // The window and its overlays go first, then the controller, and both go before the base
        // fixture tears down what its own SetUp built.
        window.reset();
        controller.reset();
        HomeSandboxTest::TearDown();
    }

    // The company (as given), its user signed in and one driver; the state loaded.
    void seedWorkspace(core::CompanyModel company = models_fixtures::sampleCompany()) {
        signInAs("ana@empresa.com", "senha-forte-1", "uid-ana");
        core::UserModel user = userWithEmail("ana@empresa.com");
        // The stored user gets the same uid as the sign-in, so getCurrentUserData finds it under
        // usuarios/uid-ana.
        user.id = "uid-ana";
        seedDocument("usuarios/uid-ana", user.toMap());
        seedDocument("empresas/" + kCompanyId, company.toMap());
        seedDocument("motoristas/" + kDriverId, driverNamed(QStringLiteral("João Lima")));
        auto repository = std::make_shared<HomeRepository>(*refs, *auth);
        controller = std::make_shared<HomeController>(repository, std::make_unique<ChatRepository>(*refs));
        runTask(controller->getCurrentUserData());
        runTask(controller->getCompanyData(company.cnpj));
        // An ASSERT inside a helper only returns from the helper, so the calling test carries on.
        // It fails when looking up the given company's cnpj does not reach the document stored
        // under kCompanyId.
        ASSERT_EQ(controller->currentCompany().id, kCompanyId);
    }

    static void paintBackground(QWidget *w, const QColor &color) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, color);
        w->setPalette(p);
        // Without auto fill the palette's Window colour is not painted, and snapshots would not
        // get a solid background.
        w->setAutoFillBackground(true);
    }

    sandbox::Json act(const char *action, const sandbox::Json &args) {
        return sandbox::peers::runPeerAction(sandbox().services(), QString::fromLatin1(action), args);
    }

    template <class T>
    T *topLayerOf() const {
        // Walks from the last layer back to the first and returns the first content that casts to
        // T, or null when none does.
        const auto layers = host->layers();
        for (auto it = layers.rbegin(); it != layers.rend(); ++it)
            if (auto *w = qobject_cast<T *>(it->content())) return w;
        return nullptr;
    }
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    void snapshot(QWidget *w, const QString &name) {
        settle();
        testing_support::saveSnapshot(w, name);
    }

    std::unique_ptr<QWidget> window;
    design::OverlayHost *host = nullptr;
    std::shared_ptr<HomeController> controller;
};

} // namespace home_testing
