#include "app/app_module.h"
#include "app/app_page.h"
#include "app/startup.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/theme.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QStringList>
#include <QWindow>
#include <cstdio>

namespace {

// For the start-up benchmark: one line on the output when the window first
// shows on screen.
class FirstShowReport : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose) {
            std::printf("first window shown\n");
            std::fflush(stdout);
            watched->removeEventFilter(this); // once: more exposes may come before the delete
            deleteLater();
        }
        return false;
    }
};

} // namespace

int main(int argc, char **argv) {
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
        if (startup::asksForHelp(arguments)) {
            std::fputs(startup::commandLineHelp().toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Drovana"));
    QApplication::setOrganizationName(QStringLiteral("Drovana"));
    installPortugueseLocale();

    // Declared after the application and before what it stops, so it runs
    // (on every return) while QApplication still exists.
    startup::ShutdownSequence shutdown;
    startup::addClientShutdown(shutdown);

    std::unique_ptr<startup::EmbeddedSandbox> embedded;
    shutdown.add(startup::ShutdownSequence::Stage::sandbox, QStringLiteral("sandbox"), [&embedded] { embedded.reset(); });
    try {
        startup::loadSettings(QApplication::arguments());
        // A folder's first start needs the sandbox before the window: its
        // module loads while the look is prepared.
        startup::preloadEmbeddedSandbox();
        design::applyTheme(app);
        // Decoded and scaled while the sandbox starts and the window is built.
        design::brand::prepareStartPageArt();
        embedded = startup::startEmbeddedSandbox();
        startup::createFirebaseClients();
    } catch (const std::exception &e) {
        qCritical().noquote() << "start-up failed:" << e.what();
        QMessageBox::critical(nullptr, QStringLiteral("Drovana"),
                              QStringLiteral("Não foi possível iniciar o Drovana.\n%1").arg(QString::fromUtf8(e.what())));
        return 1;
    }

    auto page = std::make_unique<AppPage>(std::make_shared<AppModule>());
    shutdown.add(startup::ShutdownSequence::Stage::window, QStringLiteral("window"), [&page] { page.reset(); });
    page->show();
    if (qEnvironmentVariableIsSet("DROVANA_REPORT_SHOWN") && page->windowHandle())
        page->windowHandle()->installEventFilter(new FirstShowReport(page.get()));
    const int code = app.exec();
    shutdown.run();
    return code;
}
