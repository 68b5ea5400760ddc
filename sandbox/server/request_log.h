#pragma once

#include "sandbox/server/route.h"

namespace sandbox {

class Database;

// The requests the stand-ins received, kept in the data folder. Secrets are
// masked before anything is written: credentials in headers, key-like query
// parameters, and password/token fields of JSON and form bodies.
namespace request_log {

// The log keeps the newest maxRows requests and none older than maxDays
// (0: no bound of that kind); kept in the folder's settings.
struct Limits {
    qint64 maxRows = 10000;
    int maxDays = 7;
};
Limits limits(Database &db);
void setLimits(Database &db, const Limits &limits);

// Records one request and drops what is now beyond the limits.
void record(Database &db, qint64 atMicros, const QString &routeName, const Request &request, int status);
void prune(Database &db, qint64 nowMicros, qint64 lastId);
qint64 count(Database &db);
// Oldest first: [{"route","method","path","query","headers":{..},"body","status","time"}].
Json list(Database &db);
void clear(Database &db);

QString redactQuery(const QUrlQuery &query);
QByteArray redactBody(const QByteArray &body);
bool isSecretName(const QString &name);

} // namespace request_log
} // namespace sandbox
