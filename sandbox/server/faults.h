#pragma once

#include <QString>
#include <QList>
#include <optional>

namespace sandbox {

class Database;

// A fault set on a route: answer with a status (the handler does not run
// unless the fault is "lost"), with a broken JSON body, and/or after a
// delay. A route is a route name
// ("firestore", "firestore.commit", "identitytoolkit.signInWithPassword")
// or, starting with "/", a prefix of the decoded path.
struct Fault {
    QString route;
    int status = 0;      // 0: let the handler answer
    int delayMs = 0;
    bool malformed = false;
    int remaining = -1;  // requests left to hit; -1: until cleared
    // The handler runs, then its answer is lost: replaced by status (a
    // gateway's page) or held for the delay. A write goes through unseen.
    bool lost = false;
};

namespace faults {
void set(Database &db, const Fault &fault);
void clear(Database &db, const QString &route = {}); // empty: every fault
QList<Fault> list(Database &db);
// The fault for this request, counting it down. statusOnly: only faults
// that answer with a status count (what cannot be delayed or broken, such
// as a Listen target, leaves the others for the requests they are for).
std::optional<Fault> take(Database &db, const QString &routeName, const QString &path, bool statusOnly = false);
} // namespace faults

} // namespace sandbox
