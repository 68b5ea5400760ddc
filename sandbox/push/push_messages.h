#pragma once

#include "sandbox/server/route.h"

namespace sandbox {

class Services;

// The messages the push stand-in accepted, for tests and the drivers' side of
// the sandbox.
namespace push {

// Oldest first: [{"id","to","priority","notification":{..},"data":{..},"time"}].
Json sentMessages(Services &services);
void clearMessages(Services &services);

} // namespace push
} // namespace sandbox
