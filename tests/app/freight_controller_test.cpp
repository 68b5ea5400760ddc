// The freight state: its synchronous actions, the rating averages and the
// rating prompt flags, and the linking sequence as the linking dialog runs it.

#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "home_sandbox_fixture.h"
#include "platform/desktop/key_value_store.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/server/faults.h"
#include "sandbox/server/services.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using namespace home_testing;
using platform::desktop::MemoryKeyValueStore;
using platform::desktop::SettingsKeyValueStore;

// Signs in as a company user and builds a freight controller over the sandbox repository. It uses
// an in-memory key-value store that tests can read back directly.
class FreightControllerTest : public HomeSandboxTest {
protected:
    void SetUp() override {
        HomeSandboxTest::SetUp();
        signInAs(QStringLiteral("ana@araucaria.com.br"));
        store = std::make_shared<MemoryKeyValueStore>();
        controller = std::make_unique<FreightController>(std::make_shared<FreightRepository>(*refs), store);
    }
    // Seeds one rating document per value under <parent>/avaliacoes, named r0, r1, ... in order,
    // each with an empty message. For example {5, 4, 3} gives r0 = 5, r1 = 4 and r2 = 3.
    void seedRatings(const QString &parent, const QList<double> &values) {
        int n = 0;
        for (double v : values)
            seedDocument(parent + QStringLiteral("/avaliacoes/r") + QString::number(n++), {{"ratings", v}, {"messages", ""}});
    }

    std::shared_ptr<MemoryKeyValueStore> store;
    std::unique_ptr<FreightController> controller;
};

TEST_F(FreightControllerTest, StartsEmpty) {
    EXPECT_EQ(controller->mainCurrentPage(), 0);
    EXPECT_EQ(controller->freightsCurrentPage(), 0);
    EXPECT_FALSE(controller->isLoading());
    EXPECT_TRUE(controller->freights().isEmpty());
    EXPECT_EQ(controller->selectedDriverToLink().id, QString());
    EXPECT_TRUE(controller->driverIndexList().isEmpty());
    EXPECT_EQ(controller->driverRating(), 0.0);
    EXPECT_EQ(controller->companyRating(), 0.0);
    EXPECT_EQ(controller->totalDriverEvaliations(), 0);
    EXPECT_EQ(controller->totalCompanyEvaliations(), 0);
}

TEST_F(FreightControllerTest, RowTicksAllowAtMostOneRow) {
    QSignalSpy changed(controller.get(), &FreightController::linkingChanged);
    // Filling with 3 makes three unticked rows and emits linkingChanged once. The later fill with
    // 2 is not above the current length, so it neither changes the rows nor emits.
    controller->fillSelectedDriversIndexList(3);
    EXPECT_EQ(controller->driverIndexList(), (QList<bool>{false, false, false}));
    controller->fillSelectedDriversIndexList(2); // not above the length: nothing
    EXPECT_EQ(controller->driverIndexList().size(), 3);
    EXPECT_EQ(changed.count(), 1);

    struct Step {
        int tap;
        QList<bool> ticks;
    };
    // Ticking a row unticks every other row, and tapping the row already ticked unticks it,
    // leaving none ticked.
    const Step steps[] = {
        {1, {false, true, false}},
        {2, {false, false, true}},
        {2, {false, false, false}}, // the ticked row again: nothing ticked
        {0, {true, false, false}},
    };
    for (const Step &s : steps) {
        controller->changeSelectedDriverIndex(s.tap);
        EXPECT_EQ(controller->driverIndexList(), s.ticks) << "tap " << s.tap;
    }
    // Growing to 5 keeps the existing tick on row 0 and pads with unticked rows.
    controller->fillSelectedDriversIndexList(5);
    EXPECT_EQ(controller->driverIndexList(), (QList<bool>{true, false, false, false, false}));
    // Clearing empties the list rather than unticking its rows.
    controller->clearSelectedDriversIndexList();
    EXPECT_TRUE(controller->driverIndexList().isEmpty());
}

TEST_F(FreightControllerTest, LoadingFlagTogglesAndPagesChange) {
    // changeLoadingState flips the flag and returns the new value, so two calls give true then
    // false and end where they started.
    EXPECT_TRUE(controller->changeLoadingState());
    EXPECT_FALSE(controller->changeLoadingState());
    EXPECT_FALSE(controller->isLoading());

    controller->changeFreightMainCurrentPage(1);
    EXPECT_EQ(controller->mainCurrentPage(), 1);

    FreightPageController *pages = controller->freightPageController();
    // The current page number changes immediately, while the page controller animates its position
    // toward it; position stays below 2.0 until the animation ends.
    controller->changeFreightCurrentPage(2);
    EXPECT_EQ(controller->freightsCurrentPage(), 2); // at once
    EXPECT_TRUE(pages->isAnimating());
    EXPECT_LT(pages->position(), 2.0);
    EXPECT_EQ(pages->targetPage(), 2);
    // Polls until the position is exactly 2.0, after which isAnimating must be false.
    EXPECT_TRUE(waitUntil([&] { return pages->position() == 2.0; }));
    EXPECT_FALSE(pages->isAnimating());
}

TEST_F(FreightControllerTest, RatingAverages) {
    const QString company = QStringLiteral("empresas/") + kCompanyId;
    // Ratings 5, 4 and 3 average (5 + 4 + 3) / 3 = 4.0, with a count of 3.
    seedRatings(company, {5, 4, 3});
    runTask(controller->updateCompanyRating(kCompanyId));
    EXPECT_DOUBLE_EQ(controller->companyRating(), 4.0);
    EXPECT_EQ(controller->totalCompanyEvaliations(), 3);

    // Ratings 5 and 2 average 3.5 with a count of 2.
    seedRatings(QStringLiteral("motoristas/com-notas"), {5, 2});
    runTask(controller->updateDriverRating(QStringLiteral("com-notas")));
    EXPECT_DOUBLE_EQ(controller->driverRating(), 3.5);
    EXPECT_EQ(controller->totalDriverEvaliations(), 2);

    // Without ratings: 0.0, and the count keeps the last driver's.
    EXPECT_EQ(runTask(controller->calculateDriverRatingAverage(QStringLiteral("sem-notas"))), 0.0);
    // The average for a driver without ratings becomes 0.0, but the count stays at 2 from the
    // previous driver.
    runTask(controller->updateDriverRating(QStringLiteral("sem-notas")));
    EXPECT_EQ(controller->driverRating(), 0.0);
    EXPECT_EQ(controller->totalDriverEvaliations(), 2);
}

TEST_F(FreightControllerTest, TheFollowedFreightsApplyChangesAndLeaveOutAnUnreadableOne) {
    FreightModel f = models_fixtures::sampleFreight();
    f.idEmpresa = kCompanyId;
    seedDocument(QStringLiteral("fretes/f1"), f.toMap());
    // After updateFreightList, the company's freights are followed; heldFreights returns a list
    // only for that company and null for any other.
    runTask(controller->updateFreightList(kCompanyId));
    ASSERT_EQ(controller->freights().size(), 1);
    EXPECT_EQ(controller->freights()[0].id, QStringLiteral("f1"));
    ASSERT_NE(controller->heldFreights(kCompanyId), nullptr);
    EXPECT_EQ(controller->heldFreights(QStringLiteral("outra")), nullptr);

    // A freight another program broke is left out; a failed read keeps the list.
    ValueMap broken = f.toMap();
    // Without status_frete, f2 cannot be read as a freight; f3 is a valid copy seeded after it.
    broken.remove(QStringLiteral("status_frete"));
    seedDocument(QStringLiteral("fretes/f2"), broken);
    seedDocument(QStringLiteral("fretes/f3"), f.toMap());
    auto ids = [&] {
        QStringList out;
        for (const FreightModel &each : controller->freights()) out << each.id;
        return out;
    };
    // f3 arriving shows that the unreadable f2 did not stop later updates, and f1 must still be
    // held.
    ASSERT_TRUE(waitUntil([&] { return ids().contains("f3"); })) << "an unreadable freight stopped the others";
    EXPECT_TRUE(ids().contains("f1"));
    // The lists take what is followed.
    EXPECT_EQ(runTask(controller->getFreightList(kCompanyId)).size(), controller->freights().size());
}

// Many freights come in a slice at a time; the screens are only told
// of whole lists, and of the newest, however the changes overlap the slices.
TEST_F(FreightControllerTest, ManyFollowedFreightsComeInWholeAndTheNewestChangesWin) {
    FreightModel f = models_fixtures::sampleFreight();
    f.idEmpresa = kCompanyId;
    // Seeds fretes/f<from>..f<to-1> in one batch with three-digit zero-padded ids, each protocol
    // being the prefix plus the index. seedFreights(0, 2, "A") writes f000 with A0 and f001 with
    // A1.
    const auto seedFreights = [&](int from, int to, const QString &protocol) {
        sandbox::Json docs = sandbox::Json::array();
        for (int i = from; i < to; ++i) {
            f.protocolo = protocol + QString::number(i);
            docs.push_back({{"path", QStringLiteral("fretes/f%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()},
                            {"fields", Value::mapToWire(f.toMap())}});
        }
        sandbox().seed(sandbox::Json{{"documents", docs}});
    };
    seedFreights(0, 160, QStringLiteral("A"));
    ValueMap broken = f.toMap();
    broken.remove(QStringLiteral("status_frete"));
    // Overwriting f120 with a copy lacking status_frete leaves 159 readable freights out of 160.
    seedDocument(QStringLiteral("fretes/f120"), broken);

    QList<QList<FreightModel>> told;
    // Each freightsChanged appends a copy of the whole held list, so the test can check afterwards
    // that no partial list was ever announced.
    QObject::connect(controller.get(), &FreightController::freightsChanged, [&] { told.append(controller->freights()); });
    runTask(controller->updateFreightList(kCompanyId));
    ASSERT_EQ(controller->freights().size(), 159);
    // The 159 freights arrive in slices, yet there is only one announcement for the initial load.
    ASSERT_EQ(told.size(), 1);

    // Half of them change at once, then one of those again and another goes,
    // while the first change is still being applied.
    seedFreights(0, 100, QStringLiteral("B"));
    // f010 changes twice, to B10 and then C10, and only the later value may remain.
    seedFreights(10, 11, QStringLiteral("C"));
    runTask(db->document(QStringLiteral("fretes/f159")).remove());
    const auto protocols = [&] {
        QStringList out;
        for (const FreightModel &each : controller->freights()) out << each.id + QLatin1Char('=') + each.protocolo;
        return out;
    };
    // Expected end state: f000..f158 without f120. f010 carries C10, the rest below 100 carry B,
    // and those from 100 up carry A; f159 is absent because it was deleted.
    QStringList expected;
    for (int i = 0; i < 159; ++i) {
        if (i == 120) continue;
        const QString protocol = i == 10 ? QStringLiteral("C") : i < 100 ? QStringLiteral("B") : QStringLiteral("A");
        expected << QStringLiteral("f%1=").arg(i, 3, 10, QLatin1Char('0')) + protocol + QString::number(i);
    }
    // On failure, prints only the first twelve entries to keep the message short.
    ASSERT_TRUE(waitUntil([&] { return protocols() == expected; })) << protocols().mid(0, 12).join(' ').toStdString();
    // Every announced list has at least 158 entries: 159 before the deletion, 158 after. A smaller
    // one would come from a partly applied slice.
    for (const QList<FreightModel> &list : told) EXPECT_GE(list.size(), 158) << "a list told before all of it was read";

    // A follow of another company drops what was being applied for the first.
    seedFreights(0, 160, QStringLiteral("D"));
    // Following another company while the D batch for the first one is still pending must discard
    // that pending work.
    runTask(controller->updateFreightList(QStringLiteral("outra-empresa")));
    list(QStringLiteral("fretes")); // a round trip, in which a slice left over would run
    // The other company has no freights, and nothing is held for the first company any more.
    EXPECT_TRUE(controller->freights().isEmpty());
    EXPECT_EQ(controller->heldFreights(kCompanyId), nullptr);
}

TEST_F(FreightControllerTest, RatingPromptFlagsAreKeptPerFreight) {
    // The store key is "frete_" followed by the freight id.
    EXPECT_EQ(FreightController::ratingVisibilityKey(QStringLiteral("abc")), QStringLiteral("frete_abc"));
    EXPECT_TRUE(controller->loadRatingVisibility(QStringLiteral("abc"))); // missing counts as true
    controller->saveRatingVisibility(QStringLiteral("abc"), false);
    EXPECT_FALSE(controller->loadRatingVisibility(QStringLiteral("abc")));
    // The flag reaches the injected store under that key as a plain bool.
    EXPECT_EQ(store->boolValue(QStringLiteral("frete_abc")), false);
    // Flags are kept per freight, so an untouched freight still reads the default true.
    EXPECT_TRUE(controller->loadRatingVisibility(QStringLiteral("outro")));

    // The system's store keeps the flag across restarts.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("flags.ini"));
    {
        // The first controller is destroyed before the second is built, so the second can only see
        // the flag through the settings file.
        FreightController first(std::make_shared<FreightRepository>(*refs), std::make_shared<SettingsKeyValueStore>(file));
        first.saveRatingVisibility(QStringLiteral("abc"), false);
    }
    FreightController again(std::make_shared<FreightRepository>(*refs), std::make_shared<SettingsKeyValueStore>(file));
    EXPECT_FALSE(again.loadRatingVisibility(QStringLiteral("abc")));
    // With the file-backed store too, a key never written defaults to true.
    EXPECT_TRUE(again.loadRatingVisibility(QStringLiteral("xyz")));
}

TEST_F(FreightControllerTest, RatingADriverEndsWhenStoredAndReportsAFailure) {
    // The task ends only once the rating is stored, so the list read right after already holds one
    // document with the message.
    runTask(controller->addRatingToDriver(QStringLiteral("motorista-1"), QString(), QStringLiteral("Muito bom"), 5.0));
    ASSERT_EQ(list(QStringLiteral("motoristas/motorista-1/avaliacoes")).size(), 1);
    EXPECT_EQ(list(QStringLiteral("motoristas/motorista-1/avaliacoes"))[0]["messages"], Value("Muito bom"));

    // A 503 on the commit route makes the next rating throw PlatformError. After the faults are
    // cleared the count is still 1, so the failed write stored nothing.
    sandbox().injectFault(sandbox::Fault{.route = "firestore.commit", .status = 503});
    EXPECT_THROW(runTask(controller->addRatingToDriver(QStringLiteral("motorista-1"), QString(), QString(), 3.0)),
                 platform::PlatformError);
    sandbox().clearFaults();
    EXPECT_EQ(list(QStringLiteral("motoristas/motorista-1/avaliacoes")).size(), 1);
}

TEST_F(FreightControllerTest, WritesTellTheListsAndReadTheCompanysFreightsAgain) {
    seedDocument(QStringLiteral("empresas/") + kCompanyId, models_fixtures::sampleCompany().toMap());
    QSignalSpy written(controller.get(), &FreightController::freightsWritten);
    FreightModel f = models_fixtures::sampleFreight();
    f.id.clear();
    f.idEmpresa = kCompanyId;
    // createFreight reports through ok(), and each write emits freightsWritten once.
    ASSERT_TRUE(runTask(controller->createFreight(kCompanyId, f)).ok());
    EXPECT_EQ(written.count(), 1);
    // The new freight reaches the held list asynchronously, by reading the company's freights
    // again after the write.
    ASSERT_TRUE(waitUntil([&] { return controller->freights().size() == 1; })) << "the search finds the new freight";

    runTask(controller->deleteFreight(controller->freights().first()));
    EXPECT_EQ(written.count(), 2);
    // Deleting is the second write, and the held list must empty once the list is read again.
    EXPECT_TRUE(waitUntil([&] { return controller->freights().isEmpty(); }));
}

TEST_F(FreightControllerTest, LinkingSequenceOfTheLinkingDialog) {
    CompanyModel company = models_fixtures::sampleCompany();
    seedDocument(QStringLiteral("empresas/") + kCompanyId, company.toMap());
    FreightModel f = models_fixtures::sampleFreight();
    f.idEmpresa = kCompanyId;
    // A published, unlinked freight with no responsible driver and one interested driver, as the
    // linking dialog finds it.
    f.statusFrete = FreightStatusModel::create();
    f.statusFrete.publicado.situacao = true;
    f.idMotoristaResponsavel.clear();
    f.nomeMotoristaResponsavel.clear();
    f.motoristasInteressados = {QStringLiteral("motorista-joao")};
    seedDocument(QStringLiteral("fretes/f1"), f.toMap());
    // A peer action registers the driver, and the stored record is read back so the linking works
    // on what was actually stored.
    sandbox::peers::runPeerAction(sandbox().services(), QStringLiteral("driver-register"),
                                  {{"id", "motorista-joao"}, {"nome", "João Pereira"}});
    const DriverModel joao = DriverModel::fromDocument(read(QStringLiteral("motoristas/motorista-joao")));

    QSignalSpy changed(controller.get(), &FreightController::linkingChanged);
    // Follows the dialog's order: clear the ticks, copy the freight's current (empty) driver into
    // the selection, make one row, choose the driver, then tick its row.
    controller->clearSelectedDriversIndexList();
    controller->fillSelectedDriver(f.idMotoristaResponsavel, f.nomeMotoristaResponsavel);
    EXPECT_EQ(changed.count(), 0); // written into the object, screens not told
    controller->fillSelectedDriversIndexList(1);
    controller->changeSelectedDriver(joao);
    controller->changeSelectedDriverIndex(0);
    EXPECT_EQ(controller->selectedDriverToLink().id, QStringLiteral("motorista-joao"));

    FreightModel opened = runTask(controller->getFreight(QStringLiteral("f1")));
    const int before = int(changed.count());
    // Marks the opened freight linked in place and attaches it as the selected driver's current
    // freight, without emitting linkingChanged.
    controller->addInProgressFreightToLInkedDriver(opened);
    EXPECT_EQ(changed.count(), before);
    EXPECT_TRUE(opened.statusFrete.vinculado.situacao);
    EXPECT_EQ(controller->selectedDriverToLink().currentFreight, opened);

    // The write links the driver. Afterwards the stored freight is linked with that driver
    // responsible, and the driver has an entry under fretes_em_andamento.
    runTask(controller->addDriverToFreight(controller->selectedDriverToLink()));
    const FreightModel linked = runTask(controller->getFreight(QStringLiteral("f1")));
    EXPECT_TRUE(linked.statusFrete.vinculado.situacao);
    EXPECT_EQ(linked.idMotoristaResponsavel, QStringLiteral("motorista-joao"));
    EXPECT_TRUE(exists(QStringLiteral("motoristas/motorista-joao/fretes_em_andamento/f1")));
}

} // namespace
