#pragma once

#include <QString>

class QWidget;

namespace testing_support {

// Why the layer's content does not fit the window it is open on, or "" when
// it does: the content lies inside the window, its layout is not squeezed
// below its minimum, and every button outside a scrolling body is in sight.
QString layerFitProblem(const QWidget *content);

} // namespace testing_support
