#pragma once

#include "app/utils/guarded_action.h"

#include <QString>
#include <exception>

// A step the freight's state does not allow. Nothing was written; the text
// is for the user as it is.
class FreightRefused : public app::ActionRefused {
public:
    using ActionRefused::ActionRefused;
};

namespace freight_errors {

// The Portuguese text a screen shows for a failed freight operation. A
// refusal keeps its own text; any other failure is told by its kind, and its
// own message (often the service's English) goes to the debug console under
// what, the operation's name.
QString textFor(const std::exception &failure, const char *what);

} // namespace freight_errors
