// A company with years of history, as a user meets it in the Release program.
//
//   build-bench/bench/scale_bench [--sizes 100,1000,3000] [--drivers 500] [--chats 300]
//                                 [--notifications 1000] [--messages 5000] [--keep DIR [--reuse]]
//                                 [--runs N] [--screenshots DIR] [--sandbox-apart]
//
// --drivers, --chats, --notifications and --messages take one value for
// every size or a list, one per size (the last one for the sizes after it):
// a small platform against a large one is
//   --sizes 100,3000 --drivers 50,5000 --chats 10,300 --notifications 10,1000
// With --runs each world is measured that many times, each in a fresh
// process, and the tables give the median of each figure.
//
// For each size: a fresh sandbox folder gets the demo world (drovana-sandbox
// seed-demo) and then copies of its own records, up to that many freights in
// every status, drivers, chats, company notifications and one long chat
// (drovana-sandbox seed, through the sandbox serving the folder). A fresh program process
// then signs in through the login page, opens every section and measures
// (with --keep and --reuse, a world kept by an earlier run is measured again
// without seeding it anew):
//   - sign-in: the click on "Entrar" to a settled dashboard;
//   - each section: the click to its newest content on screen, and to
//     settled (its lists and cards done, nothing in flight);
//   - the slowest frame while each list is scrolled to its end;
//   - the longest the window left input waiting while a section loaded (a
//     timer every 5 ms; its lateness is the wait a key press would see);
//   - resident memory after every section was visited.
// The program runs on its embedded sandbox, as it does out of the box; with
// --sandbox-apart the sandbox serves the folder from a process of its own,
// so the figures are the program's alone, as on the real cloud.
// Targets at 3 000 freights: content ≤ 300 ms, settled ≤ 1 s, sign-in ≤ 1.5 s,
// memory ≤ 150 MB, no frame over 50 ms, input answered within 100 ms, each
// within 1.5× of the figure at 100 freights.

#include "app/app_module.h"
#include "app/app_page.h"
#include "app/modules/home/home_controller.h"
#include "app/modules/home/pages/home_page.h"
#include "app/modules/home/pages/notifications_panel.h"
#include "app/modules/home/submodules/chats/pages/chats_page.h"
#include "app/modules/home/submodules/chats/pages/messages_page.h"
#include "app/modules/home/submodules/chats/widgets/user_recent_chat_card.h"
#include "app/modules/home/submodules/complaints/pages/complaints_page.h"
#include "app/modules/home/submodules/complaints/widgets/read_view.h"
#include "app/modules/home/submodules/dashboard/pages/dashboard_page.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/pages/freight_list_pages.h"
#include "app/modules/home/submodules/warehouses/pages/warehouses_page.h"
#include "app/modules/login/pages/login_page.h"
#include "app/startup.h"
#include "design_system/look/theme.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text_fields/email_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/password_text_field_web.h"
#include "design_system/widgets/shared/keyed_rows.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "platform/http/http_client.h"
#include "platform/router/router.h"
#include "platform/settings/settings.h"

#include <QApplication>
#include <ctime>
#include <tuple>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

namespace fs = platform::firestore;
using Json = nlohmann::json;

namespace {

// ---- Helpers

// One turn of the loop that sleeps until something happens. The timed form
// of processEvents never sleeps (it drops WaitForMoreEvents), so a loop of it
// spins a core that the program and its sandbox should have.
void waitForEvents() {
    static QTimer *wake = [] {
        auto *t = new QTimer(QCoreApplication::instance());
        t->setInterval(5);
        t->start();
        return t;
    }();
    Q_UNUSED(wake);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

template <class T>
T await(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr failure;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            value = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    auto t = runner();
    while (!done) waitForEvents();
    if (failure) std::rethrow_exception(failure);
    return std::move(*value);
}

double residentMb() {
    // Linux's own accounting; elsewhere the figure is left out.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QString text = QString::fromLatin1(status.readAll());
    const auto m = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB")).match(text);
    return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : -1;
}

QString sandboxProgram() {
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString &p : {here + QStringLiteral("/../sandbox/drovana-sandbox"), here + QStringLiteral("/drovana-sandbox")})
        if (QFile::exists(p)) return QDir::cleanPath(p);
    return QStringLiteral("drovana-sandbox");
}

int runSandbox(const QStringList &args, QByteArray *out = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(sandboxProgram(), args);
    p.waitForFinished(600000);
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

std::pair<QString, QString> demoLogin(const QString &dir) {
    QFile f(QDir(dir).filePath(QStringLiteral("demo-login.txt")));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("no demo login in " + dir.toStdString());
    const QString text = QString::fromUtf8(f.readAll());
    const QString email = QRegularExpression(QStringLiteral("E-mail: (\\S+)")).match(text).captured(1);
    const QString password = QRegularExpression(QStringLiteral("Senha: (\\S+)")).match(text).captured(1);
    return {email, password};
}

// The program's start-up, on the folder.
struct Program {
    std::unique_ptr<startup::EmbeddedSandbox> embedded;
    explicit Program(const QString &dir) {
        qputenv("DROVANA_SANDBOX_DATA_DIR", dir.toLocal8Bit());
        startup::loadSettings({});
        startup::preloadEmbeddedSandbox();
        embedded = startup::startEmbeddedSandbox();
        startup::createFirebaseClients();
    }
};

// ---- Seeding: copies of the demo world's own records

Json wireOf(const fs::Document &d) { return Json::parse(fs::Value::mapToWire(d.fields).dump()); }

int seedWorld(const QString &dir, int freights, int drivers, int chats, int notifications, int messages) {
    Program program(dir);
    const auto [email, password] = demoLogin(dir);
    auto &auth = platform::auth::FirebaseAuth::instance();
    await(auth.signIn(email, password));
    const fs::Firestore &db = fs::Firestore::instance();
    const QList<fs::Document> users = await(db.collection(QStringLiteral("usuarios")).get());
    QString companyId;
    for (const fs::Document &u : users)
        if (u.fields.value(QStringLiteral("email")).toString() == email)
            companyId = QString(u.fields.value(QStringLiteral("cnpj_empresa")).toString()).remove(QRegularExpression(QStringLiteral("\\D")));
    if (companyId.isEmpty()) throw std::runtime_error("demo company not found");

    const QList<fs::Document> demoFreights =
        await(db.collection(QStringLiteral("fretes")).whereEqualTo(QStringLiteral("id_empresa"), companyId).get());
    const QList<fs::Document> demoDrivers = await(db.collection(QStringLiteral("motoristas")).get());
    const QList<fs::Document> demoChats = await(db.collection(QStringLiteral("chats")).get());
    const QList<fs::Document> demoNotes =
        await(db.collection(QStringLiteral("empresas/") + companyId + QStringLiteral("/notificacoes")).get());
    if (demoFreights.isEmpty() || demoDrivers.isEmpty()) throw std::runtime_error("the demo world is empty");

    Json docs = Json::array();
    auto add = [&docs](const QString &path, Json fields) {
        docs.push_back({{"path", path.toStdString()}, {"fields", std::move(fields)}});
    };
    for (int i = int(demoFreights.size()); i < freights; ++i) {
        const fs::Document &from = demoFreights[i % demoFreights.size()];
        const QString id = QStringLiteral("bench-frete-%1").arg(i, 5, 10, QLatin1Char('0'));
        Json f = wireOf(from);
        f["protocolo"] = {{"stringValue", QStringLiteral("9%1").arg(i, 9, 10, QLatin1Char('0')).toStdString()}};
        if (f.contains("id_frete")) f["id_frete"] = {{"stringValue", id.toStdString()}};
        add(QStringLiteral("fretes/") + id, std::move(f));
    }
    for (int i = int(demoDrivers.size()); i < drivers; ++i)
        add(QStringLiteral("motoristas/bench-motorista-%1").arg(i, 4, 10, QLatin1Char('0')),
            wireOf(demoDrivers[i % demoDrivers.size()]));
    for (int i = int(demoChats.size()); i < chats && !demoChats.isEmpty(); ++i) {
        Json c = wireOf(demoChats[i % demoChats.size()]);
        c["nome_motorista"] = {{"stringValue", QStringLiteral("Motorista %1").arg(i).toStdString()}};
        const qint64 at = QDateTime::currentDateTimeUtc().addSecs(-3600LL * i).toMSecsSinceEpoch();
        c["ultima_mensagem_enviada_em"] = {
            {"timestampValue", QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODateWithMs).toStdString()}};
        add(QStringLiteral("chats/bench-chat-%1").arg(i, 4, 10, QLatin1Char('0')), std::move(c));
    }
    // One long chat: the demo chat of the newest message gets that many
    // messages, copies of its own, a minute apart up to its last one.
    if (!demoChats.isEmpty() && messages > 0) {
        const fs::Document *longest = &demoChats.first();
        for (const fs::Document &c : demoChats)
            if (c.fields.value(QStringLiteral("ultima_mensagem_enviada_em")).toMicros() >
                longest->fields.value(QStringLiteral("ultima_mensagem_enviada_em")).toMicros())
                longest = &c;
        const QList<fs::Document> demoMessages =
            await(db.collection(QStringLiteral("chats/") + longest->id + QStringLiteral("/mensagens")).get());
        if (!demoMessages.isEmpty()) {
            const QDateTime last = longest->fields.value(QStringLiteral("ultima_mensagem_enviada_em")).toDateTime();
            for (int i = int(demoMessages.size()); i < messages; ++i) {
                Json m = wireOf(demoMessages[i % demoMessages.size()]);
                m["enviado_em"] = {{"timestampValue", last.addSecs(-60LL * (messages - i)).toString(Qt::ISODateWithMs).toStdString()}};
                // A long history has been read, all but its last few messages.
                m["visualizado"] = {{"booleanValue", i >= messages - 5 ? false : true}};
                add(QStringLiteral("chats/%1/mensagens/bench-mensagem-%2").arg(longest->id).arg(i, 5, 10, QLatin1Char('0')),
                    std::move(m));
            }
            QFile mark(QDir(dir).filePath(QStringLiteral("bench-long-chat.txt")));
            if (mark.open(QIODevice::WriteOnly)) mark.write(longest->id.toUtf8());
        }
    }
    for (int i = int(demoNotes.size()); i < notifications && !demoNotes.isEmpty(); ++i) {
        Json n = wireOf(demoNotes[i % demoNotes.size()]);
        const qint64 at = QDateTime::currentDateTimeUtc().addSecs(-600LL * i).toMSecsSinceEpoch();
        n["enviado_em"] = {
            {"timestampValue", QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODateWithMs).toStdString()}};
        add(QStringLiteral("empresas/%1/notificacoes/bench-notificacao-%2").arg(companyId).arg(i, 4, 10, QLatin1Char('0')),
            std::move(n));
    }
    auth.signOut();
    // Through the sandbox serving the folder (this process's), so its
    // listeners hear of every document; in parts, under its body limit.
    const QString file = QDir(dir).filePath(QStringLiteral("bench-seed.json"));
    Json part = Json::array();
    size_t bytes = 0;
    auto send = [&]() -> int {
        if (part.empty()) return 0;
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the seed file");
        out.write(QByteArray::fromStdString(Json{{"documents", part}}.dump()));
        out.close();
        const int code = runSandbox({QStringLiteral("seed"), file, QStringLiteral("--data"), dir});
        QFile::remove(file);
        part = Json::array();
        bytes = 0;
        return code;
    };
    for (Json &d : docs) {
        bytes += d.dump().size();
        part.push_back(std::move(d));
        if (bytes > 6 * 1024 * 1024)
            if (const int code = send()) return code;
    }
    return send();
}

// ---- Measuring

struct Section {
    QString name;
    double contentMs = -1;
    double settledMs = -1;
    double inputWaitMs = 0;
    double slowestFrameMs = -1;
    // The most processor time one frame took: on a loaded machine the slowest
    // frame by the clock may be one the program was not let run.
    double busiestFrameMs = -1;
};

// Lateness of a 5 ms timer while something runs: what a key press would wait.
class InputProbe : public QObject {
public:
    InputProbe() {
        _timer.setInterval(5);
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, [this] {
            const double now = _clock.nsecsElapsed() / 1e6;
            _worst = std::max(_worst, now - _last - 5.0);
            _last = now;
        });
    }
    void start() {
        _worst = 0;
        _clock.start();
        _last = 0;
        _timer.start();
    }
    double stop() {
        _timer.stop();
        return std::max(0.0, _worst);
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    double _last = 0;
    double _worst = 0;
};

bool nothingSpinning(QWidget *root) {
    for (auto *spinner : root->findChildren<design::LoadingWidget *>())
        if (spinner->isVisibleTo(root) && spinner->window() == root->window() && spinner->isVisible()) return false;
    return true;
}

constexpr qint64 kCheckEveryNs = 10'000'000;

// Runs the loop until content() holds, then until it is settled; times from `from`.
void waitFor(QWidget *window, const QElapsedTimer &from, const std::function<bool()> &content, Section &s,
             const std::function<bool()> &still = {}, int timeoutMs = 60000) {
    auto &http = platform::HttpClient::shared();
    QElapsedTimer quietSince;
    QElapsedTimer lastCheck;
    while (from.elapsed() < timeoutMs) {
        // Waits for events rather than spinning: the checks walk the whole
        // window, and a spinning check takes the program's own time.
        waitForEvents();
        // What the program let go goes, as in its own event loop: a page
        // dropped stays found, and counted, otherwise.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Checked every few milliseconds, not after every event: thousands of
        // streamed documents arrive as thousands of events, and a walk of the
        // window after each would be most of the time measured.
        if (lastCheck.isValid() && lastCheck.nsecsElapsed() < kCheckEveryNs) continue;
        lastCheck.start();
        const bool has = content();
        if (has && s.contentMs < 0) {
            window->repaint();
            s.contentMs = from.nsecsElapsed() / 1e6;
        }
        if (!has) continue;
        const bool quiet = http.requestsInFlight() == 0 && nothingSpinning(window) && (!still || still());
        if (!quiet) {
            quietSince.invalidate();
            continue;
        }
        if (!quietSince.isValid()) {
            window->repaint();
            quietSince.start();
            s.settledMs = from.nsecsElapsed() / 1e6;
        }
        // Settled when nothing starts again for a while.
        if (quietSince.elapsed() >= 150) return;
    }
}

// Scrolls to the end in wheel-sized steps, painting each; the slowest step
// by the clock and by the processor time it took.
std::pair<double, double> scrollToEnd(QWidget *window, QAbstractScrollArea *area) {
    if (!area) return {-1, -1};
    QScrollBar *bar = area->verticalScrollBar();
    double worst = 0;
    double busiest = 0;
    int guard = 0;
    bar->setValue(0);
    while (bar->value() < bar->maximum() && guard++ < 5000) {
        QElapsedTimer t;
        t.start();
        const std::clock_t cpu = std::clock();
        bar->setValue(bar->value() + 120);
        QCoreApplication::processEvents();
        // What a scroll paints: the list, not the whole window.
        area->viewport()->repaint();
        worst = std::max(worst, t.nsecsElapsed() / 1e6);
        busiest = std::max(busiest, double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC);
    }
    return {worst, busiest};
}

template <class T>
T *find(QWidget *root) {
    for (T *w : root->findChildren<T *>())
        if (w->isVisible()) return w;
    return nullptr;
}

// Where each settled section is saved as a picture, when asked (--screenshots DIR).
QString g_shots;

void shoot(QWidget *window, const QString &name) {
    if (g_shots.isEmpty()) return;
    QDir().mkpath(g_shots);
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    window->grab().save(QDir(g_shots).filePath(file + QStringLiteral(".png")));
}

// The folder served by a sandbox process of its own, and the settings that
// point the program at it (--sandbox-apart): the program's own memory and
// time, as a company meets them on the real cloud, apart from the stand-in's.
struct SandboxApart {
    QProcess serve;
    QTemporaryDir config;
    explicit SandboxApart(const QString &dir) {
        serve.setProcessChannelMode(QProcess::SeparateChannels);
        serve.start(sandboxProgram(), {QStringLiteral("serve"), QStringLiteral("--data"), dir});
        QByteArray said;
        while (!said.contains("listen port") && serve.waitForReadyRead(30000)) said += serve.readAllStandardOutput();
        if (!said.contains("listen port")) throw std::runtime_error("the sandbox did not start");
        QByteArray settings;
        if (runSandbox({QStringLiteral("settings"), QStringLiteral("--data"), dir}, &settings) != 0)
            throw std::runtime_error("no settings from the sandbox");
        QFile file(config.filePath(QStringLiteral("settings.json")));
        if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the settings");
        file.write(settings);
        file.close();
        qputenv("DROVANA_CONFIG", file.fileName().toLocal8Bit());
    }
    ~SandboxApart() {
        serve.terminate();
        if (!serve.waitForFinished(10000)) serve.kill();
        serve.waitForFinished(5000);
    }
};

int measure(const QString &dir, bool apart) {
    std::unique_ptr<SandboxApart> sandboxApart = apart ? std::make_unique<SandboxApart>(dir) : nullptr;
    Program program(dir);
    const auto [email, password] = demoLogin(dir);
    auto page = std::make_unique<AppPage>(std::make_shared<AppModule>());
    page->resize(1400, 1000);
    page->show();
    QWidget *window = page.get();
    InputProbe probe;

    // The login page.
    LoginPage *login = nullptr;
    QElapsedTimer boot;
    boot.start();
    while (!(login = find<LoginPage>(window)) && boot.elapsed() < 30000) waitForEvents();
    if (!login) throw std::runtime_error("no login page");
    // Typed, as the fields' controllers follow what is typed.
    auto type = [](QWidget *editor, const QString &text) {
        editor->setFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &press);
        }
    };
    type(login->emailField()->editor(), email);
    type(login->passwordField()->editor(), password);
    QCoreApplication::processEvents();

    QList<Section> sections;
    Section signIn{QStringLiteral("sign-in → dashboard")};
    QElapsedTimer clock;
    probe.start();
    clock.start();
    login->signInButton()->click();
    waitFor(window, clock, [&] {
        auto *d = find<DashboardPage>(window);
        return d && d->driversState() != DashboardPage::DriversState::loading &&
               platform::HttpClient::shared().requestsInFlight() == 0;
    }, signIn);
    signIn.inputWaitMs = probe.stop();
    sections.append(signIn);
    shoot(window, QStringLiteral("dashboard"));

    auto *home = find<HomePage>(window);
    if (!home) throw std::runtime_error("the workspace did not open");
    auto *router = platform::router::Router::current();
    const auto controller = router->get<HomeController>();
    const auto freights = router->get<FreightController>();

    // Settled also waits for the freight tabs' slide to end.
    const auto still = [&] { return !freights->freightPageController()->isAnimating(); };
    auto open = [&](const QString &name, const std::function<void()> &click, const std::function<bool()> &content,
                    const std::function<QAbstractScrollArea *()> &list) {
        Section s{name};
        probe.start();
        clock.restart();
        click();
        waitFor(window, clock, content, s, still);
        s.inputWaitMs = probe.stop();
        shoot(window, name);
        if (list) {
            std::tie(s.slowestFrameMs, s.busiestFrameMs) = scrollToEnd(window, list());
            shoot(window, name + QStringLiteral(" end"));
        }
        sections.append(s);
    };
    auto freightTab = [&](int tab) -> FreightListPage * {
        for (auto *p : window->findChildren<FreightListPage *>())
            if (int(p->kind()) == tab && p->isVisible()) return p;
        return nullptr;
    };
    auto listShown = [&](int tab) {
        auto *p = freightTab(tab);
        return p && p->isVisible() && p->view() != FreightListPage::View::Loading;
    };
    const char *tabNames[] = {"freights: in progress", "freights: available", "freights: finished"};
    open(QString::fromLatin1(tabNames[0]), [&] { controller->changeSelectedHomePage(1); }, [&] { return listShown(0); },
         [&] { return freightTab(0) ? static_cast<QAbstractScrollArea *>(freightTab(0)->rowWindow()) : nullptr; });
    for (int tab : {1, 2}) {
        open(QString::fromLatin1(tabNames[tab]), [&, tab] { freights->changeFreightCurrentPage(tab); },
             [&, tab] { return listShown(tab); },
             [&, tab] { return freightTab(tab) ? static_cast<QAbstractScrollArea *>(freightTab(tab)->rowWindow()) : nullptr; });
    }
    open(QStringLiteral("warehouses"), [&] { controller->changeSelectedHomePage(2); }, [&] {
        auto *w = find<WarehousesPage>(window);
        return w && w->view() != WarehousesPage::View::Loading;
    }, {});
    open(QStringLiteral("chats"), [&] { controller->changeSelectedHomePage(3); }, [&] {
        auto *c = find<ChatsPage>(window);
        return c && c->listState() != ChatsPage::ListState::Waiting;
    }, [&] { auto *c = find<ChatsPage>(window); return c ? static_cast<QAbstractScrollArea *>(c->rowWindow()) : nullptr; });
    // The long chat, opened from its card in the list: its newest messages on screen.
    QFile longChat(QDir(dir).filePath(QStringLiteral("bench-long-chat.txt")));
    const QString longChatId = longChat.open(QIODevice::ReadOnly) ? QString::fromUtf8(longChat.readAll()) : QString();
    std::optional<QCoro::Task<void>> tap;
    if (auto *chatsPage = find<ChatsPage>(window); chatsPage && !longChatId.isEmpty()) {
        // Back at the top of the list, where the newest chats are.
        chatsPage->rowWindow()->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        bool found = false;
        for (UserRecentChatCard *card : chatsPage->chatCards()) {
            if (card->inputs().chat.id != longChatId || !card->inputs().onTap) continue;
            // Its scrolling back belongs to the thread's own bench (message_thread_bench).
            open(QStringLiteral("long chat"), [&, card] { tap.emplace(card->inputs().onTap()); }, [&] {
                auto *c = find<ChatsPage>(window);
                MessagesPage *m = c ? c->messagesPage() : nullptr;
                return m && m->isVisible() && m->threadState() == MessagesPage::ThreadState::Messages &&
                       !m->threadRows().isEmpty();
            }, {});
            found = true;
            break;
        }
        if (!found) std::fprintf(stderr, "scale_bench: the long chat's card is not at the top of the list\n");
    }
    open(QStringLiteral("complaints"), [&] { controller->changeSelectedHomePage(4); }, [&] {
        auto *c = find<ComplaintsPage>(window);
        return c && c->view()->state() != complaints::ReadView::State::loading;
    }, {});
    open(QStringLiteral("notifications"), [&] { home->bellButton()->click(); }, [&] {
        auto *n = find<NotificationsPanel>(window);
        return n && n->listState() != NotificationsPanel::ListState::loading;
    }, [&] { auto *n = find<NotificationsPanel>(window); return n ? static_cast<QAbstractScrollArea *>(n->rowWindow()) : nullptr; });
    // Back to a section seen before.
    open(QStringLiteral("freights again"), [&] { controller->changeSelectedHomePage(1); }, [&] { return listShown(freights->freightsCurrentPage()); }, {});
    open(QStringLiteral("dashboard again"), [&] { controller->changeSelectedHomePage(0); }, [&] {
        auto *d = find<DashboardPage>(window);
        return d && d->driversState() != DashboardPage::DriversState::loading &&
               platform::HttpClient::shared().requestsInFlight() == 0;
    }, {});

    QJsonObject result;
    for (const Section &s : sections)
        result.insert(s.name, QJsonObject{{"content", s.contentMs}, {"settled", s.settledMs}, {"input", s.inputWaitMs},
                                          {"frame", s.slowestFrameMs}, {"frame cpu", s.busiestFrameMs}});
    result.insert(QStringLiteral("memory"), residentMb());
    std::printf("RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    page.reset();
    return 0;
}

// Each figure's median over the runs, figure by figure.
QJsonObject medianOf(const QList<QJsonObject> &results) {
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? -1.0 : v[v.size() / 2];
    };
    QJsonObject out;
    for (const QString &key : results.first().keys()) {
        if (!results.first().value(key).isObject()) {
            std::vector<double> v;
            for (const QJsonObject &r : results) v.push_back(r.value(key).toDouble());
            out.insert(key, median(v));
            continue;
        }
        QJsonObject figures;
        for (const QString &figure : results.first().value(key).toObject().keys()) {
            std::vector<double> v;
            for (const QJsonObject &r : results) v.push_back(r.value(key).toObject().value(figure).toDouble());
            figures.insert(figure, median(v));
        }
        out.insert(key, figures);
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // The program's modules are built beside the program, not beside the bench.
    if (qEnvironmentVariableIsEmpty("DROVANA_MODULE_DIR")) qputenv("DROVANA_MODULE_DIR", DROVANA_MODULE_DIR);
    QApplication::setApplicationName(QStringLiteral("Drovana"));
    QApplication::setOrganizationName(QStringLiteral("DrovanaBench"));
    installPortugueseLocale();
    const QStringList args = QApplication::arguments();
    auto option = [&](const QString &name, const QString &fallback) {
        const auto at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };

    startup::ShutdownSequence shutdown;
    startup::addClientShutdown(shutdown);
    try {
        if (args.contains(QStringLiteral("--seed"))) {
            design::applyTheme(app);
            const int code = seedWorld(option(QStringLiteral("--seed"), {}), option(QStringLiteral("--freights"), "100").toInt(),
                                       option(QStringLiteral("--drivers"), "500").toInt(),
                                       option(QStringLiteral("--chats"), "300").toInt(),
                                       option(QStringLiteral("--notifications"), "1000").toInt(),
                                       option(QStringLiteral("--messages"), "5000").toInt());
            shutdown.run();
            return code;
        }
        if (args.contains(QStringLiteral("--measure"))) {
            design::applyTheme(app);
            g_shots = option(QStringLiteral("--screenshots"), {});
            const int code = measure(option(QStringLiteral("--measure"), {}), args.contains(QStringLiteral("--sandbox-apart")));
            shutdown.run();
            return code;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "scale_bench: %s\n", e.what());
        shutdown.run();
        return 1;
    }

    // The whole run: one world per size, each measured in a fresh process.
    const QStringList sizes = option(QStringLiteral("--sizes"), QStringLiteral("100,1000,3000")).split(QLatin1Char(','));
    const QString keep = option(QStringLiteral("--keep"), {});
    const bool reuse = !keep.isEmpty() && args.contains(QStringLiteral("--reuse"));
    const QString shots = option(QStringLiteral("--screenshots"), {});
    const int runs = std::max(1, option(QStringLiteral("--runs"), QStringLiteral("1")).toInt());
    // The value of a per-size option for the size at `index`.
    auto perSize = [&](const char *name, qsizetype index) {
        const QStringList values = option(QString::fromLatin1(name), {}).split(QLatin1Char(','));
        return values.at(std::min(index, values.size() - 1));
    };
    QList<std::pair<int, QJsonObject>> rows;
    for (qsizetype index = 0; index < sizes.size(); ++index) {
        const QString &size = sizes.at(index);
        QTemporaryDir temp;
        const QString dir = keep.isEmpty() ? temp.path() : QDir(keep).filePath(QStringLiteral("world-") + size);
        // A kept world seeded to the end is measured again as it is.
        const QString seeded = QDir(dir).filePath(QStringLiteral("bench-seeded"));
        if (!reuse || !QFile::exists(seeded)) {
            if (!keep.isEmpty()) QDir(dir).removeRecursively();
            QDir().mkpath(dir);
            QByteArray out;
            if (runSandbox({QStringLiteral("seed-demo"), QStringLiteral("--data"), dir}, &out) != 0) return 1;
            QStringList child{QStringLiteral("--seed"), dir, QStringLiteral("--freights"), size};
            for (const char *o : {"--drivers", "--chats", "--notifications", "--messages"})
                if (args.contains(QString::fromLatin1(o))) child << QString::fromLatin1(o) << perSize(o, index);
            if (QProcess::execute(QApplication::applicationFilePath(), child) != 0) return 1;
            QFile mark(seeded);
            if (!mark.open(QIODevice::WriteOnly)) return 1;
        }
        QList<QJsonObject> results;
        for (int r = 0; r < runs; ++r) {
            QProcess run;
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QStringList measureArgs{QStringLiteral("--measure"), dir};
            if (!shots.isEmpty() && r == 0) measureArgs << QStringLiteral("--screenshots") << QDir(shots).filePath(size);
            if (args.contains(QStringLiteral("--sandbox-apart"))) measureArgs << QStringLiteral("--sandbox-apart");
            run.start(QApplication::applicationFilePath(), measureArgs);
            run.waitForFinished(600000);
            const QString text = QString::fromUtf8(run.readAllStandardOutput());
            const auto m = QRegularExpression(QStringLiteral("RESULT (\\{.*\\})")).match(text);
            if (!m.hasMatch()) {
                std::fprintf(stderr, "scale_bench: no result at %s freights\n", qPrintable(size));
                return 1;
            }
            results.append(QJsonDocument::fromJson(m.captured(1).toUtf8()).object());
            if (runs > 1) std::fprintf(stderr, "scale_bench: %s freights, run %d: %s\n", qPrintable(size), r + 1, qPrintable(m.captured(1)));
        }
        rows.append({size.toInt(), medianOf(results)});
    }

    // The table: one row per measure, one column per size, times in ms.
    std::printf("\n%-26s", "ms (content / settled)");
    for (const auto &[n, _] : rows) std::printf(" | %16d", n);
    std::printf(" | last / first\n");
    const QJsonObject &first = rows.first().second;
    for (const QString &key : first.keys()) {
        if (key == QLatin1String("memory")) continue;
        std::printf("%-26s", qPrintable(key));
        for (const auto &[n, r] : rows) {
            const QJsonObject s = r.value(key).toObject();
            std::printf(" | %7.0f / %6.0f", s.value("content").toDouble(), s.value("settled").toDouble());
        }
        auto ratio = [&](const char *figure) {
            const double base = first.value(key).toObject().value(figure).toDouble();
            const double last = rows.last().second.value(key).toObject().value(figure).toDouble();
            return base > 0 ? last / base : 0;
        };
        std::printf(" | %.2f / %.2f\n", ratio("content"), ratio("settled"));
    }
    // Where the window waited longest for input, and the slowest frame of each list's scroll.
    std::printf("\n%-26s", "input / frame / frame cpu");
    for (const auto &[n, _] : rows) std::printf(" | %19d", n);
    std::printf("\n");
    for (const QString &key : first.keys()) {
        if (key == QLatin1String("memory")) continue;
        std::printf("%-26s", qPrintable(key));
        for (const auto &[n, r] : rows) {
            const QJsonObject s = r.value(key).toObject();
            const double frame = s.value("frame").toDouble();
            if (frame < 0) std::printf(" | %5.0f /     - /     -", s.value("input").toDouble());
            else
                std::printf(" | %5.0f / %5.1f / %5.1f", s.value("input").toDouble(), frame,
                            s.value("frame cpu").toDouble());
        }
        std::printf("\n");
    }
    std::printf("\n%-26s", "input wait, worst (ms)");
    for (const auto &[n, r] : rows) {
        double worst = 0;
        for (const QString &key : r.keys())
            if (key != QLatin1String("memory")) worst = std::max(worst, r.value(key).toObject().value("input").toDouble());
        std::printf(" | %16.0f", worst);
    }
    std::printf("\n%-26s", "scroll frame, worst (ms)");
    for (const auto &[n, r] : rows) {
        double worst = 0;
        for (const QString &key : r.keys())
            if (key != QLatin1String("memory")) worst = std::max(worst, r.value(key).toObject().value("frame").toDouble());
        std::printf(" | %16.1f", worst);
    }
    std::printf("\n%-26s", "resident memory (MB)");
    for (const auto &[n, r] : rows) std::printf(" | %16.0f", r.value("memory").toDouble());
    std::printf("\n");
    return 0;
}
