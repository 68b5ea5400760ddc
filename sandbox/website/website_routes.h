#pragma once

#include <QString>

namespace sandbox::website {

// The support number the embedded default gives the workspace's support
// button (a made-up number: the sandbox has no support desk).
QString supportPhone();

} // namespace sandbox::website
