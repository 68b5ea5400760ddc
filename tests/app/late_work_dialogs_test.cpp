// Closing a dialog while its reads run makes no further request: what was in
// flight ends, and nothing the dialog would have done next goes out.

#include "app/modules/home/pages/messages_dialog.h"
#include "app/modules/home/submodules/freight/linking/link_driver_dialog.h"
#include "app/modules/home/submodules/freight/pages/freight_price_calculation_dialog.h"
#include "app/modules/home/submodules/freight/pages/new_freight_dialog.h"
#include "app/modules/home/submodules/freight/payment/pix_payment_dialog.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/fiscal_dialog_parts.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/stepper_widget.h"
#include "app/modules/home/submodules/freight/widgets/mdfe_widgets/mdfe_stepper.h"
#include "freight_details_fixture.h"
#include "support/sandbox_fixture.h"

using namespace home_testing;

namespace {

class LateDialogWorkTest : public FreightDetailsTest {
protected:
    // Requests the dialogs made. Opening a chat marks its notifications seen
    // (a read, then a query under the company): that is the workspace's write,
    // which rightly finishes after the dialog is gone, so it is not counted.
    int received() {
        int n = 0;
        for (const auto &r : sandbox().recordedRequests()) {
            const QString path = QString::fromStdString(r.value("path", std::string()));
            const bool marking = path.contains(QStringLiteral("/notificacoes/")) ||
                                 path.endsWith(QStringLiteral("/empresas/") + kCompanyId + QStringLiteral(":runQuery"));
            if (!marking) ++n;
        }
        return n;
    }
    // The requests the sandbox got after the first `count`, for a failure's message.
    std::string sentSince(int count) {
        std::string out;
        const auto all = sandbox().recordedRequests();
        for (size_t i = size_t(count); i < all.size(); ++i)
            out += all[i].value("route", std::string()) + " " + all[i].value("path", std::string()) + "; ";
        return out;
    }
    // Reads and live targets still waiting for their first answer.
    static int waiting() {
        return platform::HttpClient::shared().requestsInFlight() + platform::firestore::detail::Watch::listenersWaiting();
    }
};

// One dialog per test, each on a sandbox of its own: a live target a closed
// dialog had sent may reach the sandbox's log only after the wait below, and
// must not be counted against the next dialog.
class LateDialogCase : public LateDialogWorkTest, public ::testing::WithParamInterface<const char *> {
protected:
    void open(const std::string &dialog, const DialogFreights &seeded, const fiscal_dialogs::Dependencies &fiscal,
              const DriverModel &driver) {
        if (dialog == "new freight")
            NewFreightDialog::open(window.get(), FreightModel::create(), true, [] {}, workspace,
                                   {[] { return QDate(2030, 3, 10); }, {}});
        else if (dialog == "price")
            FreightPriceCalculationDialog::open(window.get(), {}, workspace);
        else if (dialog == "freight details")
            FreightDetailsDialog::open(window.get(), seeded.linked, workspace);
        else if (dialog == "link driver")
            LinkDriverToFreightDialog::open(window.get(), seeded.offered, workspace);
        else if (dialog == "pix")
            PixPaymentDialog::open(window.get(), seeded.paying, freights);
        else if (dialog == "cte")
            StepperWidget::open(window.get(), {{}, seeded.linked, controller->currentCompany(), kDriverId}, fiscal);
        else if (dialog == "mdfe")
            MdfeStepper::open(window.get(), {{}, seeded.linked, controller->currentCompany()}, fiscal);
        else if (dialog == "messages") // opens once the chat is found, then reads its messages
            runTask(openMessagesDialogWith(window.get(), controller, driver));
        else
            FAIL() << "no such dialog: " << dialog;
    }
};

TEST_P(LateDialogCase, ClosedMidReadSendsNothingMore) {
    const DialogFreights seeded = seedDialogFreights();
    const fiscal_dialogs::Dependencies fiscal = fiscalDependencies();
    const DriverModel driver = DriverModel::fromDocument(read(QStringLiteral("motoristas/") + kDriverId));
    ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));

    open(GetParam(), seeded, fiscal, driver);
    ASSERT_FALSE(host->layers().isEmpty()) << "the dialog opens";
    // A live target already sent may reach the sandbox's log only after
    // the close: it counts as in flight, like a read.
    const int running = waiting();
    EXPECT_GT(running, 0) << "the dialog reads when it opens";
    const int before = received();
    const int recorded = int(sandbox().recordedRequests().size());
    while (!host->layers().isEmpty()) host->layers().last().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
    EXPECT_LE(received(), before + running) << "a closed dialog went on reading: " << sentSince(recorded);
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, LateDialogCase,
                         ::testing::Values("new freight", "price", "freight details", "link driver", "pix", "cte",
                                           "mdfe", "messages"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

// The fiscal dialogs look for the freight's issued key in steps (its own
// record, then what an earlier version left on the shared numbers); closed
// while the first step waits, they take no further step.
TEST_F(LateDialogWorkTest, TheFiscalDialogsClosedWhileTheirKeyIsReadLookNoFurther) {
    const FreightModel linked = seedDialogFreights().linked;
    const fiscal_dialogs::Dependencies fiscal = fiscalDependencies();
    ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
    const QString ownRecord = QStringLiteral("/v1/projects/%1/databases/(default)/documents/fretes/%2/documentos_fiscais/cte")
                                  .arg(projectId(), linked.id);
    const struct {
        const char *dialog;
        std::function<void()> open;
    } cases[] = {
        {"cte", [&] { StepperWidget::open(window.get(), {{}, linked, controller->currentCompany(), kDriverId}, fiscal); }},
        {"mdfe", [&] { MdfeStepper::open(window.get(), {{}, linked, controller->currentCompany()}, fiscal); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dialog);
        // Held long enough that the close surely comes first, even on a slow build.
        const int hold = int(testing_support::scaled(std::chrono::milliseconds(1000)).count());
        sandbox().injectFault(sandbox::Fault{.route = ownRecord, .delayMs = hold, .remaining = 1});
        const int recorded = int(sandbox().recordedRequests().size());
        c.open();
        const auto asked = [&] {
            const auto all = sandbox().recordedRequests();
            for (size_t i = size_t(recorded); i < all.size(); ++i)
                if (QString::fromStdString(all[i].value("path", std::string())).endsWith(QStringLiteral("/documentos_fiscais/cte")))
                    return true;
            return false;
        };
        ASSERT_TRUE(testing_support::waitUntil(asked)) << "the dialog reads the freight's own record";
        // The held read has reached the sandbox and is all there is in flight.
        ASSERT_EQ(waiting(), 1);
        const int before = received();
        while (!host->layers().isEmpty()) host->layers().last().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        ASSERT_TRUE(testing_support::waitUntilAnswered([] { return true; }));
        EXPECT_EQ(received(), before) << "a closed dialog went on looking: " << sentSince(recorded);
        sandbox().clearFaults();
    }
}

} // namespace
