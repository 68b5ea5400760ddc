#pragma once

#include "sandbox/server/route.h"

namespace sandbox {
class Services;

// The control operations shared by the C++ API, the /__sandbox endpoints
// and the drovana-sandbox subcommands.
namespace admin {
void reset(Services &services);
void seed(Services &services, const Json &seed); // throws std::runtime_error
bool setAccountDisabled(Services &services, const QString &email, bool disabled);
Json sentEmails(Services &services);
} // namespace admin
} // namespace sandbox
