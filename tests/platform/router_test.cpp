/*
 * These tests drive a Router built from a root Module that mounts two child modules. They check
 * which binds and pages survive a navigation, watching them through weak pointers, QPointer and
 * has/get lookups. Root declares a lazy singleton and mounts LoginArea at "/" and HomeArea at
 * "/home". activeModules lists the matched modules with root first. flushDeletes delivers pending
 * deferred deletions, so an object handed to deleteLater is really gone before a check reads it.
 */
#include "platform/router/router.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

using namespace platform::router;

namespace {

// Lifetimes are seen through weak pointers to what the router made.
struct RootState {};
struct LoginRepo {};
struct LoginCtrl {
    explicit LoginCtrl(std::shared_ptr<LoginRepo> r) : repo(std::move(r)) {}
    std::shared_ptr<LoginRepo> repo;
};
struct HomeThing {};

class LoginArea : public Module {
public:
    LoginArea() {
        singleton<LoginRepo>([](Injector &) { return std::make_shared<LoginRepo>(); });
        // LoginCtrl's factory asks the injector for LoginRepo, so the first test can later check
        // that a recreated controller holds the same repository the router currently gives out.
        singleton<LoginCtrl>([](Injector &i) { return std::make_shared<LoginCtrl>(i.get<LoginRepo>()); });
        page("/", [](Injector &) { return new QObject(); });
    }
    QString name() const override { return "login"; }
};
class HomeArea : public Module {
public:
    HomeArea() {
        lazySingleton<HomeThing>([](Injector &) { return std::make_shared<HomeThing>(); });
        page("/", [](Injector &) { return new QObject(); });
    }
    QString name() const override { return "home"; }
};
class Root : public Module {
public:
    Root() {
        lazySingleton<RootState>([](Injector &) { return std::make_shared<RootState>(); });
        mount("/", std::make_shared<LoginArea>());
        mount("/home", std::make_shared<HomeArea>());
    }
    QString name() const override { return "root"; }
};

// DeferredDelete events are delivered by hand because no event loop runs in these tests, and they
// would otherwise never arrive. processEvents then handles anything else still queued.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

TEST(RouterTest, LeavingAnAreaDiscardsItsObjectsAndComingBackMakesFreshOnes) {
    Router router(std::make_shared<Root>());
    router.navigate("/");
    ASSERT_EQ(router.activeModules(), QStringList({"root", "login"}));
    // The controller is held only weakly, so the router's reference is what keeps it alive. A
    // strong copy here would hide its disposal.
    auto firstCtrl = std::weak_ptr<LoginCtrl>(router.get<LoginCtrl>());
    // This strong copy of the root bind is compared after leaving and returning, to show that the
    // same object is still given out.
    auto rootState = router.get<RootState>();
    ASSERT_FALSE(firstCtrl.expired());

    router.navigate("/home/");
    EXPECT_EQ(router.activeModules(), QStringList({"root", "home"}));
    flushDeletes();
    EXPECT_TRUE(firstCtrl.expired());
    EXPECT_FALSE(router.has<LoginRepo>());
    EXPECT_EQ(router.get<RootState>(), rootState) << "root binds live for the whole run";

    router.navigate("/");
    auto secondCtrl = router.get<LoginCtrl>();
    EXPECT_NE(secondCtrl.get(), nullptr);
    EXPECT_EQ(secondCtrl->repo, router.get<LoginRepo>());
}

TEST(RouterTest, LazyBindsWaitForTheirFirstLookup) {
    Router router(std::make_shared<Root>());
    router.navigate("/home/");
    EXPECT_FALSE(router.has<HomeThing>());
    EXPECT_FALSE(router.has<RootState>());
    auto thing = router.get<HomeThing>();
    EXPECT_EQ(thing, router.get<HomeThing>());
    EXPECT_THROW(router.get<LoginCtrl>(), BindNotFound);
}

TEST(RouterTest, OldPageIsDeletedLaterAndUnknownPathsAreIgnored) {
    Router router(std::make_shared<Root>());
    router.navigate("/");
    QPointer<QObject> loginPage = router.currentPage();
    router.navigate("/home/");
    EXPECT_FALSE(loginPage.isNull()) << "the page that asked may still be running";
    flushDeletes();
    EXPECT_TRUE(loginPage.isNull());

    // A path that matches no mounted module leaves currentPath as it was.
    router.navigate("/nowhere/");
    EXPECT_EQ(router.currentPath(), "/home/");
}
