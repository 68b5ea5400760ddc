#include "sandbox/server/route.h"

namespace sandbox {
void registerFirestoreRoutes(RouteTable &table) {
    table.add({QStringLiteral("firestore"),
               {QStringLiteral("v1"), QStringLiteral("projects"), QStringLiteral("*"), QStringLiteral("databases"),
                QStringLiteral("*"), QStringLiteral("**")},
               {},
               [](const Request &, Services &) {
                   return Response::googleError(501, QStringLiteral("UNIMPLEMENTED"), QStringLiteral("Not yet."));
               },
               {}});
}
} // namespace sandbox
