// Every writing action pressed twice in one turn of the event loop: the
// stand-ins receive the writes of one press, never two.

#include "app/modules/home/pages/messages_dialog.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/pages/complaint_details_dialog.h"
#include "app/modules/home/submodules/complaints/pages/new_complaint_dialog.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/freight/linking/link_driver_dialog.h"
#include "app/modules/home/submodules/freight/payment/pix_payment_dialog.h"
#include "app/modules/home/submodules/freight/dialogs/shipment_progress_card.h"
#include "app/modules/home/submodules/freight/linking/driver_details_dialog.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "filled_forms.h"
#include "freight_details_fixture.h"
#include "sandbox/server/request_log.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <functional>

namespace {

using namespace home_testing;
using core::FreightModel;
using progress_cards::Entry;

// Fixture for the double-press test, built on FreightDetailsTest. It keeps a cursor into the
// sandbox request log so each row counts only its own writes. It also registers one driver at most
// once per fixture, and its helpers seed the freights and drivers the rows press on.
class DoublePressTest : public FreightDetailsTest {
protected:
    // The writes the stand-ins received, by route, since the last call.
    QMap<QString, int> writesSinceLast() {
        // Only these routes count as writes; any other route found in the log is skipped. The set
        // is static, so it is built once and shared by every call.
        static const QSet<QString> kWrites = {
            QStringLiteral("firestore.commit"), QStringLiteral("firestore.create"), QStringLiteral("firestore.patch"),
            QStringLiteral("firestore.delete"), QStringLiteral("fcm.send"),       QStringLiteral("payments.createOrder")};
        const sandbox::Json rows = sandbox::request_log::list(sandbox().services().db());
        QMap<QString, int> out;
        // Counting starts at m_seen, so only rows logged since the previous call are seen. For
        // example, if the last call ended at 10 rows and the log now holds 14, rows 10 to 13 are
        // counted.
        for (std::size_t i = m_seen; i < rows.size(); ++i) {
            const QString route = QString::fromStdString(rows[i].value("route", std::string()));
            if (kWrites.contains(route)) ++out[route];
        }
        // The cursor moves past every new row, writes or not, so the next call starts after all of
        // them. The press loop relies on this when it calls once before pressing, throwing away
        // whatever staging wrote.
        m_seen = rows.size();
        return out;
    }
    static QString describe(const QMap<QString, int> &writes) {
        QStringList parts;
        // A QMap walks in key order, so the text is sorted by route, e.g. "fcm.send=1,
        // firestore.commit=3". Routes never written do not appear at all.
        for (auto it = writes.cbegin(); it != writes.cend(); ++it) parts << it.key() + QLatin1Char('=') + QString::number(it.value());
        return parts.join(QStringLiteral(", "));
    }
    // The condition is true from the start, so the wait rests only on what waitUntilAnswered waits
    // for. A failed wait records a fatal failure and returns from settle.
    void settle() { ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; })); }

    // An approved driver the payment service knows as a recipient, registered once.
    QString registeredDriver() {
        // The flag makes the registration happen once per test. Later calls return the same id
        // without acting again, so several rows can share the driver.
        if (!m_registered) act("driver-register", {{"id", kRegisteredDriver.toStdString()}, {"nome", "Rui Prado"}});
        m_registered = true;
        return kRegisteredDriver;
    }
    // A freight of the company without a driver, the registered driver interested in it.
    FreightModel offeredToADriver(const QString &id) {
        // Starts from a freight linked to the fixture driver and undoes the link. It resets the
        // linked status, clears the responsible driver's id and name, and leaves the registered
        // driver as the only interested one; the seeded result is returned.
        FreightModel f = DoublePressTest::linkedFreight(id);
        f.statusFrete.vinculado = core::FreightStatusItemModel::create();
        f.idMotoristaResponsavel.clear();
        f.nomeMotoristaResponsavel.clear();
        f.motoristasInteressados = {registeredDriver()};
        return seedFreight(f);
    }
    // The press holds the raw button pointer, so the button must still exist when it runs. Both
    // presses run before the loop closes the layers.
    static std::function<void()> click(QAbstractButton *button) {
        return [button] { QTest::mouseClick(button, Qt::LeftButton); };
    }

    // Seeds the freight twice under the same id: once as the company's freight and once under the
    // fixture driver's fretes_em_andamento collection. Rows whose actions touch the driver's copy
    // therefore find it.
    FreightModel withDriverCopy(FreightModel f) {
        seedFreight(f);
        seedDocument(QStringLiteral("motoristas/") + kDriverId + QStringLiteral("/fretes_em_andamento/") + f.id, f.toMap());
        return f;
    }

private:
    // Number of log rows already consumed. It starts at zero, so a first call counts the whole
    // log.
    std::size_t m_seen = 0;
    static inline const QString kRegisteredDriver = QStringLiteral("motorista-rui");
    bool m_registered = false;
};

// writes is the exact expected map. EXPECT_EQ on QMap compares every key and count, so an extra
// route or a different count fails the row.
struct DoublePressRow {
    const char *action;
    // Sets the stage and returns the press; the press is made twice.
    std::function<std::function<void()>()> stage;
    QMap<QString, int> writes;
};

// The progress card of `type` in the details of `f`, its entry pressed.
std::function<void()> pressOnCard(FreightDetailsDialog *dialog, StatusType type, Entry entry) {
    // The card is looked up at staging time and captured by pointer. Each of the two presses
    // triggers the same entry on that same card.
    auto *card = dialog->card(type);
    EXPECT_NE(card, nullptr);
    return [card, entry] { card->trigger(entry); };
}

TEST_F(DoublePressTest, EveryWritingActionPressedTwiceWritesOnce) {
    // Builds an expectation holding only firestore.commit at n; for example, commit(2) expects two
    // commits from a single accepted press.
    const auto commit = [](int n = 1) { return QMap<QString, int>{{QStringLiteral("firestore.commit"), n}}; };
    const QList<DoublePressRow> rows = {
        {"confirming the pickup",
         [this] {
             // Confirmed and arrived at the warehouse, but not yet collected; the collection step
             // carries a reason string and a false flag. This is the state in which the
             // cargoCollected card offers confirmPickup.
             FreightModel f = DoublePressTest::linkedFreight();
             f.statusFrete.motoristaConfirmado = {true, models_fixtures::at(2024, 5, 30, 11), ""};
             f.statusFrete.motoristaChegouAoArmazem = {true, models_fixtures::at(2024, 5, 30, 12), ""};
             f.statusFrete.coletaRealizada = {false, models_fixtures::at(2024, 5, 30, 13),
                                              QStringLiteral("carga_coletada_pelo_motorista")};
             f = withDriverCopy(f);
             return pressOnCard(openDialog(f), StatusType::cargoCollected, Entry::confirmPickup);
         },
         commit()},
        {"starting the delivery",
         [this] {
             FreightModel f = DoublePressTest::linkedFreight();
             // The chained assignment gives both statuses the same value, true at 8:00.
             f.statusFrete.motoristaConfirmado = f.statusFrete.motoristaChegouAoArmazem = {true, models_fixtures::at(2024, 6, 1, 8), ""};
             f.statusFrete.coletaRealizada = {true, models_fixtures::at(2024, 6, 1, 9), ""};
             f.statusFrete.pagamentoRealizado = {true, models_fixtures::at(2024, 6, 1, 10), ""};
             f.pagamento.status = QStringLiteral("paid");
             f = withDriverCopy(f);
             return pressOnCard(openDialog(f), StatusType::paymentSuccesful, Entry::startDelivery);
         },
         commit()},
        {"confirming the delivery",
         [this] {
             FreightModel f = DoublePressTest::linkedFreight();
             f.statusFrete.motoristaConfirmado = f.statusFrete.motoristaChegouAoArmazem = {true, models_fixtures::at(2024, 6, 1, 8), ""};
             f.statusFrete.coletaRealizada = {true, models_fixtures::at(2024, 6, 1, 9), ""};
             f.statusFrete.pagamentoRealizado = {true, models_fixtures::at(2024, 6, 1, 10), ""};
             f.statusFrete.entregaIniciada = {true, models_fixtures::at(2024, 6, 1, 11), ""};
             f = withDriverCopy(f);
             // With delivery started, one accepted confirmation is expected to produce two
             // commits, so four here would mean both presses went through.
             return pressOnCard(openDialog(f), StatusType::delivered, Entry::confirmDelivery);
         },
         commit(2)},
        {"notifying the driver",
         [this] {
             const FreightModel f = withDriverCopy(DoublePressTest::linkedFreight());
             return pressOnCard(openDialog(f), StatusType::driverConfirmation, Entry::notifyDriver);
         },
         {{QStringLiteral("fcm.send"), 1}}},
        {"deleting the freight",
         [this] {
             FreightModel f = DoublePressTest::linkedFreight();
             f.statusFrete.vinculado = core::FreightStatusItemModel::create();
             f.idMotoristaResponsavel.clear();
             seedFreight(f);
             // Deleting first asks for confirmation. The press is the confirm dialog's action
             // button, so both presses hit the one dialog opened here.
             openDialog(f)->card(StatusType::published)->trigger(Entry::deleteFreight);
             auto *confirm = topLayerOf<design::TakeADecisionDialog>();
             EXPECT_NE(confirm, nullptr);
             return std::function<void()>([confirm] { QTest::mouseClick(confirm->actionButton(), Qt::LeftButton); });
         },
         commit()},
        {"unlinking the driver",
         [this] {
             const FreightModel f = withDriverCopy(DoublePressTest::linkedFreight());
             // The driver is loaded from the sandbox, then given this freight as its current one.
             // askToUnlink then targets the seeded freight.
             core::DriverModel driver = runTask(controller->getDriverData(kDriverId));
             driver.currentFreight = f;
             DriverDetailsDialog::open(window.get(), driver, controller, freights)->askToUnlink();
             auto *confirm = topLayerOf<design::TakeADecisionDialog>();
             EXPECT_NE(confirm, nullptr);
             return std::function<void()>([confirm] { QTest::mouseClick(confirm->actionButton(), Qt::LeftButton); });
         },
         {{QStringLiteral("firestore.commit"), 1}, {QStringLiteral("fcm.send"), 1}}},
        {"opening the chat with a new driver",
         [this] {
             const core::DriverModel driver = runTask(controller->getDriverData(kDriverId));
             // The press keeps a guarded window pointer and its own copies of the navigator and
             // driver. This way it does not depend on the staging lambda's locals.
             QPointer<QWidget> context(window.get());
             const std::shared_ptr<Navigator> navigator = workspace.navigator;
             return std::function<void()>(
                 [context, navigator, driver] { openChatWithDriver(context, navigator, driver); });
         },
         // Creates are commits with an exists=false precondition.
         commit()},
        {"sending a message",
         [this] {
             const core::DriverModel driver = runTask(controller->getDriverData(kDriverId));
             const design::LayerHandle layer = runTask(openMessagesDialogWith(window.get(), controller, driver));
             auto *dialog = qobject_cast<MessagesDialog *>(layer.content());
             EXPECT_NE(dialog, nullptr);
             // The text is set once before pressing. Both presses click send on the same field, so
             // only one message should be committed.
             dialog->inputText()->setText(QStringLiteral("Olá, João!"));
             return std::function<void()>([dialog] { dialog->sendButton()->click(); });
         },
         // The message, the driver's notification, the chat's time and the push.
         {{QStringLiteral("firestore.commit"), 3}, {QStringLiteral("fcm.send"), 1}}},
        {"publishing a new freight",
         [this] {
             // A warehouse named Central is seeded first so the dialog shows a choice row. The
             // wait below lets it load before the warehouse is picked by name.
             seedDocument(QStringLiteral("empresas/") + kCompanyId + QStringLiteral("/galpoes/g-1"),
                          [] {
                              core::WarehouseModel w = core::WarehouseModel::newInstance();
                              w.id = QStringLiteral("g-1");
                              w.nome = QStringLiteral("Central");
                              w.endereco = models_fixtures::sampleAddress("80.010-000", "Curitiba", -25.4284, -49.2733);
                              return w.toMap();
                          }());
             auto *dialog = NewFreightDialog::open(window.get(), FreightModel::create(), false, {},
                                                   workspace, {[] { return QDate(2030, 3, 10); }, {}});
             EXPECT_TRUE(waitUntil([dialog] { return dialog->warehouseRow() == NewFreightDialog::WarehouseRow::Choice; }));
             dialog->chooseWarehouse(QStringLiteral("Central"));
             fillValidFreight(dialog);
             return click(dialog->confirmButton());
         },
         commit()},
        {"saving a new warehouse",
         [this] {
             auto *dialog = NewWarehouseDialog::open(window.get(), core::WarehouseModel::newInstance(), {},
                                                     {warehouses, [] { return kCompanyId; }});
             fillValidWarehouse(dialog);
             return click(dialog->saveButton());
         },
         {{QStringLiteral("firestore.create"), 1}}},
        {"creating a complaint",
         [this] {
             // A separate id, so this freight does not clash with the default linked freight
             // seeded by other rows.
             const FreightModel f = seedFreight(DoublePressTest::linkedFreight(QStringLiteral("frete-reclamado")));
             auto *dialog = NewComplaintDialog::open(window.get(), f, {}, workspace);
             dialog->description()->setText(QStringLiteral("A carga chegou atrasada."));
             return click(dialog->findChild<QAbstractButton *>(QStringLiteral("createButton")));
         },
         commit()},
        {"resolving a complaint",
         [this] {
             core::ComplaintModel open = NewComplaintDialog::complaintFor(
                 DoublePressTest::linkedFreight(), controller->currentCompany(), QStringLiteral("Atraso"),
                 QStringLiteral("Atrasou."), models_fixtures::at(2024, 6, 1));
             open.id = QStringLiteral("reclamacao-aberta");
             // Seeded at the path the details dialog resolves against, with a fixed id.
             seedDocument(QStringLiteral("administrativo/drovana/reclamacoes/") + open.id, open.toMap());
             ComplaintDetailsDialog::open(window.get(), {.complaints = {open}, .driver = core::DriverModel::create()},
                                          workspace);
             auto *viewer = topLayerOf<ComplaintDetailsDialog>();
             EXPECT_NE(viewer, nullptr);
             return std::function<void()>([viewer] { viewer->resolve(); });
         },
         commit()},
        {"paying with Pix",
         [this] {
             // The customer of the order is the signed-in user, by CPF.
             core::UserModel user = userWithEmail("ana@empresa.com");
             // The user is stored and then loaded as the current user, so the order's customer CPF
             // comes from here.
             user.id = "uid-ana";
             user.cpf = "529.982.247-25";
             seedDocument("usuarios/uid-ana", user.toMap());
             runTask(controller->getCurrentUserData());
             FreightModel f = DoublePressTest::linkedFreight(QStringLiteral("frete-pix"));
             f.idMotoristaResponsavel = registeredDriver();
             // The chained assignment marks confirmation, arrival and collection true; payment is
             // left unset, so the freight is due for payment.
             f.statusFrete.motoristaConfirmado = f.statusFrete.motoristaChegouAoArmazem = f.statusFrete.coletaRealizada =
                 {true, models_fixtures::at(2024, 6, 1), ""};
             seedFreight(f);
             seedDocument(QStringLiteral("motoristas/") + f.idMotoristaResponsavel + QStringLiteral("/fretes_em_andamento/") + f.id,
                          f.toMap());
             QPointer<QWidget> context(window.get());
             const pix::Dependencies deps{controller, freights, {}};
             // Each press calls payWithPix with its own copies of the freight and dependencies.
             return std::function<void()>([context, f, deps] { pix::payWithPix(context, f, deps); });
         },
         // The order, and the order stored with the freight.
         {{QStringLiteral("payments.createOrder"), 1}, {QStringLiteral("firestore.commit"), 1}}},
        {"linking a driver",
         [this] {
             const FreightModel f = offeredToADriver(QStringLiteral("frete-livre"));
             auto *dialog = LinkDriverToFreightDialog::open(window.get(), f, workspace);
             // Waits for a live list with exactly the one interested driver.
             EXPECT_TRUE(waitUntil([dialog] {
                 const auto *page = dialog->selectionPage();
                 return page->isLive() && page->state() == DriverSelectionPage::State::List && page->rows().size() == 1;
             }));
             // If the list never filled, the row returns an empty function, which the ASSERT_TRUE
             // in the loop stops on before anything is toggled.
             if (dialog->selectionPage()->rows().isEmpty()) return std::function<void()>();
             // The driver is selected and the first right-button click moves to step 2. The press
             // is the second right-button click, which is pressed twice.
             dialog->selectionPage()->rows().first()->toggle();
             QTest::mouseClick(dialog->rightButton(), Qt::LeftButton);
             EXPECT_EQ(dialog->step(), 2);
             return click(dialog->rightButton());
         },
         // The link, and the push that tells the driver.
         {{QStringLiteral("firestore.commit"), 1}, {QStringLiteral("fcm.send"), 1}}},
    };
    // For each row: stage the data, settle, discard the staging writes, then press twice. No wait
    // falls between the two presses, so both land in one turn of the event loop. The loop then
    // settles and compares the writes.
    for (const DoublePressRow &row : rows) {
        SCOPED_TRACE(row.action);
        const std::function<void()> press = row.stage();
        // An empty press stops the test here instead of being called.
        ASSERT_TRUE(press);
        settle();
        writesSinceLast();
        press();
        press();
        settle();
        const QMap<QString, int> writes = writesSinceLast();
        EXPECT_EQ(writes, row.writes) << describe(writes).toStdString();
        // Every layer is closed so the next row starts with none open.
        for (const design::LayerHandle &layer : host->layers()) layer.close();
        settle();
    }
}

} // namespace
