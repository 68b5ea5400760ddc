#pragma once

// The sample company signed in, stored, and read into the workspace state,
// for the screens that open from its workspace.

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "home_sandbox_fixture.h"

namespace home_testing {

class SampleCompanyTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        signInAs("ana@empresa.com");
        seedDocument("empresas/" + kCompanyId, models_fixtures::sampleCompany().toMap());
        home = std::make_shared<HomeController>(std::make_shared<HomeRepository>(*refs, *auth),
                                                std::make_unique<ChatRepository>(*refs));
        runTask(home->getCompanyData(kCompanyId));
    }
    void TearDown() override {
        home.reset();
        HomeSandboxTest::TearDown();
    }

    std::shared_ptr<HomeController> home;
};

} // namespace home_testing
