// The one table of every route the sandbox serves.
//
// Adding a stand-in: write sandbox/<service>/<service>_routes.cpp with a
// function `void register<Service>Routes(RouteTable &)` that adds its routes,
// declare it below, and call it from registerAllRoutes. A route is
//
//   table.add({"viacep.lookup", {"ws", "*", "json"}, {"GET"}, handler});
//
// - name: stable, dotted; fault injection ("drovana-sandbox fault viacep ...")
//   and the request log use it. `classify` may give a finer name per request.
// - pattern: literal path segments, "*" = any one segment, a final "**" = the
//   rest. Segments are percent-decoded one by one, so an id holding "/" or a
//   blank stays one segment; rawSegments keeps them as sent.
// - handler: Response(const Request &, Services &). Request has the method,
//   segments, query (repeated keys kept), headers (names lower-cased) and
//   body; request.json() reads the body as JSON whatever its Content-Type.
//   Services gives the data folder's SQLite database (db(), with
//   ensureSchema() for the stand-in's own tables; bind every value, never
//   splice it into SQL), credentials(), projectId(), and the clock.
//   Throw HttpError(response) from anywhere inside a handler to answer at
//   once; any other exception becomes a 500 envelope, never a crash.
// - admin = true: a /__sandbox control endpoint, guarded by the admin key.
//
// The first matching route wins, so put specific patterns before "**" ones.
#include "sandbox/routes.h"

#include "sandbox/server/route.h"

namespace sandbox {

void registerAdminRoutes(RouteTable &table);
void registerIdentityToolkitRoutes(RouteTable &table);
void registerSecureTokenRoutes(RouteTable &table);
void registerFirestoreRoutes(RouteTable &table);
void registerViaCepRoutes(RouteTable &table);
void registerMapsRoutes(RouteTable &table);
void registerPushRoutes(RouteTable &table);
void registerPaymentRoutes(RouteTable &table);
void registerPeerRoutes(RouteTable &table);
void registerWebsiteRoutes(RouteTable &table);

void registerAllRoutes(RouteTable &table) {
    registerAdminRoutes(table);
    registerIdentityToolkitRoutes(table);
    registerSecureTokenRoutes(table);
    registerFirestoreRoutes(table);
    registerViaCepRoutes(table);
    registerMapsRoutes(table);
    registerPushRoutes(table);
    registerPaymentRoutes(table);
    registerPeerRoutes(table);
    registerWebsiteRoutes(table);
}

} // namespace sandbox
