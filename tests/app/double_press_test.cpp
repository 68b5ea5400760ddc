// Every writing action pressed twice in one turn of the event loop: the
// stand-ins receive the writes of one press, never two.

#include "app/modules/home/pages/messages_dialog.h"
#include "app/modules/home/submodules/freight/dialogs/shipment_progress_card.h"
#include "app/modules/home/submodules/freight/linking/driver_details_dialog.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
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

class DoublePressTest : public FreightDetailsTest {
protected:
    // The writes the stand-ins received, by route, since the last call.
    QMap<QString, int> writesSinceLast() {
        static const QSet<QString> kWrites = {
            QStringLiteral("firestore.commit"), QStringLiteral("firestore.create"), QStringLiteral("firestore.patch"),
            QStringLiteral("firestore.delete"), QStringLiteral("fcm.send"),       QStringLiteral("payments.createOrder")};
        const sandbox::Json rows = sandbox::request_log::list(sandbox().services().db());
        QMap<QString, int> out;
        for (std::size_t i = m_seen; i < rows.size(); ++i) {
            const QString route = QString::fromStdString(rows[i].value("route", std::string()));
            if (kWrites.contains(route)) ++out[route];
        }
        m_seen = rows.size();
        return out;
    }
    static QString describe(const QMap<QString, int> &writes) {
        QStringList parts;
        for (auto it = writes.cbegin(); it != writes.cend(); ++it) parts << it.key() + QLatin1Char('=') + QString::number(it.value());
        return parts.join(QStringLiteral(", "));
    }
    void settle() { ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; })); }

    FreightModel withDriverCopy(FreightModel f) {
        seedFreight(f);
        seedDocument(QStringLiteral("motoristas/") + kDriverId + QStringLiteral("/fretes_em_andamento/") + f.id, f.toMap());
        return f;
    }

private:
    std::size_t m_seen = 0;
};

struct DoublePressRow {
    const char *action;
    // Sets the stage and returns the press; the press is made twice.
    std::function<std::function<void()>()> stage;
    QMap<QString, int> writes;
};

// The progress card of `type` in the details of `f`, its entry pressed.
std::function<void()> pressOnCard(FreightDetailsDialog *dialog, StatusType type, Entry entry) {
    auto *card = dialog->card(type);
    EXPECT_NE(card, nullptr);
    return [card, entry] { card->trigger(entry); };
}

TEST_F(DoublePressTest, EveryWritingActionPressedTwiceWritesOnce) {
    const auto commit = [](int n = 1) { return QMap<QString, int>{{QStringLiteral("firestore.commit"), n}}; };
    const QList<DoublePressRow> rows = {
        {"confirming the pickup",
         [this] {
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
             openDialog(f)->card(StatusType::published)->trigger(Entry::deleteFreight);
             auto *confirm = topLayerOf<design::TakeADecisionDialog>();
             EXPECT_NE(confirm, nullptr);
             return std::function<void()>([confirm] { QTest::mouseClick(confirm->actionButton(), Qt::LeftButton); });
         },
         commit()},
        {"unlinking the driver",
         [this] {
             const FreightModel f = withDriverCopy(DoublePressTest::linkedFreight());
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
             QPointer<QWidget> context(window.get());
             auto home = controller;
             return std::function<void()>([context, home, driver] { openChatWithDriver(context, home, driver); });
         },
         // Creates are commits with an exists=false precondition.
         commit()},
        {"sending a message",
         [this] {
             const core::DriverModel driver = runTask(controller->getDriverData(kDriverId));
             const design::LayerHandle layer = runTask(openMessagesDialogWith(window.get(), controller, driver));
             auto *dialog = qobject_cast<MessagesDialog *>(layer.content());
             EXPECT_NE(dialog, nullptr);
             dialog->inputText()->setText(QStringLiteral("Olá, João!"));
             return std::function<void()>([dialog] { dialog->sendButton()->click(); });
         },
         // The message, the driver's notification, the chat's time and the push.
         {{QStringLiteral("firestore.commit"), 3}, {QStringLiteral("fcm.send"), 1}}},
    };
    for (const DoublePressRow &row : rows) {
        SCOPED_TRACE(row.action);
        ProgressCardSeams::current() = {};
        const std::function<void()> press = row.stage();
        ASSERT_TRUE(press);
        settle();
        writesSinceLast();
        press();
        press();
        settle();
        const QMap<QString, int> writes = writesSinceLast();
        EXPECT_EQ(writes, row.writes) << describe(writes).toStdString();
        for (const design::LayerHandle &layer : host->layers()) layer.close();
        settle();
    }
}

} // namespace
