#pragma once

#include "sandbox/server/route.h"

namespace sandbox {

class Database;

// The requests the stand-ins received, kept in the data folder. Secrets are
// masked before anything is written: credentials in headers, key-like query
// parameters, and password/token fields of JSON and form bodies.
namespace request_log {

void record(Database &db, qint64 atMicros, const QString &routeName, const Request &request, int status);
// Oldest first: [{"route","method","path","query","headers":{..},"body","status","time"}].
Json list(Database &db);
void clear(Database &db);

QString redactQuery(const QUrlQuery &query);
QByteArray redactBody(const QByteArray &body);
bool isSecretName(const QString &name);

} // namespace request_log
} // namespace sandbox
