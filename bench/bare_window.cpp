// The yardstick of the start-up benchmark: a bare Qt Widgets window, measured
// the same way as the program (time to its first shown frame, memory after).
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWindow>
#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Drovana"));
    window.resize(1366, 768);
    window.show();
    struct Shown : QObject {
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Expose) {
                std::printf("first window shown\n");
                std::fflush(stdout);
                deleteLater();
            }
            return false;
        }
    };
    window.windowHandle()->installEventFilter(new Shown);
    return app.exec();
}
