/*
 * Holds the application's display name as a compile-time constant.
 */
#pragma once

namespace core {
inline constexpr const char *applicationName = "Drovana";
}
