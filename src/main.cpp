#include <QApplication>
#include <QLabel>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Drovana"));
    label.setWindowTitle(QStringLiteral("Drovana"));
    label.resize(1280, 800);
    label.show();
    return app.exec();
}
