/*
 * Keeps, for one Listen stream, each target's documents and turns the service's JSON responses
 * into sorted snapshots and follow-up requests. handle acts on the response's one member it
 * recognises: target changes adjust each target's pending count, current flag and resume token,
 * while document changes go through put and drop. A filter count that disagrees with the documents
 * held queues a remove and a re-add of that target. A target ignores document and state changes
 * while pendingResponses is above zero. A readTime on a target change calls deliver, which builds
 * snapshots through snapshotOf, sorted with compareValues.
 */
#include "platform/firestore/watch_state.h"

#include "platform/firestore/field_path.h"
#include "platform/firestore/references.h"
#include "platform/firestore/rest_error.h"

#include <algorithm>

namespace platform::firestore::detail {

using json = nlohmann::json;

// Builds from the byte count, so a string holding a zero byte is not cut short at it.
static QString text(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Members as proto3 JSON writes them: absent when they hold the default.
static const json &member(const json &message, const char *key) {
    // One shared null for every absent member, so callers can test is_object or is_string on the
    // result without a copy or a null check.
    static const json none;
    if (!message.is_object()) return none;
    const auto it = message.find(key);
    return it == message.end() ? none : *it;
}

static std::string stringAt(const json &message, const char *key) {
    const json &v = member(message, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

// int32 is written as a number, int64 as text; either is read.
static qint64 intOf(const json &v) {
    // Text that does not parse, e.g. "12a", gives 0 through toLongLong, and so does any other
    // type, a double included.
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toLongLong();
    return 0;
}

static qint64 intAt(const json &message, const char *key) { return intOf(member(message, key)); }

PlatformError errorFromStatus(int code, const QString &message) {
    // The canonical codes shared by gRPC and the service's REST envelope.
    static const char *const names[] = {
        "OK", "CANCELLED", "UNKNOWN", "INVALID_ARGUMENT", "DEADLINE_EXCEEDED", "NOT_FOUND", "ALREADY_EXISTS",
        "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION", "ABORTED", "OUT_OF_RANGE",
        "UNIMPLEMENTED", "INTERNAL", "UNAVAILABLE", "DATA_LOSS", "UNAUTHENTICATED",
    };
    // Codes outside 0 to 16 give an empty name; e.g. code 5 names NOT_FOUND, which becomes a
    // NotFoundError below.
    const QString name = code >= 0 && code < int(std::size(names)) ? QString::fromLatin1(names[code]) : QString();
    const ErrorKind kind = errorKindFor(name, 0);
    // Falls back to the status name, which is itself empty for an unknown code.
    const QString shown = message.isEmpty() ? name : message;
    if (kind == ErrorKind::NotFound) return NotFoundError(shown);
    return PlatformError(kind, shown, 0, name);
}

// ---- ordering of a query's documents

static int typeRank(const Value &v) {
    // Ranks kinds for ordering across types: missing and null sort together first, and integers
    // and doubles share a rank so they compare as numbers.
    switch (v.kind()) {
    case Value::Kind::Missing:
    case Value::Kind::Null: return 0;
    case Value::Kind::Boolean: return 1;
    case Value::Kind::Integer:
    case Value::Kind::Double: return 2;
    case Value::Kind::Timestamp: return 3;
    case Value::Kind::String: return 4;
    case Value::Kind::Bytes: return 5;
    case Value::Kind::Other: return 6;
    case Value::Kind::Array: return 7;
    case Value::Kind::Map: return 8;
    }
    // Reached only for a kind outside the enumerators listed.
    return 9;
}

static int compareValues(const Value &a, const Value &b) {
    const int ra = typeRank(a), rb = typeRank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    auto cmp = [](const auto &x, const auto &y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (ra) {
    case 1: return cmp(a.toBool(), b.toBool());
    case 2:
        // Two integers compare exactly; when either is a double both compare as doubles, so 2 and
        // 2.0 are equal.
        if (a.isInteger() && b.isInteger()) return cmp(a.toInteger(), b.toInteger());
        return cmp(a.toDouble(), b.toDouble());
    case 3: return cmp(a.toMicros(), b.toMicros());
    // Strings compare by their UTF-8 bytes, not by QString's UTF-16 units.
    case 4: return cmp(a.toString().toUtf8(), b.toString().toUtf8());
    case 5: return cmp(a.toBytes(), b.toBytes());
    case 7: {
        const ValueList la = a.toList(), lb = b.toList();
        for (qsizetype i = 0; i < std::min(la.size(), lb.size()); ++i)
            if (const int c = compareValues(la[i], lb[i])) return c;
        // When one list is a prefix of the other, the shorter sorts first, e.g. [1,2] before
        // [1,2,0].
        return cmp(la.size(), lb.size());
    }
    // Null, other-kind and map values of the same rank compare equal, leaving the order to later
    // fields or to the stable sort.
    default: return 0;
    }
}

// Reads the first segment from the top-level fields, then indexes each later segment into the
// value found; an empty split gives a default Value.
static Value fieldOf(const Document &d, const QString &path) {
    const QStringList names = field_path::split(path);
    if (names.isEmpty()) return {};
    Value v = d.fields.value(names.first());
    for (qsizetype i = 1; i < names.size(); ++i) v = v[names[i]];
    return v;
}

// ---- WatchState

json WatchState::addRequest(int targetId, const Target &t) const {
    // Starts from the target as asked, so its query or documents go out unchanged, and adds the
    // token only when one is held, so a re-add resumes rather than starting over.
    json target = t.asked;
    target["targetId"] = targetId;
    if (!t.resumeToken.empty()) target["resumeToken"] = t.resumeToken;
    return json{{"database", m_connection->databaseName().toStdString()}, {"addTarget", std::move(target)}};
}

json WatchState::removeRequest(int targetId) const {
    return json{{"database", m_connection->databaseName().toStdString()}, {"removeTarget", targetId}};
}

json WatchState::add(int targetId, json target, QList<TargetOrder> order) {
    // Reusing an id replaces that target entirely, dropping its documents, token and delivery
    // state; pendingResponses starts at 1 for the add's own answer.
    Target &t = m_targets[targetId];
    t = Target{};
    t.asked = std::move(target);
    t.order = std::move(order);
    t.pendingResponses = 1;
    return addRequest(targetId, t);
}

std::optional<json> WatchState::remove(int targetId) {
    // An unknown id gives no request, so nothing is sent for a target never added or already
    // dropped.
    if (!m_targets.remove(targetId)) return std::nullopt;
    return removeRequest(targetId);
}

// Each target keeps its resume token, so every add asks to resume; pendingResponses is set to 1,
// not incremented, so answers owed on the old stream are no longer counted, and current waits for
// a new CURRENT.
QList<json> WatchState::restart() {
    QList<json> requests;
    for (auto it = m_targets.begin(); it != m_targets.end(); ++it) {
        Target &t = it.value();
        t.pendingResponses = 1;
        t.current = false;
        requests.append(addRequest(it.key(), t));
    }
    return requests;
}

QByteArray WatchState::resumeToken(int targetId) const {
    const auto it = m_targets.constFind(targetId);
    // An unknown id or no token gives an empty array; the stored token is base64 text and is
    // decoded here.
    return it == m_targets.constEnd() ? QByteArray() : QByteArray::fromBase64(QByteArray::fromStdString(it->resumeToken));
}

QList<int> WatchState::idsOf(const json &message, const char *key) const {
    QList<int> out;
    const json &ids = member(message, key);
    if (!ids.is_array()) return out;
    for (const json &id : ids)
        if (const int n = int(intOf(id)); m_targets.contains(n)) out.append(n);
    return out;
}

void WatchState::put(Target &t, const QString &name, const Document &doc) {
    const auto it = t.documents.find(name);
    // An identical copy leaves changed alone, so a repeated change produces no new snapshot.
    if (it != t.documents.end() && sameDocument(*it, doc)) return;
    t.documents.insert(name, doc);
    t.changed = true;
}

void WatchState::drop(Target &t, const QString &name) {
    // Only an actual removal marks the target changed.
    if (t.documents.remove(name)) t.changed = true;
}

std::optional<Document> WatchState::decodeChange(const Connection &connection, json &response) {
    const auto change = response.find("documentChange");
    if (change == response.end() || !change->is_object()) return std::nullopt;
    const auto wire = change->find("document");
    if (wire == change->end()) return std::nullopt;
    try {
        // fields are erased only after decoding succeeded; when decodeDocument throws, the
        // response keeps them and handle decodes it again and throws.
        std::optional<Document> doc = connection.decodeDocument(*wire);
        // The decoded copy is what is kept: the wire form's tree goes here, not on the reading thread.
        wire->erase("fields");
        return doc;
    } catch (const PlatformError &) {
        return std::nullopt;
    }
}

WatchOutcome WatchState::handle(const json &response, const Document *decoded) {
    // Acts on the first of these members that is an object; a response with none of them gives an
    // empty outcome.
    WatchOutcome out;
    if (const json &change = member(response, "targetChange"); change.is_object()) {
        handleTargetChange(change, out);
    } else if (const json &change = member(response, "documentChange"); change.is_object()) {
        const json &wire = member(change, "document");
        // Decoding happens before any target is touched, so a document that fails to decode leaves
        // every target as it was.
        const Document doc = decoded ? *decoded : m_connection->decodeDocument(wire);
        const QString name = text(stringAt(wire, "name"));
        // Changes for a target still waiting on the answer to an add or
        // remove belong to the state that add or remove replaces.
        for (const int id : idsOf(change, "targetIds"))
            if (Target &t = m_targets[id]; t.pendingResponses == 0) put(t, name, doc);
        for (const int id : idsOf(change, "removedTargetIds"))
            if (Target &t = m_targets[id]; t.pendingResponses == 0) drop(t, name);
    } else if (const json &gone = member(response, "documentDelete"); gone.is_object()) {
        dropFrom(gone);
    } else if (const json &gone = member(response, "documentRemove"); gone.is_object()) {
        dropFrom(gone);
    } else if (const json &filter = member(response, "filter"); filter.is_object()) {
        // A missing count reads as 0, so an empty target matches it; e.g. a target holding 3
        // documents given a count of 5 is cleared and listened to again.
        const int id = int(intAt(filter, "targetId"));
        const auto it = m_targets.find(id);
        if (it == m_targets.end() || it->pendingResponses > 0) return out;
        if (it->documents.size() == intAt(filter, "count")) return out;
        // The service holds a different number of documents than we do: what
        // we have cannot be trusted, so listen to the target again from nothing.
        Target &t = it.value();
        t.documents.clear();
        // Without the token the re-add asks for the whole state anew.
        t.resumeToken.clear();
        t.current = false;
        t.changed = true;
        // One answer each for the remove and the re-add below, sent in that order; until both
        // arrive the target ignores changes.
        t.pendingResponses += 2;
        out.requests.append(removeRequest(id));
        out.requests.append(addRequest(id, t));
    }
    return out;
}

void WatchState::dropFrom(const json &gone) {
    // The document is dropped only from targets with no answers outstanding.
    const QString name = text(stringAt(gone, "document"));
    for (const int id : idsOf(gone, "removedTargetIds"))
        if (Target &t = m_targets[id]; t.pendingResponses == 0) drop(t, name);
}

void WatchState::handleTargetChange(const json &change, WatchOutcome &out) {
    QList<int> ids;
    // With no ids, absent or empty, the change applies to every target held.
    if (const json &named = member(change, "targetIds"); !named.is_array() || named.empty()) ids = m_targets.keys();
    else ids = idsOf(change, "targetIds");
    const std::string token = stringAt(change, "resumeToken");
    const std::string type = stringAt(change, "targetChangeType");

    if (type == "ADD" || type == "REMOVE") {
        const json &cause = member(change, "cause");
        // A nonzero cause code means the service dropped these targets: each is forgotten and
        // reported with the same error, and the early return skips delivery even when a readTime
        // is present.
        if (const int code = int(intAt(cause, "code")); code != 0) {
            const PlatformError error = errorFromStatus(code, text(stringAt(cause, "message")));
            for (const int id : ids) {
                m_targets.remove(id);
                out.failures.append({id, error});
            }
            return;
        }
        for (const int id : ids) {
            Target &t = m_targets[id];
            // Each ADD or REMOVE answer settles one outstanding request; after a filter mismatch,
            // two such answers bring the count back to 0.
            if (t.pendingResponses > 0) --t.pendingResponses;
        }
        return;
    }
    if (type == "CURRENT") {
        for (const int id : ids) {
            Target &t = m_targets[id];
            // A target still awaiting answers ignores CURRENT; the token is replaced only when the
            // change carries one.
            if (t.pendingResponses > 0) continue;
            t.current = true;
            if (!token.empty()) t.resumeToken = token;
        }
    } else if (type == "RESET") {
        for (const int id : ids) {
            Target &t = m_targets[id];
            // A target still awaiting answers is not reset; its state belongs to the add or remove
            // it is waiting on.
            if (t.pendingResponses > 0) continue;
            // Its whole state comes again, then CURRENT again.
            if (!t.documents.isEmpty()) t.changed = true;
            t.documents.clear();
            t.current = false;
        }
    } else if (type.empty() || type == "NO_CHANGE") {
        // Only settled, current targets take the token; others keep the one they had.
        if (!token.empty())
            for (const int id : ids)
                if (Target &t = m_targets[id]; t.pendingResponses == 0 && t.current) t.resumeToken = token;
    }
    // A read time marks a consistent snapshot of the targets named (all of
    // them when none is named).
    if (change.contains("readTime")) deliver(ids, out);
}

void WatchState::deliver(QList<int> ids, WatchOutcome &out) {
    // In the order the targets were asked for, whatever order the hash keeps them in.
    std::sort(ids.begin(), ids.end());
    for (const int id : ids) {
        Target &t = m_targets[id];
        // A target not yet current or awaiting answers is skipped; its first delivery goes out
        // even when empty, later ones only after a change.
        if (!t.current || t.pendingResponses > 0) continue;
        if (t.delivered && !t.changed) continue;
        t.delivered = true;
        t.changed = false;
        out.snapshots.append(snapshotOf(id, t));
    }
}

TargetSnapshot WatchState::snapshotOf(int targetId, const Target &t) const {
    TargetSnapshot s;
    s.targetId = targetId;
    // values() comes in name order and the stable sort keeps that order among ties, so the
    // document name breaks the last tie.
    s.documents = t.documents.values();
    if (!t.order.isEmpty()) {
        const QList<TargetOrder> order = t.order;
        std::stable_sort(s.documents.begin(), s.documents.end(), [&order](const Document &a, const Document &b) {
            for (const TargetOrder &o : order) {
                const int c = compareValues(fieldOf(a, o.fieldPath), fieldOf(b, o.fieldPath));
                // Descending flips the result of the comparison, so null and missing values,
                // ranked lowest, come last in descending order.
                if (c != 0) return o.descending ? c > 0 : c < 0;
            }
            return false;
        });
    }
    return s;
}

} // namespace platform::firestore::detail
