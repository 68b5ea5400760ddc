#pragma once

#include <QRect>
#include <QString>
#include <QStyle>

class QScrollBar;
class QWidget;

namespace testing_support {

// Saves what the widget shows as a PNG under the test output folder
// (DROVANA_SNAPSHOT_DIR, which the tree sets to its own test-snapshots/;
// otherwise a folder of this process under <temp>) and returns the path.
QString saveSnapshot(QWidget *widget, const QString &name);

// Turns a chart view's animation off, so that its snapshot shows the chart
// as drawn at the end, with no wait; does nothing to another widget.
void drawChartAtOnce(QWidget *chartView);

// Where the bar's style draws one of its parts (groove, handle, arrow
// buttons), in the bar's own coordinates, for the bar as it stands.
QRect scrollBarPart(QScrollBar *bar, QStyle::SubControl part);

} // namespace testing_support
