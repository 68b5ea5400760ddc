/*
 * Builds on the sample-company fixture. Each test gets a FreightController over a
 * FreightRepository that reads through the base's refs and a MemoryKeyValueStore, plus a 1366x768
 * window shown on screen. TearDown releases the window and then the controller, the reverse of
 * SetUp, before the base fixture tears down. Tests change sandbox state through named peer actions
 * and read freights back by document id.
 */
#pragma once

// A signed-in company with the workspace and freight state (over an
// in-memory key-value store) and a shown window, for the dialogs the freight
// lists open; drivers are played by the sandbox's peers.

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "sample_company_fixture.h"
#include "platform/desktop/key_value_store.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/server/services.h"

#include <QWidget>

namespace home_testing {

class FreightScreenTest : public SampleCompanyTest {
protected:
    void SetUp() override {
        SampleCompanyTest::SetUp();
        // The store is made anew in every SetUp, so whatever the controller keeps in it during one
        // test is gone in the next.
        freights = std::make_shared<FreightController>(std::make_shared<FreightRepository>(*refs),
                                                       std::make_shared<platform::desktop::MemoryKeyValueStore>());
        window = std::make_unique<QWidget>();
        window->resize(1366, 768);
        window->setAutoFillBackground(true);
        window->show();
    }
    void TearDown() override {
        // Released before SampleCompanyTest::TearDown, so the window and controller go while the
        // base fixture's state still exists.
        window.reset();
        freights.reset();
        SampleCompanyTest::TearDown();
    }
    sandbox::Json act(const char *action, const sandbox::Json &args) {
        // Runs the named peer action against the sandbox's services and returns its JSON reply;
        // the action name must be Latin-1.
        return sandbox::peers::runPeerAction(sandbox().services(), QString::fromLatin1(action), args);
    }
    void registerDriver(const char *id, const char *name, bool approved = true) {
        // A driver is approved unless the caller passes false, so tests only spell out the
        // unapproved case.
        act("driver-register", {{"id", id}, {"nome", name}, {"approved", approved}});
    }
    // Reads the raw document at fretes/<id> and parses it into a FreightModel, for checking what
    // the controller actually stored.
    FreightModel stored(const QString &id) { return FreightModel::fromDocument(read("fretes/" + id)); }

    std::shared_ptr<FreightController> freights;
    std::unique_ptr<QWidget> window;
    bool closed = false;
};

} // namespace home_testing
