#pragma once

#include "sandbox/server/route.h"

namespace sandbox {
class Services;
namespace identity {

// Throws the service's answer unless the request carries this folder's web API key.
void requireApiKey(const Request &request, Services &services);
// The body as a JSON object, or throws the service's 400.
Json requireJsonObject(const Request &request);
// A text member; "" when absent; throws 400 when present with another type.
QString stringField(const Json &body, const char *name);

// E-mail enumeration protection, a setting of the folder: on, sign-in says
// INVALID_LOGIN_CREDENTIALS for an unknown e-mail and a wrong password alike,
// and a reset for an unknown e-mail answers as if it went out.
bool emailPrivacy(Services &services);
void setEmailPrivacy(Services &services, bool on);

} // namespace identity
} // namespace sandbox
