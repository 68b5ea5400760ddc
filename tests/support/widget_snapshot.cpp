/*
 * Helpers for visual tests: saving a widget's rendering as a PNG, turning chart animation off, and
 * finding where a scroll bar's style draws each part.
 */
#include "support/widget_snapshot.h"

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QWidget>

namespace testing_support {

QString saveSnapshot(QWidget *widget, const QString &name) {
    QString dir = qEnvironmentVariable("DROVANA_SNAPSHOT_DIR");
    // Runs at once must not write over each other's pictures.
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/drovana-snapshots-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

void drawChartAtOnce(QWidget *chartView) {
    // qobject_cast gives null for any widget that is not a QChartView, so nothing is changed then.
    if (auto *view = qobject_cast<QChartView *>(chartView); view && view->chart())
        view->chart()->setAnimationOptions(QChart::NoAnimation);
}

QRect scrollBarPart(QScrollBar *bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    // initFrom copies the bar's rect, state and direction; the fields after it give the range and
    // position the style needs to place the parts.
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

} // namespace testing_support
