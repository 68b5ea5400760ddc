// design-gallery: the design system on one page, no sign-in needed.
//   design-gallery                      opens the window
//   design-gallery --screenshot out.png draws the whole page to a PNG and exits
#include "design_system/gallery/gallery_window.h"
#include "design_system/look/theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QTimer>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    design::applyTheme(app);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the page as a PNG and exit."),
                                        QStringLiteral("file"));
    parser.addOption(screenshot);
    parser.process(app);

    design::gallery::GalleryWindow window;
    window.show();
    if (parser.isSet(screenshot)) {
        const QString path = parser.value(screenshot);
        QTimer::singleShot(300, &app, [&] {
            QWidget *page = window.page();
            page->resize(page->width(), page->sizeHint().height());
            const bool ok = page->grab().save(path);
            app.exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
