// The one way a screen runs an action: a second press, the loading state, a
// screen closed mid-call, failures and cancelled requests.

#include "app/utils/guarded_action.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "platform/http/http_client.h"
#include "support/console_capture.h"
#include "support/gate.h"
#include "support/task_runner.h"
#include "support/toast_text.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using testing_support::ConsoleCapture;
using testing_support::Gate;
using testing_support::toastText;
using testing_support::waitUntil;

namespace {

// Suspends until the gate emits opened, so a test can hold an action mid-call and release it with
// gate.open().
QCoro::Task<void> untilOpened(Gate *gate) { co_await qCoro(gate, &Gate::opened); }

// The unreachable co_return makes this a coroutine, so the thrown failure is stored in the task
// and rethrown where run awaits it, rather than escaping from the call itself.
QCoro::Task<int> failingStep(std::exception_ptr failure) {
    std::rethrow_exception(failure);
    co_return 0;
}

// Walks the overlay layers of the host found for w and reports whether any of them holds a
// LoadingDialog.
bool loadingDialogShown(QWidget *w) {
    for (const design::LayerHandle &layer : design::OverlayHost::of(w)->layers())
        if (qobject_cast<design::LoadingDialog *>(layer.content())) return true;
    return false;
}

class GuardedActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        // The screen is a child of the window, so a test can delete the screen alone and still
        // inspect the window's overlay afterwards.
        screen = new QWidget(window.get());
        window->show();
    }
    std::unique_ptr<QWidget> window;
    QWidget *screen = nullptr;
    Gate gate;
};

TEST_F(GuardedActionTest, SecondPressIsIgnoredAndLoadingIsShownThenCleared) {
    int bodies = 0, steps = 0;
    QList<bool> busy;
    auto press = [&] {
        return app::guardedAction(screen,
                                  {.name = "saving a record", .loadingDialog = QStringLiteral("Salvando..."),
                                   .busy = [&](bool on) { busy.append(on); }},
                                  [&](app::ActionRun &run) -> QCoro::Task<void> {
                                      ++bodies;
                                      co_await run(untilOpened(&gate));
                                      ++steps;
                                      run.success(QStringLiteral("Salvo"));
                                  });
    };
    press();
    // The body runs up to the gate wait before the first press returns, so the second press
    // arrives while the first run is still suspended.
    press();
    EXPECT_EQ(bodies, 1) << "the press while the first runs does nothing";
    EXPECT_TRUE(loadingDialogShown(screen));
    EXPECT_EQ(busy, QList<bool>{true});
    // Opening the gate resumes the first run; success shows the toast, and the end of the action
    // clears the loading dialog and calls busy(false).
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return steps == 1; }));
    EXPECT_FALSE(loadingDialogShown(screen));
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_EQ(toastText(screen), QStringLiteral("Salvo"));

    // This third press parks on the gate again, which is why the gate is opened a second time
    // below and steps reaches 2.
    press();
    EXPECT_EQ(bodies, 2) << "a press after the end runs again";
    // Another record's press is its own action.
    int other = 0;
    // Same name but key "b", so the guard runs it even though the third press under the default
    // key is still waiting on the gate.
    app::guardedAction(screen, {.name = "saving a record", .key = QStringLiteral("b")},
                       [&](app::ActionRun &) -> QCoro::Task<void> {
                           ++other;
                           co_return;
                       });
    EXPECT_EQ(other, 1);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return steps == 2; }));
}

TEST_F(GuardedActionTest, ContinuationIsDroppedWhenTheScreenGoesMidCall) {
    ConsoleCapture console;
    bool continued = false;
    bool busyCleared = false;
    app::guardedAction(screen,
                       {.name = "sending a message", .loadingDialog = QString(),
                        .busy = [&](bool on) { busyCleared = !on; }},
                       [&](app::ActionRun &run) -> QCoro::Task<void> {
                           co_await run(untilOpened(&gate));
                           continued = true;
                       });
    // Checked through the window, because the screen is deleted below and the overlay must still
    // be found without it.
    ASSERT_TRUE(loadingDialogShown(window.get()));
    // Deleting the screen while the body waits: on resume the run logs the action as dropped and
    // the rest of the body never runs.
    delete screen;
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return console.count(QStringLiteral("sending a message dropped")) == 1; }));
    EXPECT_FALSE(continued);
    EXPECT_FALSE(busyCleared) << "the screen's own state is not touched once it is gone";
    EXPECT_FALSE(loadingDialogShown(window.get()));
}

TEST_F(GuardedActionTest, FailureIsOnePortugueseTextAndALogLineNamingTheAction) {
    struct Row {
        std::exception_ptr failure;
        QString prefix;
        QString shown;
        QString logged;
    };
    // Each row gives a failure, the prefix passed in, the toast expected and the log line counted;
    // for the plain runtime_error only the generic text is shown, and the log is matched only up
    // to the colon.
    const QList<Row> rows = {
        {std::make_exception_ptr(platform::NetworkError(QStringLiteral("Falha de conexão: tempo de espera esgotado"))),
         QStringLiteral("Não foi possível excluir o frete. "),
         QStringLiteral("Não foi possível excluir o frete. Sem conexão com o servidor. Verifique a internet e tente "
                        "novamente."),
         QStringLiteral("deleting the freight failed: Falha de conexão: tempo de espera esgotado")},
        // A refusal keeps its own text, without the prefix.
        {std::make_exception_ptr(app::ActionRefused(QStringLiteral("Este frete já está vinculado a outro motorista."))),
         QStringLiteral("Não foi possível excluir o frete. "), QStringLiteral("Este frete já está vinculado a outro motorista."),
         QStringLiteral("deleting the freight refused: Este frete já está vinculado a outro motorista.")},
        {std::make_exception_ptr(std::runtime_error("bad key token=abc")), QString(),
         QStringLiteral("Ocorreu um erro inesperado. Tente novamente."), QStringLiteral("deleting the freight failed:")},
    };
    for (const Row &row : rows) {
        // A fresh capture for each row, so log counts from one row don't carry into the next.
        ConsoleCapture console;
        bool after = false;
        // runTask drives the action to its end, so the toast and log line are in place when the
        // checks below run.
        testing_support::runTask(app::guardedAction(screen,
                                                    {.name = "deleting the freight", .loadingDialog = QString(),
                                                     .failurePrefix = row.prefix},
                                                    [&](app::ActionRun &run) -> QCoro::Task<void> {
                                                        co_await run(failingStep(row.failure));
                                                        after = true;
                                                    }));
        EXPECT_FALSE(after);
        EXPECT_EQ(toastText(screen), row.shown);
        EXPECT_EQ(console.count(row.logged), 1) << console.joined().toStdString();
        EXPECT_FALSE(loadingDialogShown(screen));
    }

    // A screen that tells failures on a line of its own gets the text there.
    QString line;
    // With showFailure set, the text goes to the callback rather than a toast; the Unavailable
    // kind maps to the busy-server message.
    testing_support::runTask(app::guardedAction(
        screen, {.name = "signing in", .showFailure = [&](const QString &text) { line = text; }},
        [&](app::ActionRun &run) -> QCoro::Task<void> {
            co_await run(failingStep(std::make_exception_ptr(platform::PlatformError(platform::ErrorKind::Unavailable, "x"))));
        }));
    EXPECT_EQ(line, QStringLiteral("O servidor está ocupado ou indisponível no momento. Tente novamente."));
}

// A server that takes connections and never answers.
class NeverAnsweringServer {
public:
    NeverAnsweringServer() {
        // Port 0 lets the system choose a free port; url() reads the actual one back from the
        // server.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (auto *s = m_server.nextPendingConnection()) m_held.append(s);
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(m_server.serverPort())); }
    int connections() const { return int(m_held.size()); }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_held;
};

TEST_F(GuardedActionTest, AnAbortedRequestIsLoggedAsCancelledAndATimeoutAsATimeout) {
    NeverAnsweringServer server;
    auto &http = platform::HttpClient::shared();
    {
        ConsoleCapture console;
        auto action = app::guardedAction(screen, {.name = "probing the service"},
                                         [&](app::ActionRun &run) -> QCoro::Task<void> {
                                             co_await run(http.get(server.url()));
                                         });
        // Waits until the request has reached the server, so abortAll hits a request in flight
        // rather than one not yet sent.
        ASSERT_TRUE(waitUntil([&] { return server.connections() == 1; }));
        http.abortAll();
        // The aborted action is driven to its end here so its log line is written before it is
        // counted.
        testing_support::runTask(std::move(action));
        EXPECT_EQ(console.count(QStringLiteral("probing the service cancelled:")), 1) << console.joined().toStdString();
        // The abort must not be reported with the timeout text that the second block expects.
        EXPECT_EQ(console.count(QStringLiteral("tempo de espera esgotado")), 0);
    }
    {
        ConsoleCapture console;
        platform::HttpRequest request;
        request.url = server.url();
        // With a 50 ms timeout against a server that never answers, the request fails by timing
        // out, and that is logged as failed with the timeout text.
        request.timeout = std::chrono::milliseconds(50);
        testing_support::runTask(app::guardedAction(screen, {.name = "probing the service"},
                                                    [&](app::ActionRun &run) -> QCoro::Task<void> {
                                                        co_await run(http.send(request));
                                                    }));
        EXPECT_EQ(console.count(QStringLiteral("probing the service failed: Falha de conexão: tempo de espera esgotado")), 1)
            << console.joined().toStdString();
    }
}

} // namespace
