// Linking a driver to a freight: the rows of the interested, approved
// drivers, the single tick, the two steps, and the link, the already-linked
// case and the replacement against the sandbox with drivers as peers.

#include "app/modules/home/submodules/freight/linking/link_driver_dialog.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "freight_screen_fixture.h"
#include "support/widget_snapshot.h"
#include "support/toast_text.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace home_testing;
using models_fixtures::at;

namespace {

// Builds an in-memory driver with only id, nome and approval set; approval defaults to true.
DriverModel driver(const char *id, const char *name, bool approved = true) {
    DriverModel d = DriverModel::create();
    d.id = id;
    d.nome = QString::fromUtf8(name);
    d.status.aprovado.situacao = approved;
    return d;
}

// Keeps list order, so the comparisons below check the order as well as which drivers appear.
QStringList names(const QList<DriverModel> &drivers) {
    QStringList out;
    for (const auto &d : drivers) out << d.nome;
    return out;
}

// Traced with approval: the interested ids are d3, d1, d4, d2, d2 and unknown. d4 is unapproved
// and dropped, d2 appears once, unknown matches no driver, and d5 was never interested. The rest
// sort by UTF-16 code units: "B" (0x42) < "a" (0x61) < "Á" (0xC1), which gives Bruno, ana, Álvaro.
TEST(LinkingRows, InterestedApprovedDriversOnceEachSortedByCodeUnits) {
    const QList<DriverModel> all{driver("d1", "ana"), driver("d2", "Bruno"), driver("d3", "Álvaro"),
                                 driver("d4", "Carla", false), driver("d5", "Davi")};
    const QStringList interested{"d3", "d1", "d4", "d2", "d2", "unknown"};
    EXPECT_EQ(names(linking::interestedRows(all, interested, true)), (QStringList{"Bruno", "ana", "Álvaro"}));
    // Without the approval test Carla stays in, and "C" (0x43) sorts between "B" and "a".
    EXPECT_EQ(names(linking::interestedRows(all, interested, false)), (QStringList{"Bruno", "Carla", "ana", "Álvaro"}))
        << "the one-time list does not test the approval";
    EXPECT_TRUE(linking::interestedRows(all, {}, true).isEmpty());

    // Zero gives an empty line, one uses the singular with a two-digit "01", and three uses the
    // plural with no padding.
    EXPECT_EQ(linking::interestLine(0), "");
    EXPECT_EQ(linking::interestLine(1), "01 pessoa demonstrou interesse nessa carga");
    EXPECT_EQ(linking::interestLine(3), "3 pessoas demonstraram interesse nessa carga");
}

// Fixture for the linking dialog: freights are seeded published and without a driver, drivers show
// interest through sandbox actions, and helpers wait for the live list and press the two footer
// buttons.
class DriverLinkingTest : public FreightScreenTest {
protected:
    // A published freight of the company without a driver.
    FreightModel published(const QString &id) {
        // Driver and interest fields are cleared so every row the dialog shows comes from
        // showInterest.
        FreightModel f = freightOf(kCompanyId, "", at(2024, 5, 30, 9));
        f.id = id;
        f.protocolo = "4455667788";
        f.precoFrete = 2350.5;
        f.tara = 12000;
        f.idMotoristaResponsavel.clear();
        f.nomeMotoristaResponsavel.clear();
        f.motoristasInteressados.clear();
        f.statusFrete = FreightStatusModel::create();
        f.statusFrete.publicado = {true, at(2024, 5, 30, 9), ""};
        f.pagamento = OrderModel::create();
        seedDocument("fretes/" + id, f.toMap());
        return f;
    }
    void showInterest(const char *driverId, const QString &freightId) {
        // Interest is registered through the sandbox's driver-interest action with the driver and
        // freight ids, not by editing the freight locally.
        act("driver-interest", {{"driver", driverId}, {"freight", freightId.toStdString()}});
    }
    // The freight published, then each driver registered (approved) and
    // interested in it, in that order.
    FreightModel offered(const QString &id, std::initializer_list<std::pair<const char *, const char *>> drivers) {
        const FreightModel f = published(id);
        for (const auto &[driverId, name] : drivers) {
            registerDriver(driverId, name);
            showInterest(driverId, id);
        }
        return f;
    }
    LinkDriverToFreightDialog *open(const FreightModel &f) {
        // closed is reset before each open so a flag left by an earlier dialog in the same test
        // cannot satisfy a wait.
        closed = false;
        return LinkDriverToFreightDialog::open(window.get(), f, workspaceOf({home, freights}), [this] { closed = true; });
    }
    bool rowsShown(LinkDriverToFreightDialog *d, int count) {
        // Requiring isLive and the List state as well as the count keeps a matching count from an
        // earlier, non-live load from passing.
        return waitUntil([&] {
            auto *page = d->selectionPage();
            return page->isLive() && page->state() == DriverSelectionPage::State::List && page->rows().size() == count;
        });
    }
    bool finished(LinkDriverToFreightDialog *d) {
        // Covers both outcomes of "Vincular": success closes the dialog, and failure leaves it
        // open but no longer busy.
        return waitUntil([&] { return closed || !d->isBusy(); });
    }
    void right(LinkDriverToFreightDialog *d) { QTest::mouseClick(d->rightButton(), Qt::LeftButton); }
    void left(LinkDriverToFreightDialog *d) { QTest::mouseClick(d->leftButton(), Qt::LeftButton); }
    // Rows are looked up by name because their order and their widgets change as the list updates;
    // nullptr when no row has that name.
    LinkDriverCard *rowOf(LinkDriverToFreightDialog *d, const QString &name) {
        for (auto *r : d->selectionPage()->rows())
            if (r->driver().nome == name) return r;
        return nullptr;
    }
};

TEST_F(DriverLinkingTest, TheCompanyTicksAnInterestedDriverAndLinksIt) {
    // Two drivers are interested; Carla is registered but not yet interested, so two rows show at
    // first.
    const FreightModel f = offered("f-1", {{"d-bruno", "Bruno Lima"}, {"d-ana", "ana Prado"}});
    registerDriver("d-carla", "Carla Reis");
    // Ratings 5 and 4 give the average of 4.5 over 2 ratings checked below.
    runTask(freights->repository().addRatingToDriver("d-ana", {}, "Ótimo", 5));
    runTask(freights->repository().addRatingToDriver("d-ana", {}, "", 4));

    auto *d = open(f);
    ASSERT_TRUE(rowsShown(d, 2));
    QStringList texts;
    for (auto *l : d->findChildren<QLabel *>()) texts << l->text();
    EXPECT_TRUE(texts.contains("R$ 2.350,50   |   12.000 KG")) << "weights as the details dialog writes them";
    EXPECT_EQ(d->selectionPage()->interestText(), "2 pessoas demonstraram interesse nessa carga");
    EXPECT_EQ(d->selectionPage()->rows()[0]->driver().nome, "Bruno Lima");
    LinkDriverCard *ana = rowOf(d, "ana Prado");
    ASSERT_TRUE(ana);
    ASSERT_TRUE(waitUntil([&] { return ana->ratingCount() == 2; }));
    EXPECT_DOUBLE_EQ(ana->rating(), 4.5);
    // Loading the ratings must not change the selection held by the controller.
    EXPECT_EQ(freights->selectedDriverToLink().id, "") << "the figures never choose a driver";

    // Nothing ticked.
    right(d);
    // With nothing ticked the right button only shows a toast, and the dialog stays on step 1.
    EXPECT_EQ(toastText(window.get()), "Selecione um motorista para prosseguir");
    EXPECT_EQ(d->step(), 1);

    // A driver who shows interest while the dialog is open joins the list.
    showInterest("d-carla", "f-1");
    // The live list picks up the new interest, and the count line moves from 2 to 3.
    ASSERT_TRUE(rowsShown(d, 3));
    EXPECT_EQ(d->selectionPage()->interestText(), "3 pessoas demonstraram interesse nessa carga");

    // Ticking twice leaves nothing chosen; a tick on another row moves it.
    ana = rowOf(d, "ana Prado");
    ana->toggle();
    EXPECT_EQ(freights->selectedDriverToLink().id, "d-ana");
    ana->toggle();
    EXPECT_EQ(freights->selectedDriverToLink().id, "");
    EXPECT_FALSE(ana->isTicked());
    // Ticking Bruno and then ana moves the single choice, which leaves Bruno unticked.
    rowOf(d, "Bruno Lima")->toggle();
    ana->toggle();
    EXPECT_TRUE(ana->isTicked());
    EXPECT_FALSE(rowOf(d, "Bruno Lima")->isTicked());
    testing_support::saveSnapshot(window.get(), "link_driver_selection");

    right(d);
    EXPECT_EQ(d->step(), 2);
    // The summary has four lines: pickup, delivery and cargo type from the freight built by
    // freightOf, then the chosen driver's name.
    EXPECT_EQ(d->summary(), (QStringList{"Coleta da carga: Curitiba - PR", "Entrega da carga: São Paulo - PR",
                                         "Tipo da carga: Carga seca", "Motorista: ana Prado"}));
    // The snapshot waits for the slide between steps to finish.
    ASSERT_TRUE(waitUntil([&] { return !d->isMoving(); }));
    testing_support::saveSnapshot(window.get(), "link_driver_summary");
    left(d);
    EXPECT_EQ(d->step(), 1);
    EXPECT_TRUE(rowOf(d, "ana Prado")->isTicked()) << "Voltar keeps the tick";

    // The first right press goes to the summary and the second presses "Vincular".
    right(d);
    right(d);
    ASSERT_TRUE(finished(d));
    EXPECT_TRUE(closed);
    EXPECT_EQ(toastText(window.get()), "O motorista ana Prado foi vinculado ao frete.");
    const FreightModel linked = stored("f-1");
    EXPECT_EQ(linked.idMotoristaResponsavel, "d-ana");
    EXPECT_EQ(linked.nomeMotoristaResponsavel, "ana Prado");
    EXPECT_TRUE(linked.statusFrete.vinculado.situacao);
    // A link writes the responsible driver's id and name, the linked step, and the driver's
    // in-progress entry.
    EXPECT_TRUE(exists("motoristas/d-ana/fretes_em_andamento/f-1"));
}

TEST_F(DriverLinkingTest, TheLinkedDriverCountsAsChosenAndIsNotWrittenAgain) {
    offered("f-2", {{"d-a", "Alice"}, {"d-b", "Beto"}});
    DriverModel alice = DriverModel::fromDocument(read("motoristas/d-a"));
    alice.currentFreight = stored("f-2");
    // Alice is linked through the repository before the dialog opens, and the freight is read back
    // so the dialog sees her as responsible.
    runTask(freights->repository().addDriverToFreight(alice));
    const FreightModel f = stored("f-2");

    auto *d = open(f);
    ASSERT_TRUE(rowsShown(d, 2));
    // Nothing was ticked, yet the dialog moves to step 2 because the linked driver counts as
    // chosen.
    right(d);
    ASSERT_EQ(d->step(), 2);
    EXPECT_EQ(d->summary().value(3), "Motorista: Alice");
    // The linked step's timestamp is kept so the assertion below can show that pressing "Vincular"
    // again writes nothing.
    const QDateTime linkedAt = stored("f-2").statusFrete.vinculado.modificadoEm;
    right(d);
    ASSERT_TRUE(finished(d));
    EXPECT_TRUE(closed);
    EXPECT_EQ(toastText(window.get()), "O motorista escolhido já está vinculado ao frete.");
    EXPECT_EQ(stored("f-2").statusFrete.vinculado.modificadoEm, linkedAt) << "nothing is written";

    // Replacing Alice by Beto.
    freights->changeFreightCurrentPage(1);
    d = open(f);
    ASSERT_TRUE(rowsShown(d, 2));
    rowOf(d, "Beto")->toggle();
    right(d);
    EXPECT_EQ(d->summary().value(3), "Motorista: Beto");
    right(d);
    ASSERT_TRUE(finished(d));
    EXPECT_TRUE(closed);
    EXPECT_EQ(toastText(window.get()), "O motorista Beto foi vinculado ao frete.");
    const FreightModel replaced = stored("f-2");
    EXPECT_EQ(replaced.idMotoristaResponsavel, "d-b");
    // Replacing a driver removes the old one from the interest list and from his in-progress
    // entries.
    EXPECT_FALSE(replaced.motoristasInteressados.contains("d-a")) << "the unlinked driver leaves the interest";
    EXPECT_FALSE(exists("motoristas/d-a/fretes_em_andamento/f-2"));
    EXPECT_TRUE(exists("motoristas/d-b/fretes_em_andamento/f-2"));
    EXPECT_EQ(freights->freightsCurrentPage(), 0) << "the section shows the in-progress list";
}

TEST_F(DriverLinkingTest, AFailedLinkKeepsTheDialogOpenAndUsable) {
    const FreightModel f = offered("f-3", {{"d-a", "Alice"}});
    auto *d = open(f);
    ASSERT_TRUE(rowsShown(d, 1));
    rowOf(d, "Alice")->toggle();
    right(d);
    // The freight is gone before "Vincular".
    runTask(db->document("fretes/f-3").remove());
    right(d);
    ASSERT_TRUE(waitUntil([&] { return toastText(window.get()).startsWith("Não foi possível vincular o motorista."); }));
    EXPECT_FALSE(closed);
    EXPECT_FALSE(d->isBusy());
    // After the failure the dialog stays on the summary and can be used again.
    EXPECT_EQ(d->step(), 2);
    // The first left press goes back to step 1, and the second one, on step 1, closes the dialog.
    left(d);
    left(d);
    EXPECT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(DriverLinkingTest, AFreightLinkedMeanwhileElsewhereIsRefusedAndReadAgain) {
    const FreightModel f = offered("f-5", {{"d-a", "Alice"}, {"d-b", "Beto"}});
    auto *d = open(f);
    ASSERT_TRUE(rowsShown(d, 2));
    rowOf(d, "Alice")->toggle();
    right(d);
    ASSERT_EQ(d->step(), 2);

    // Another computer of the company links Beto first, with its own client.
    platform::firestore::Firestore otherDb(projectId(), platform::firestore::Firestore::tokensFrom(*auth));
    FreightRepository other{FiredartRefs(otherDb)};
    DriverModel beto = DriverModel::fromDocument(read("motoristas/d-b"));
    beto.currentFreight = stored("f-5");
    runTask(other.addDriverToFreight(beto));

    // "Vincular" with Alice ticked, after Beto is already linked elsewhere.
    right(d);
    // The refusal is told once the freight is read again.
    ASSERT_TRUE(testing_support::waitUntilAnswered(
        [&] { return toastText(window.get()) == "Este frete já está vinculado a outro motorista."; }));
    EXPECT_FALSE(closed);
    EXPECT_FALSE(d->isBusy());
    EXPECT_EQ(d->freight().idMotoristaResponsavel, "d-b") << "the dialog reads the freight again";
    EXPECT_EQ(stored("f-5").idMotoristaResponsavel, "d-b");
    EXPECT_FALSE(exists("motoristas/d-a/fretes_em_andamento/f-5"));

    // The summary now shows the stored driver, and "Vincular" pressed again
    // keeps him: another driver replaces him only when ticked again.
    EXPECT_TRUE(d->summary().contains("Motorista: Beto")) << d->summary().join(" | ").toStdString();
    // No new tick was made, so the stored driver Beto counts as chosen and nothing is written.
    right(d);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(toastText(window.get()), "O motorista escolhido já está vinculado ao frete.");
    EXPECT_EQ(stored("f-5").idMotoristaResponsavel, "d-b");
    EXPECT_TRUE(exists("motoristas/d-b/fretes_em_andamento/f-5"));
}

TEST_F(DriverLinkingTest, TheTickFollowsItsDriverWhenTheListChanges) {
    const FreightModel f = offered("f-6", {{"d-bruno", "Bruno"}, {"d-carla", "Carla"}});
    registerDriver("d-ana", "Ana");
    auto *d = open(f);
    ASSERT_TRUE(rowsShown(d, 2));
    rowOf(d, "Bruno")->toggle();

    // Ana sorts before Bruno: Bruno's row moves down, the tick with it.
    showInterest("d-ana", "f-6");
    ASSERT_TRUE(rowsShown(d, 3));
    EXPECT_TRUE(rowOf(d, "Bruno")->isTicked());
    EXPECT_FALSE(rowOf(d, "Ana")->isTicked());
    EXPECT_EQ(freights->selectedDriverToLink().id, "d-bruno");

    // Bruno loses his approval: his row and the choice go.
    act("driver-unapprove", {{"driver", "d-bruno"}});
    ASSERT_TRUE(rowsShown(d, 2));
    EXPECT_FALSE(rowOf(d, "Ana")->isTicked());
    EXPECT_FALSE(rowOf(d, "Carla")->isTicked());
    EXPECT_EQ(freights->selectedDriverToLink().id, "");
}

TEST_F(DriverLinkingTest, AnUnapprovedDriverIsNeverLinked) {
    // Ticked while approved, unapproved before "Vincular" (the list may be
    // the one-time list that does not test the approval).
    const FreightModel f = offered("f-7", {{"d-a", "Alice"}});
    auto *d = open(f);
    ASSERT_TRUE(rowsShown(d, 1));
    rowOf(d, "Alice")->toggle();
    right(d);
    // The selection is copied before the unapproval clears it, so the test can restore it.
    DriverModel alice = freights->selectedDriverToLink();
    act("driver-unapprove", {{"driver", "d-a"}});
    ASSERT_TRUE(waitUntil([&] { return d->selectionPage()->state() == DriverSelectionPage::State::Empty; }));
    freights->changeSelectedDriver(alice); // as a stale list would still hold her
    // The list is empty and the selection was put back by hand, so the refusal comes from the
    // approval check made when linking.
    right(d);
    ASSERT_TRUE(testing_support::waitUntilAnswered(
        [&] { return toastText(window.get()) == "Este motorista não está aprovado e não pode ser vinculado."; }));
    EXPECT_EQ(stored("f-7").idMotoristaResponsavel, "");
    EXPECT_FALSE(exists("motoristas/d-a/fretes_em_andamento/f-7"));
}

TEST_F(DriverLinkingTest, AMissingFreightSaysSoAndNobodyInterestedSaysSo) {
    // A freight with only an id that was never seeded, so reading it finds nothing.
    FreightModel missing = FreightModel::create();
    missing.id = "f-none";
    auto *d = open(missing);
    ASSERT_TRUE(waitUntil([&] { return d->selectionPage()->state() == DriverSelectionPage::State::FreightMissing; }));
    EXPECT_EQ(d->selectionPage()->errorText(), "Erro: id vazio ou não encontrado");
    // With a condition that is always true this only waits for the sandbox to answer before the
    // reads are counted.
    ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
    EXPECT_GE(readsOf("fretes/f-none"), 1) << "the freight is read once besides being followed";
    // On step 1 the left button closes the dialog before the next one opens.
    left(d);

    registerDriver("d-a", "Alice");
    // Alice is registered but not interested in f-4, so the list is empty and the count line is
    // blank.
    auto *e = open(published("f-4"));
    ASSERT_TRUE(waitUntil([&] {
        return e->selectionPage()->isLive() && e->selectionPage()->state() == DriverSelectionPage::State::Empty;
    }));
    EXPECT_EQ(e->selectionPage()->interestText(), "");
    testing_support::saveSnapshot(window.get(), "link_driver_nobody");
}

// The live list follows the drivers the freight names, not the platform's
// drivers: a bad or missing record among them hides only itself.
TEST_F(DriverLinkingTest, OnlyTheInterestedDriversAreFollowed) {
    const FreightModel f = offered("f-10", {{"d-a", "Alice"}, {"d-b", "Bruno"}});
    // Three more registered drivers who are not interested; the list must not read them.
    for (const char *other : {"d-x1", "d-x2", "d-x3"}) registerDriver(other, "Outro");
    seedDocument("motoristas/d-ruim", {{"nome", "Só nome"}, {"email", "ruim@example.com"}});
    // The interest list now holds a record missing most fields, an id with no document, and a
    // repeated id. Only d-a and d-b give rows, yet the count line counts all 5 entries.
    runTask(db->document("fretes/f-10").update(
        {{"motoristas_interessados", platform::firestore::ValueList{"d-a", "d-ruim", "d-b", "d-sumiu", "d-a"}}}));
    auto *d = open(f);
    ASSERT_TRUE(rowsShown(d, 2));
    EXPECT_EQ(rowOf(d, "Bruno")->driver().id, "d-b");
    EXPECT_EQ(d->selectionPage()->interestText(), "5 pessoas demonstraram interesse nessa carga");

    // One who shows interest later is followed from then on.
    showInterest("d-x1", "f-10");
    ASSERT_TRUE(rowsShown(d, 3));
    // Every recorded request is checked, and none may target the root of the drivers collection.
    for (const auto &r : sandbox().recordedRequests()) {
        const QString path = QString::fromStdString(r.value("path", ""));
        EXPECT_FALSE(path.endsWith("/documents/motoristas")) << "the whole drivers collection was read: "
                                                              << r.value("route", "");
    }
}

// Another computer deletes the freight while its drivers are offered: they
// are offered no more.
TEST_F(DriverLinkingTest, AFreightDeletedElsewhereOffersItsDriversNoMore) {
    auto *d = open(offered("f-9", {{"d-a", "Alice"}, {"d-b", "Bruno"}}));
    ASSERT_TRUE(rowsShown(d, 2));
    rowOf(d, "Alice")->toggle();
    ASSERT_EQ(freights->selectedDriverToLink().id, "d-a");
    runTask(db->document("fretes/f-9").remove());
    // Deleting the freight empties the rows and the page's freight, and the tick made before goes
    // with them.
    ASSERT_TRUE(waitUntil([&] { return d->selectionPage()->state() == DriverSelectionPage::State::FreightMissing; }));
    EXPECT_TRUE(d->selectionPage()->rows().isEmpty());
    EXPECT_FALSE(d->selectionPage()->freight().has_value());
}

} // namespace

// The whole link from the keyboard: Tab reaches the tick, Space ticks it,
// Enter goes on; on the summary Tab never stops on the page slid away.
TEST_F(DriverLinkingTest, TheKeyboardAloneLinksADriver) {
    const FreightModel f = offered("f-1", {{"d-ana", "ana Prado"}});
    auto *d = open(f);
    ASSERT_TRUE(rowsShown(d, 1));
    // Tabs at most 12 times, checking after each Tab that focus stays inside the dialog; returns
    // whether the target got focus.
    const auto tabUntil = [&](QWidget *target) {
        for (int i = 0; i < 12 && QApplication::focusWidget() != target; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_TRUE(d->isAncestorOf(QApplication::focusWidget())) << "Tab stays in the dialog";
        }
        return QApplication::focusWidget() == target;
    };
    // The tick is found by its object name inside the first row.
    auto *tick = d->selectionPage()->rows()[0]->findChild<QWidget *>("linkDriverTick");
    ASSERT_TRUE(tabUntil(tick));
    QTest::keyClick(tick, Qt::Key_Space);
    EXPECT_EQ(freights->selectedDriverToLink().id, "d-ana");
    ASSERT_TRUE(tabUntil(d->rightButton()));
    QTest::keyClick(d->rightButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return d->step() == 2 && !d->isMoving(); }));
    // Six Tabs on the summary, none of which may land on the selection page that was slid away.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(d->selectionPage()->isAncestorOf(QApplication::focusWidget())) << "step " << i;
    }
    ASSERT_TRUE(tabUntil(d->rightButton()));
    QTest::keyClick(d->rightButton(), Qt::Key_Return);
    ASSERT_TRUE(finished(d));
    EXPECT_EQ(stored("f-1").idMotoristaResponsavel, "d-ana");
}

TEST_F(DriverLinkingTest, EscLeavesLikeSairFromEitherStepAndLinksNothing) {
    const FreightModel f = offered("f-1", {{"d-ana", "ana Prado"}});
    // Each pass opens a new dialog on the same freight; nothing is linked in between, so f stays
    // valid.
    for (const int step : {1, 2}) {
        auto *d = open(f);
        ASSERT_TRUE(rowsShown(d, 1));
        if (step == 2) {
            d->selectionPage()->rows()[0]->toggle();
            right(d);
            ASSERT_TRUE(waitUntil([&] { return d->step() == 2 && !d->isMoving(); }));
        }
        // Escape goes to whichever widget has focus, as a user pressing the key would send it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return closed; })) << "step " << step;
    }
    // Neither pass linked a driver.
    EXPECT_EQ(stored("f-1").idMotoristaResponsavel, "");
}
