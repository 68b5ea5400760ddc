#pragma once

#include <QString>

class QWidget;

namespace testing_support {

// Saves what the widget shows as a PNG under the test output folder
// (DROVANA_SNAPSHOT_DIR, default <temp>/drovana-snapshots) and returns the path.
QString saveSnapshot(QWidget *widget, const QString &name);

// Turns a chart view's animation off, so that its snapshot shows the chart
// as drawn at the end, with no wait; does nothing to another widget.
void drawChartAtOnce(QWidget *chartView);

} // namespace testing_support
