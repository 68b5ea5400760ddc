#include "support/widget_snapshot.h"

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testing_support {

QString saveSnapshot(QWidget *widget, const QString &name) {
    QString dir = qEnvironmentVariable("DROVANA_SNAPSHOT_DIR");
    if (dir.isEmpty()) dir = QDir::tempPath() + QStringLiteral("/drovana-snapshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

void drawChartAtOnce(QWidget *chartView) {
    if (auto *view = qobject_cast<QChartView *>(chartView); view && view->chart())
        view->chart()->setAnimationOptions(QChart::NoAnimation);
}

} // namespace testing_support
