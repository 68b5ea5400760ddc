/*
 * Stores route faults in the route_faults table of the data folder's database, one row per route
 * because the route is the primary key, and picks the fault that applies to a request. set inserts
 * a fault or overwrites the row for its route, clear removes one fault or all of them, list reads
 * them in route order, and take chooses the matching fault and counts its uses down. Each function
 * first makes sure the table exists, so any of them can be the first call on a new folder.
 */
#include "sandbox/server/faults.h"

#include "sandbox/store/database.h"

namespace sandbox::faults {

static void schema(Database &db) {
    // Named anew when lost answers came: a folder's older fault table is left unread.
    db.ensureSchema(QStringLiteral("route_faults"),
                    "CREATE TABLE IF NOT EXISTS route_faults (route TEXT PRIMARY KEY, status INTEGER NOT NULL,"
                    " delay_ms INTEGER NOT NULL, malformed INTEGER NOT NULL, remaining INTEGER NOT NULL,"
                    " lost INTEGER NOT NULL)");
}

void set(Database &db, const Fault &f) {
    schema(db);
    db.run("INSERT INTO route_faults(route, status, delay_ms, malformed, remaining, lost) VALUES(?, ?, ?, ?, ?, ?)"
           " ON CONFLICT(route) DO UPDATE SET status = excluded.status, delay_ms = excluded.delay_ms,"
           " malformed = excluded.malformed, remaining = excluded.remaining, lost = excluded.lost",
           {f.route, f.status, f.delayMs, f.malformed ? 1 : 0, f.remaining, f.lost ? 1 : 0});
}

void clear(Database &db, const QString &route) {
    schema(db);
    if (route.isEmpty()) db.run("DELETE FROM route_faults");
    else db.run("DELETE FROM route_faults WHERE route = ?", {route});
}

QList<Fault> list(Database &db) {
    schema(db);
    QList<Fault> out;
    Statement s = db.prepare("SELECT route, status, delay_ms, malformed, remaining, lost FROM route_faults ORDER BY route");
    while (s.next())
        out.append(Fault{s.text(0), int(s.integer(1)), int(s.integer(2)), s.integer(3) != 0, int(s.integer(4)),
                         s.integer(5) != 0});
    return out;
}

// A route starting with / matches by path prefix; otherwise a name matches itself or its dotted
// children, so firestore hits firestore.commit but not firestorex.
static bool hits(const QString &faultRoute, const QString &routeName, const QString &path) {
    if (faultRoute.startsWith(QLatin1Char('/'))) return path.startsWith(faultRoute);
    return routeName == faultRoute || routeName.startsWith(faultRoute + QLatin1Char('.'));
}

std::optional<Fault> take(Database &db, const QString &routeName, const QString &path, bool statusOnly) {
    // The most specific fault wins: the longest matching route.
    std::optional<Fault> best;
    for (const Fault &f : list(db)) {
        // Used-up faults and faults for other routes are passed over, as are status-less faults
        // when only a status can act; of firestore and firestore.commit, the longer one wins.
        if (f.remaining == 0 || !hits(f.route, routeName, path) || (statusOnly && f.status == 0)) continue;
        if (!best || f.route.size() > best->route.size()) best = f;
    }
    // A fault with remaining -1 is returned without counting down, so it stays until cleared.
    if (best && best->remaining > 0) {
        // Requests served side by side may reach here together: only the
        // ones that count a use down get the fault.
        db.run("UPDATE route_faults SET remaining = remaining - 1 WHERE route = ? AND remaining > 0", {best->route});
        // No row changed means a parallel request took the last use, so this request gets no
        // fault.
        if (db.changes() == 0) return std::nullopt;
        db.run("DELETE FROM route_faults WHERE route = ? AND remaining = 0", {best->route});
    }
    return best;
}

} // namespace sandbox::faults
