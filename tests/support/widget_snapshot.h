#pragma once

#include <QString>

class QWidget;

namespace testing_support {

// Saves what the widget shows as a PNG under the test output folder
// (DROVANA_SNAPSHOT_DIR, default <temp>/drovana-snapshots) and returns the path.
QString saveSnapshot(QWidget *widget, const QString &name);

} // namespace testing_support
