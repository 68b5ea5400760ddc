#include "app/app_module.h"
#include "app/app_page.h"
#include "app/startup.h"
#include "design_system/look/theme.h"
#include "sandbox/sandbox.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>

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
    design::applyTheme(app);

    std::unique_ptr<sandbox::Sandbox> embedded;
    try {
        startup::loadSettings(QApplication::arguments());
        embedded = startup::startEmbeddedSandbox();
        startup::createFirebaseClients();
    } catch (const std::exception &e) {
        qCritical().noquote() << "start-up failed:" << e.what();
        QMessageBox::critical(nullptr, QStringLiteral("Drovana"),
                              QStringLiteral("Não foi possível iniciar o Drovana.\n%1").arg(QString::fromUtf8(e.what())));
        return 1;
    }

    AppPage page(std::make_shared<AppModule>());
    page.show();
    const int code = app.exec();
    return code;
}
