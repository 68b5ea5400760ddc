#include "support/widget_snapshot.h"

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

} // namespace testing_support
