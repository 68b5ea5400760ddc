/*
 * Turns a freight failure into user text, logging it under what unless it is a FreightRefused.
 */
#include "app/modules/home/submodules/freight/repository/freight_error_text.h"

namespace freight_errors {

QString textFor(const std::exception &failure, const char *what) {
    if (!dynamic_cast<const FreightRefused *>(&failure)) app::logFailure(what, failure);
    return app::failureText(failure);
}

} // namespace freight_errors
