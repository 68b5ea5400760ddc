#include "platform/firestore/watch_state.h"

#include "platform/firestore/field_path.h"
#include "platform/firestore/references.h"
#include "platform/firestore/rest_error.h"

#include <algorithm>

namespace platform::firestore::detail {

static qint64 microsOf(const google::protobuf::Timestamp &t) { return t.seconds() * 1000000 + t.nanos() / 1000; }

static QString text(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

Value valueFromProto(const v1::Value &v) {
    switch (v.value_type_case()) {
    case v1::Value::kNullValue: return Value::null();
    case v1::Value::kBooleanValue: return Value(v.boolean_value());
    case v1::Value::kIntegerValue: return Value(qint64(v.integer_value()));
    case v1::Value::kDoubleValue: return Value(v.double_value());
    case v1::Value::kTimestampValue: return Value::timestampMicros(microsOf(v.timestamp_value()));
    case v1::Value::kStringValue: return Value(text(v.string_value()));
    case v1::Value::kBytesValue: return Value::bytes(QByteArray::fromStdString(v.bytes_value()));
    case v1::Value::kReferenceValue:
        return Value::other(nlohmann::ordered_json{{"referenceValue", v.reference_value()}});
    case v1::Value::kGeoPointValue:
        return Value::other(nlohmann::ordered_json{
            {"geoPointValue",
             {{"latitude", v.geo_point_value().latitude()}, {"longitude", v.geo_point_value().longitude()}}}});
    case v1::Value::kArrayValue: {
        ValueList list;
        list.reserve(v.array_value().values_size());
        for (const v1::Value &e : v.array_value().values()) list.append(valueFromProto(e));
        return Value(list);
    }
    case v1::Value::kMapValue: {
        ValueMap map;
        for (const auto &[key, e] : v.map_value().fields()) map.insert(text(key), valueFromProto(e));
        return Value(map);
    }
    default: return Value::null();
    }
}

Document documentFromProto(const Connection &connection, const v1::Document &wire) {
    Document doc;
    doc.path = connection.relativePath(text(wire.name()));
    doc.id = doc.path.section(QLatin1Char('/'), -1);
    for (const auto &[key, v] : wire.fields()) doc.fields.insert(text(key), valueFromProto(v));
    doc.createTimeMicros = microsOf(wire.create_time());
    doc.updateTimeMicros = microsOf(wire.update_time());
    return doc;
}

PlatformError errorFromStatus(int code, const QString &message) {
    // The canonical codes shared by gRPC and the service's REST envelope.
    static const char *const names[] = {
        "OK", "CANCELLED", "UNKNOWN", "INVALID_ARGUMENT", "DEADLINE_EXCEEDED", "NOT_FOUND", "ALREADY_EXISTS",
        "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION", "ABORTED", "OUT_OF_RANGE",
        "UNIMPLEMENTED", "INTERNAL", "UNAVAILABLE", "DATA_LOSS", "UNAUTHENTICATED",
    };
    const QString name = code >= 0 && code < int(std::size(names)) ? QString::fromLatin1(names[code]) : QString();
    const ErrorKind kind = errorKindFor(name, 0);
    const QString shown = message.isEmpty() ? name : message;
    if (kind == ErrorKind::NotFound) return NotFoundError(shown);
    return PlatformError(kind, shown, 0, name);
}

// ---- ordering of a query's documents

static int typeRank(const Value &v) {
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
    return 9;
}

static int compareValues(const Value &a, const Value &b) {
    const int ra = typeRank(a), rb = typeRank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    auto cmp = [](const auto &x, const auto &y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (ra) {
    case 1: return cmp(a.toBool(), b.toBool());
    case 2:
        if (a.isInteger() && b.isInteger()) return cmp(a.toInteger(), b.toInteger());
        return cmp(a.toDouble(), b.toDouble());
    case 3: return cmp(a.toMicros(), b.toMicros());
    case 4: return cmp(a.toString().toUtf8(), b.toString().toUtf8());
    case 5: return cmp(a.toBytes(), b.toBytes());
    case 7: {
        const ValueList la = a.toList(), lb = b.toList();
        for (qsizetype i = 0; i < std::min(la.size(), lb.size()); ++i)
            if (const int c = compareValues(la[i], lb[i])) return c;
        return cmp(la.size(), lb.size());
    }
    default: return 0;
    }
}

static Value fieldOf(const Document &d, const QString &path) {
    const QStringList names = field_path::split(path);
    if (names.isEmpty()) return {};
    Value v = d.fields.value(names.first());
    for (qsizetype i = 1; i < names.size(); ++i) v = v[names[i]];
    return v;
}

// ---- WatchState

v1::ListenRequest WatchState::addRequest(int targetId, Target &t) const {
    v1::ListenRequest request;
    request.set_database(m_connection->databaseName().toStdString());
    v1::Target *target = request.mutable_add_target();
    *target = t.asked;
    target->set_target_id(targetId);
    if (!t.resumeToken.isEmpty()) target->set_resume_token(t.resumeToken.toStdString());
    return request;
}

v1::ListenRequest WatchState::removeRequest(int targetId) const {
    v1::ListenRequest request;
    request.set_database(m_connection->databaseName().toStdString());
    request.set_remove_target(targetId);
    return request;
}

v1::ListenRequest WatchState::add(int targetId, v1::Target target, QList<TargetOrder> order) {
    Target &t = m_targets[targetId];
    t = Target{};
    t.asked = std::move(target);
    t.order = std::move(order);
    t.pendingResponses = 1;
    return addRequest(targetId, t);
}

std::optional<v1::ListenRequest> WatchState::remove(int targetId) {
    if (!m_targets.remove(targetId)) return std::nullopt;
    return removeRequest(targetId);
}

QList<v1::ListenRequest> WatchState::restart() {
    QList<v1::ListenRequest> requests;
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
    return it == m_targets.constEnd() ? QByteArray() : it->resumeToken;
}

QList<int> WatchState::idsOf(const google::protobuf::RepeatedField<int32_t> &ids) const {
    QList<int> out;
    for (const int id : ids)
        if (m_targets.contains(id)) out.append(id);
    return out;
}

void WatchState::put(Target &t, const QString &name, const Document &doc) {
    const auto it = t.documents.find(name);
    if (it != t.documents.end() && sameDocument(*it, doc)) return;
    t.documents.insert(name, doc);
    t.changed = true;
}

void WatchState::drop(Target &t, const QString &name) {
    if (t.documents.remove(name)) t.changed = true;
}

WatchOutcome WatchState::handle(const v1::ListenResponse &response) {
    WatchOutcome out;
    switch (response.response_type_case()) {
    case v1::ListenResponse::kTargetChange: handleTargetChange(response.target_change(), out); break;
    case v1::ListenResponse::kDocumentChange: {
        const v1::DocumentChange &change = response.document_change();
        const Document doc = documentFromProto(*m_connection, change.document());
        const QString name = text(change.document().name());
        // Changes for a target still waiting on the answer to an add or
        // remove belong to the state that add or remove replaces.
        for (const int id : idsOf(change.target_ids()))
            if (Target &t = m_targets[id]; t.pendingResponses == 0) put(t, name, doc);
        for (const int id : idsOf(change.removed_target_ids()))
            if (Target &t = m_targets[id]; t.pendingResponses == 0) drop(t, name);
        break;
    }
    case v1::ListenResponse::kDocumentDelete: {
        const QString name = text(response.document_delete().document());
        for (const int id : idsOf(response.document_delete().removed_target_ids()))
            if (Target &t = m_targets[id]; t.pendingResponses == 0) drop(t, name);
        break;
    }
    case v1::ListenResponse::kDocumentRemove: {
        const QString name = text(response.document_remove().document());
        for (const int id : idsOf(response.document_remove().removed_target_ids()))
            if (Target &t = m_targets[id]; t.pendingResponses == 0) drop(t, name);
        break;
    }
    case v1::ListenResponse::kFilter: {
        const int id = response.filter().target_id();
        const auto it = m_targets.find(id);
        if (it == m_targets.end() || it->pendingResponses > 0) break;
        if (it->documents.size() == response.filter().count()) break;
        // The service holds a different number of documents than we do: what
        // we have cannot be trusted, so listen to the target again from nothing.
        Target &t = it.value();
        t.documents.clear();
        t.resumeToken.clear();
        t.current = false;
        t.changed = true;
        t.pendingResponses += 2;
        out.requests.append(removeRequest(id));
        out.requests.append(addRequest(id, t));
        break;
    }
    default: break;
    }
    return out;
}

void WatchState::handleTargetChange(const v1::TargetChange &change, WatchOutcome &out) {
    QList<int> ids;
    if (change.target_ids_size() == 0) ids = m_targets.keys();
    else ids = idsOf(change.target_ids());
    const QByteArray token = QByteArray::fromStdString(change.resume_token());

    switch (change.target_change_type()) {
    case v1::TargetChange::ADD:
    case v1::TargetChange::REMOVE:
        if (change.has_cause() && change.cause().code() != 0) {
            const PlatformError error = errorFromStatus(change.cause().code(), text(change.cause().message()));
            for (const int id : ids) {
                m_targets.remove(id);
                out.failures.append({id, error});
            }
            return;
        }
        for (const int id : ids) {
            Target &t = m_targets[id];
            if (t.pendingResponses > 0) --t.pendingResponses;
        }
        return;
    case v1::TargetChange::CURRENT:
        for (const int id : ids) {
            Target &t = m_targets[id];
            if (t.pendingResponses > 0) continue;
            t.current = true;
            if (!token.isEmpty()) t.resumeToken = token;
        }
        break;
    case v1::TargetChange::RESET:
        for (const int id : ids) {
            Target &t = m_targets[id];
            if (t.pendingResponses > 0) continue;
            // Its whole state comes again, then CURRENT again.
            if (!t.documents.isEmpty()) t.changed = true;
            t.documents.clear();
            t.current = false;
        }
        break;
    case v1::TargetChange::NO_CHANGE:
        if (!token.isEmpty())
            for (const int id : ids)
                if (Target &t = m_targets[id]; t.pendingResponses == 0 && t.current) t.resumeToken = token;
        break;
    default: break;
    }
    // A read time marks a consistent snapshot of the targets named (all of
    // them when none is named).
    if (change.has_read_time()) deliver(ids, out);
}

void WatchState::deliver(QList<int> ids, WatchOutcome &out) {
    // In the order the targets were asked for, whatever order the hash keeps them in.
    std::sort(ids.begin(), ids.end());
    for (const int id : ids) {
        Target &t = m_targets[id];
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
    s.documents = t.documents.values();
    if (!t.order.isEmpty()) {
        const QList<TargetOrder> order = t.order;
        std::stable_sort(s.documents.begin(), s.documents.end(), [&order](const Document &a, const Document &b) {
            for (const TargetOrder &o : order) {
                const int c = compareValues(fieldOf(a, o.fieldPath), fieldOf(b, o.fieldPath));
                if (c != 0) return o.descending ? c > 0 : c < 0;
            }
            return false;
        });
    }
    return s;
}

} // namespace platform::firestore::detail
