// "Nova conversa" against the in-process sandbox, on two platforms: 50
// drivers with a company of 100 freights, and 5 000 drivers (each with a
// profile picture) with a company of 3 000 freights and 300 chats. In both
// the company's freights name the same 40 drivers without a chat. Timed: from
// opening the dialog to its list of drivers painted (median of the runs), and
// the database requests it made; first as in the program, with the
// workspace following the company's freights live, then with nothing held,
// when the dialog reads the freights itself.
// Run: build/bench/new_chat_bench [--runs N]

#include "app/modules/home/home_controller.h"
#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/chats/widgets/new_chat_dialog.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "home_sandbox_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <algorithm>
#include <cstdio>

using namespace home_testing;

namespace {

constexpr int kOfferedDrivers = 40;

class NewChatBench : public HomeSandboxTest {
public:
    void TestBody() override {}
    void start() { SetUp(); }
    void finish() { TearDown(); }
    using HomeSandboxTest::auth;
    using HomeSandboxTest::refs;
    using HomeSandboxTest::seedDocument;
    using HomeSandboxTest::signInAs;
    using SandboxFixture::sandbox;
};

struct World {
    const char *name;
    int drivers;
    int freights;
    int chats;
};

void seedBatch(NewChatBench &b, sandbox::Json &docs) {
    if (docs.empty()) return;
    b.sandbox().seed(sandbox::Json{{"documents", docs}});
    docs = sandbox::Json::array();
}

void seedWorld(NewChatBench &b, const World &w) {
    const QString picture = QString::fromLatin1(QByteArray(8 * 1024, 'p').toBase64());
    sandbox::Json docs = sandbox::Json::array();
    auto add = [&](const QString &path, const ValueMap &fields) {
        docs.push_back(sandbox::Json{{"path", path.toStdString()}, {"fields", Value::mapToWire(fields)}});
        if (docs.size() >= 250) seedBatch(b, docs);
    };
    for (int i = 0; i < w.drivers; ++i) {
        ValueMap driver = driverNamed(QStringLiteral("Motorista %1").arg(i));
        driver.insert(QStringLiteral("imagem_perfil"), picture);
        add(QStringLiteral("motoristas/m%1").arg(i, 5, 10, QLatin1Char('0')), driver);
    }
    // The company's freights name the first 40 drivers; its chats are with
    // drivers that no freight names, so all 40 are offered.
    for (int f = 0; f < w.freights; ++f) {
        const QString driver = QStringLiteral("m%1").arg(f % kOfferedDrivers, 5, 10, QLatin1Char('0'));
        add(QStringLiteral("fretes/f%1").arg(f, 5, 10, QLatin1Char('0')),
            freightOf(kCompanyId, driver, models_fixtures::at(2024, 5, 1 + f % 28)).toMap());
    }
    for (int c = 0; c < w.chats; ++c) {
        const QString driver = QStringLiteral("m%1").arg(w.drivers - 1 - c, 5, 10, QLatin1Char('0'));
        add(QStringLiteral("chats/chat-%1").arg(c), chatBetween(kCompanyId, driver).toMap());
    }
    seedBatch(b, docs);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The database requests of the last run, by route.
QString requestsOf(NewChatBench &b) {
    QMap<QString, int> count;
    for (const sandbox::Json &r : b.sandbox().recordedRequests()) {
        const QString route = QString::fromStdString(r.value("route", std::string()));
        if (route.startsWith(QLatin1String("firestore."))) ++count[route];
    }
    QStringList parts;
    for (auto it = count.cbegin(); it != count.cend(); ++it) parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    return parts.join(QStringLiteral(", "));
}

struct Figures {
    double held = 0;
    double read = 0;
};

double timeOpenings(NewChatBench &b, const std::shared_ptr<HomeController> &home,
                    const std::shared_ptr<ChatController> &chats, const QString &label, int runs) {
    std::vector<double> samples;
    int offered = 0;
    // The first opening, untimed, pays the process's one-time costs (fonts,
    // styles, connections), which would otherwise fall on the small world.
    for (int i = -1; i < runs; ++i) {
        b.sandbox().clearRecordedRequests();
        QElapsedTimer t;
        t.start();
        NewChatDialog dialog({}, home, chats);
        dialog.resize(NewChatDialog::kWidth, NewChatDialog::kHeight);
        dialog.show();
        waitUntil([&] { return dialog.state() != NewChatDialog::State::Loading; }, std::chrono::seconds(120));
        dialog.repaint();
        if (i >= 0) samples.push_back(double(t.nsecsElapsed()) / 1e6);
        offered = int(dialog.drivers().size());
    }
    std::printf("  %-22s median %.0f ms over %d runs; %d drivers offered; requests: %s\n", qPrintable(label),
                median(samples), runs, offered, qPrintable(requestsOf(b)));
    return median(samples);
}

Figures run(const World &w, int runs) {
    NewChatBench b;
    b.start();
    b.signInAs("ana@empresa.com", "senha-forte-1", "uid-ana");
    b.seedDocument("usuarios/uid-ana", userWithEmail("ana@empresa.com").toMap());
    b.seedDocument("empresas/" + kCompanyId, models_fixtures::sampleCompany().toMap());
    seedWorld(b, w);
    auto home = std::make_shared<HomeController>(std::make_shared<HomeRepository>(*b.refs, *b.auth),
                                                 std::make_unique<ChatRepository>(*b.refs));
    runTask(home->getCurrentUserData());
    runTask(home->getCompanyData(kCompanyId));
    auto chats = std::make_shared<ChatController>(std::make_shared<ChatRepository>(*b.refs));
    // The workspace follows the company's freights, as after sign-in.
    auto freights = std::make_shared<FreightController>(std::make_shared<FreightRepository>(*b.refs));
    runTask(freights->updateFreightList(kCompanyId));
    bool holding = true;
    home->setHeldFreights([&](const QString &companyId) { return holding ? freights->heldFreights(companyId) : nullptr; });
    if (!freights->heldFreights(kCompanyId)) std::printf("  the freights are not followed live\n");

    std::printf("%s open to list painted\n", w.name);
    Figures f;
    f.held = timeOpenings(b, home, chats, QStringLiteral("freights held live:"), runs);
    holding = false;
    f.read = timeOpenings(b, home, chats, QStringLiteral("nothing held:"), runs);
    home->setHeldFreights({});
    freights.reset();
    b.finish();
    return f;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 5;
    if (const int i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size()) runs = args.at(i + 1).toInt();
    const Figures small = run({"50 drivers, 100 freights, 10 chats:", 50, 100, 10}, runs);
    const Figures large = run({"5 000 drivers, 3 000 freights, 300 chats:", 5000, 3000, 300}, runs);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("large / small: %.2f held live, %.2f nothing held\n", ratio(large.held, small.held),
                ratio(large.read, small.read));
    return 0;
}
