/*
 * Turns a Listen stream's requests into serialised responses and keeps the stream's targets in
 * step with the store. handle parses an added target, checks the rules, takes an injected fault,
 * logs it, reads its current results and answers with the opening sequence: ADD, the documents, an
 * existence filter when resumed, CURRENT with a resume token, then NO_CHANGE. changed is then
 * called on each pass over the writes. A target that is not windowed is updated by matching each
 * write against it (applyChanges). A windowed target, or every target after a reset, is read again
 * and compared (sendDifferences). Both paths compare against Target::known, the update times the
 * client holds, and both share a Pass with other sessions, so matches and serialised changes are
 * worked out once.
 */
#include "sandbox/firestore/listen_session.h"

#include "sandbox/firestore/grpc_documents.h"
#include "sandbox/firestore/query.h"
#include "sandbox/firestore/rules.h"
#include "sandbox/firestore/values.h"
#include "sandbox/firestore/wire_document.h"
#include "sandbox/server/faults.h"
#include "sandbox/server/request_log.h"
#include "sandbox/server/services.h"

#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/time_util.h>

namespace sandbox::firestore {

namespace {

using TargetChange = v1::TargetChange;

google::protobuf::Timestamp timestamp(qint64 micros) {
    // Read times are kept as microseconds throughout; this is the only place they become wire
    // Timestamps.
    return google::protobuf::util::TimeUtil::MicrosecondsToTimestamp(micros);
}

// A path below the documents root from a full name, the root itself being "".
QString relativeParent(Services &s, const std::string &name) {
    const QString full = QString::fromStdString(name);
    // The root is compared as a whole name; any other name goes through pathFromName, and
    // parseTarget checks the result as a document path when it is not empty.
    if (full == documentsRoot(s)) return {};
    return pathFromName(s, full);
}

// The gRPC code standing for an injected HTTP status.
int grpcCodeFor(int status) {
    // Numbers are grpc::StatusCode values. Any status not listed, such as 500, becomes INTERNAL
    // (13). handle uses this only for injected faults; refusals from an HttpError take their code
    // from grpc_rest::statusOf.
    switch (status) {
    case 400: return 3;  // INVALID_ARGUMENT
    case 401: return 16; // UNAUTHENTICATED
    case 403: return 7;  // PERMISSION_DENIED
    case 404: return 5;  // NOT_FOUND
    case 409: return 10; // ABORTED
    case 429: return 8;  // RESOURCE_EXHAUSTED
    case 503: return 14; // UNAVAILABLE
    case 504: return 4;  // DEADLINE_EXCEEDED
    default: return 13;  // INTERNAL
    }
}

// A message in the proto3 JSON form the REST interface takes.
Json messageJson(const google::protobuf::Message &m) {
    std::string json;
    const auto printed = google::protobuf::util::MessageToJsonString(m, &json);
    if (!printed.ok()) invalid(QStringLiteral("Invalid structured query: ") + QString::fromStdString(std::string(printed.message())));
    // Refused like a REST body nesting too deep: the query's walks recurse.
    std::optional<Json> parsed = parseJson(QByteArray::fromStdString(json));
    // invalid does not return (filterJson ends on it), so neither a failed print nor a failed
    // parse reaches the dereference below.
    if (!parsed) invalid(QStringLiteral("Invalid structured query: nested deeper than %1 levels.").arg(kMaxJsonDepth));
    return std::move(*parsed);
}

// Builds the REST form of a filter by hand, recursing through composite filters, so only the leaf
// values pass through protobuf's printer. For example, an AND of two field filters becomes
// {"compositeFilter":{"op":"AND","filters":[{"fieldFilter":…},{"fieldFilter":…}]}}, and each op is
// the enum's own name.
Json filterJson(const v1::StructuredQuery::Filter &f) {
    using Filter = v1::StructuredQuery;
    if (f.has_composite_filter()) {
        Json filters = Json::array();
        for (const auto &sub : f.composite_filter().filters()) filters.push_back(filterJson(sub));
        return {{"compositeFilter",
                 {{"op", Filter::CompositeFilter::Operator_Name(f.composite_filter().op())}, {"filters", filters}}}};
    }
    if (f.has_field_filter())
        return {{"fieldFilter",
                 {{"field", {{"fieldPath", f.field_filter().field().field_path()}}},
                  {"op", Filter::FieldFilter::Operator_Name(f.field_filter().op())},
                  {"value", messageJson(f.field_filter().value())}}}};
    if (f.has_unary_filter())
        return {{"unaryFilter",
                 {{"field", {{"fieldPath", f.unary_filter().field().field_path()}}},
                  {"op", Filter::UnaryFilter::Operator_Name(f.unary_filter().op())}}}};
    // Reached by a filter that has none of the three kinds set.
    invalid(QStringLiteral("A filter holds exactly one of its kinds."));
}

} // namespace

ListenSession::Wire ListenSession::wire(const v1::ListenResponse &response) {
    // Serialised once; the shared bytes can then be handed to every stream that gets this
    // response.
    return std::make_shared<const std::string>(response.SerializeAsString());
}

// For example, micros 1234 gives "t1234".
std::string ListenSession::resumeToken(qint64 micros) { return "t" + std::to_string(micros); }

bool ListenSession::parseResumeToken(const std::string &token, qint64 *micros) {
    // "t" alone is refused here. A non-numeric tail such as "tx" fails toLongLong, which still
    // writes 0 to *micros.
    if (token.size() < 2 || token[0] != 't') return false;
    bool ok = false;
    *micros = QByteArray::fromStdString(token.substr(1)).toLongLong(&ok);
    return ok;
}

// Throws through invalid or the rules checks for a target that cannot be served; handle turns such
// a throw into a refusal of this target alone.
ListenSession::Target ListenSession::parseTarget(const v1::Target &target) {
    Target t;
    t.id = target.target_id();
    t.once = target.once();
    if (target.has_documents()) {
        if (target.documents().documents_size() == 0) invalid(QStringLiteral("A documents target needs documents."));
        for (const std::string &name : target.documents().documents()) {
            // Each name becomes a relative path and is checked against the rules in turn, so one
            // unreadable document refuses the whole target.
            t.documents.append(pathFromName(m_s, QString::fromStdString(name)));
            rules::checkDocument(m_s, m_uid, t.documents.last());
        }
        return t;
    }
    if (!target.has_query() || !target.query().has_structured_query())
        invalid(QStringLiteral("A target needs documents or a structured query."));
    t.isQuery = true;
    t.parent = relativeParent(m_s, target.query().parent());
    if (!t.parent.isEmpty()) checkDocumentPath(t.parent.split(QLatin1Char('/')), QString::fromStdString(target.query().parent()));
    // The filter goes on its own: nested as deep as the service allows, it
    // is past what protobuf's JSON printer takes.
    v1::StructuredQuery rest = target.query().structured_query();
    rest.clear_where();
    t.query = messageJson(rest);
    // The hand-built filter replaces what clear_where removed, under the key that the REST query
    // takes.
    if (target.query().structured_query().has_where()) t.query["where"] = filterJson(target.query().structured_query().where());
    const Json from = t.query.value("from", Json::array());
    // A query of no collection holds nothing, as on the platform's emulator.
    if (from.is_array() && from.empty()) return t;
    // Only a single collection sets collectionId and allDescendants, which watches relies on, and
    // goes through the collection rules check.
    if (from.is_array() && from.size() == 1) {
        t.collectionId = QString::fromStdString(from[0].value("collectionId", std::string()));
        t.allDescendants = from[0].value("allDescendants", false);
        rules::checkCollection(m_s, m_uid, t.parent, t.collectionId, t.allDescendants);
    }
    t.matcher = std::make_shared<QueryMatcher>(m_s, t.query);
    // Two targets, in any session, with the same parent and identical query JSON share a key, so
    // Pass::matches decides a written document for all of them at once.
    t.queryKey = t.parent + QLatin1Char('\n') + QString::fromStdString(t.query.dump());
    return t;
}

// For a path such as "users/a/posts/p1", the segment before the id ("posts") must equal
// collectionId. The rest before it ("users/a") must equal the parent, or merely lie below it for
// allDescendants; for "posts/p1", collectionSlash is -1 and the prefix is "", which matches the
// root.
bool ListenSession::watches(const Target &t, const QString &path) const {
    if (!t.isQuery) return t.documents.contains(path);
    if (!t.matcher) return false;
    // Asked of every target for every write: looked at in place, nothing split.
    const qsizetype idSlash = path.lastIndexOf(QLatin1Char('/'));
    // A path with no slash, or one starting with a slash, names no document inside a collection.
    if (idSlash <= 0) return false;
    const qsizetype collectionSlash = path.lastIndexOf(QLatin1Char('/'), idSlash - 1);
    const QStringView view(path);
    if (view.sliced(collectionSlash + 1, idSlash - collectionSlash - 1) != t.collectionId) return false;
    if (t.allDescendants)
        return t.parent.isEmpty() || (path.startsWith(t.parent) && path.size() > t.parent.size() &&
                                      path.at(t.parent.size()) == QLatin1Char('/'));
    return view.first(qMax(collectionSlash, qsizetype(0))) == t.parent;
}

std::vector<StoredDocument> ListenSession::current(Target &t) {
    if (t.isQuery) {
        if (!t.matcher) return {};
        // The projection is rebuilt by runStructuredQuery on each read, so it is cleared first.
        t.projection.clear();
        return runStructuredQuery(m_s, t.parent, t.query, &t.projection, /*asText=*/true);
    }
    std::vector<StoredDocument> docs;
    // Missing documents are left out, so sendDifferences reports a document the client held as
    // deleted once it is gone.
    for (const QString &path : t.documents)
        if (auto d = getDocument(m_s, path, AsText{})) docs.push_back(std::move(*d));
    return docs;
}

v1::ListenResponse ListenSession::documentChange(const Target &t, const StoredDocument &d) const {
    v1::ListenResponse r;
    // The target's projection trims the fields sent.
    documentToProto(m_s, d, t.projection, r.mutable_document_change()->mutable_document());
    r.mutable_document_change()->add_target_ids(t.id);
    return r;
}

v1::ListenResponse ListenSession::gone(const Target &t, const QString &path, bool stillExists, qint64 readMicros) const {
    v1::ListenResponse r;
    const std::string name = fullName(m_s, path).toStdString();
    // A document that still exists has only left the query.
    if (stillExists) {
        r.mutable_document_remove()->set_document(name);
        r.mutable_document_remove()->add_removed_target_ids(t.id);
        *r.mutable_document_remove()->mutable_read_time() = timestamp(readMicros);
    } else {
        r.mutable_document_delete()->set_document(name);
        r.mutable_document_delete()->add_removed_target_ids(t.id);
        *r.mutable_document_delete()->mutable_read_time() = timestamp(readMicros);
    }
    return r;
}

// For example, known {a:5, b:7} and docs {a:5, c:9} send a change for c and a removal for b,
// leaving known {a:5, c:9}.
bool ListenSession::sendDifferences(Target &t, std::vector<StoredDocument> &docs, qint64 readMicros,
                                    std::vector<Wire> &out) {
    std::map<QString, qint64> now;
    bool sent = false;
    for (StoredDocument &d : docs) {
        now[d.path] = d.updateMicros;
        const auto held = t.known.find(d.path);
        if (held == t.known.end() || held->second != d.updateMicros) {
            out.push_back(wire(documentChange(t, d)));
            sent = true;
        }
        d.fields = Json();
        d.text = QByteArray();
    }
    for (const auto &[path, micros] : t.known) {
        if (now.count(path)) continue;
        // For a query, a document that still has a create time only left the results; otherwise it
        // was deleted.
        out.push_back(wire(gone(t, path, t.isQuery && documentCreateMicros(m_s, path).has_value(), readMicros)));
        sent = true;
    }
    // known is replaced whole, so it holds exactly what was just read.
    t.known = std::move(now);
    return sent;
}

bool ListenSession::applyChanges(Target &t, const Changes &changes, Pass &pass, std::vector<Wire> &out) {
    bool sent = false;
    for (const auto &[path, now] : changes) {
        if (!watches(t, path)) continue;
        // A null document is a delete. For a documents target, any write to a watched path counts
        // as in.
        bool in = now != nullptr;
        if (in && t.isQuery) {
            // The first target with this queryKey in the pass runs the matcher; later ones reuse
            // its answer.
            const auto [match, fresh] = pass.matches.try_emplace({t.queryKey, path}, false);
            if (fresh) match->second = t.matcher->matches(*now);
            in = match->second;
        }
        const auto held = t.known.find(path);
        if (in) {
            // Held already, or newer: a target read since may have seen past this write.
            if (held != t.known.end() && held->second >= now->updateMicros) continue;
            // Without a projection the message depends only on path and target id, so sessions
            // share one serialisation. With a projection, each target builds its own.
            if (t.projection.isEmpty()) {
                Wire &change = pass.documentChanges[{path, t.id}];
                if (!change) change = wire(documentChange(t, *now));
                out.push_back(change);
            } else {
                out.push_back(wire(documentChange(t, *now)));
            }
            t.known[path] = now->updateMicros;
            sent = true;
        } else if (held != t.known.end()) {
            // Sent only when the client held the document; a write that neither matches nor was
            // held sends nothing.
            out.push_back(wire(gone(t, path, now != nullptr, pass.readMicros)));
            t.known.erase(held);
            sent = true;
        }
    }
    return sent;
}

v1::ListenResponse ListenSession::targetChange(TargetChange::TargetChangeType type, const std::vector<int> &ids,
                                               qint64 readMicros, bool withToken) const {
    v1::ListenResponse r;
    TargetChange *c = r.mutable_target_change();
    c->set_target_change_type(type);
    for (int id : ids) c->add_target_ids(id);
    // A readMicros of 0 leaves the read time unset, as in every ADD and REMOVE here.
    if (readMicros > 0) *c->mutable_read_time() = timestamp(readMicros);
    if (withToken) c->set_resume_token(resumeToken(readMicros));
    return r;
}

std::vector<ListenSession::Wire> ListenSession::handle(const v1::ListenRequest &request) {
    std::vector<Wire> out;
    const std::string database = QStringLiteral("projects/%1/databases/(default)").arg(m_s.projectId()).toStdString();
    // fail and invalid throw, ending the whole stream, unlike the per-target refusals below.
    if (request.database() != database)
        fail(403, "PERMISSION_DENIED",
             QStringLiteral("Permission denied on resource \"%1\".").arg(QString::fromStdString(request.database())));
    if (request.has_remove_target()) {
        // Erasing an unknown id does nothing, yet REMOVE is still answered.
        m_targets.erase(request.remove_target());
        out.push_back(wire(targetChange(TargetChange::REMOVE, {request.remove_target()}, 0, false)));
        return out;
    }
    if (!request.has_add_target()) invalid(QStringLiteral("A listen request needs add_target or remove_target."));
    const v1::Target &asked = request.add_target();
    int id = asked.target_id();
    // Id 0 asks for one to be chosen: the lowest free id from 1, so with 1 and 2 held the target
    // gets 3.
    if (id == 0) {
        id = 1;
        while (m_targets.count(id)) ++id;
    }
    if (m_targets.count(id)) invalid(QStringLiteral("Target ID %1 is already in use.").arg(id));

    // As the service refuses a target: added, then removed with the cause;
    // the stream and its other targets go on.
    const auto refuse = [&](int code, const QString &message) {
        out.push_back(wire(targetChange(TargetChange::ADD, {id}, 0, false)));
        v1::ListenResponse r = targetChange(TargetChange::REMOVE, {id}, 0, false);
        r.mutable_target_change()->mutable_cause()->set_code(code);
        r.mutable_target_change()->mutable_cause()->set_message(message.toStdString());
        out.push_back(wire(r));
        return out;
    };
    Target t;
    try {
        t = parseTarget(asked);
        t.id = id;
    } catch (const HttpError &e) {
        const grpc::Status status = grpc_rest::statusOf(e.response);
        return refuse(int(status.error_code()), QString::fromStdString(status.error_message()));
    }

    // Each added target is logged and may be failed like a REST request, on
    // the route "firestore.listen" or a prefix of the path it watches.
    Request logged;
    logged.method = "LISTEN";
    QString watched = t.documents.value(0);
    if (t.isQuery) watched = t.parent.isEmpty() ? t.collectionId : t.parent + QLatin1Char('/') + t.collectionId;
    logged.path = QStringLiteral("/v1/") + fullName(m_s, watched);
    std::optional<Fault> fault;
    // A fault lookup or log record that throws is ignored: the target then proceeds without a
    // fault, and without a log entry.
    try {
        fault = faults::take(m_s.db(), QStringLiteral("firestore.listen"), logged.path, true);
    } catch (const std::exception &) {
    }
    try {
        request_log::record(m_s.db(), m_s.nowMicros(), QStringLiteral("firestore.listen"), logged,
                            fault ? fault->status : 200);
    } catch (const std::exception &) {
    }
    if (fault) return refuse(grpcCodeFor(fault->status), QStringLiteral("Fault injected by the sandbox."));

    // A resumed target starts from what the client held at the token's time;
    // the existence filter then lets it find what left since.
    qint64 since = -1;
    if (!asked.resume_token().empty() && !parseResumeToken(asked.resume_token(), &since))
        return refuse(int(grpc::INVALID_ARGUMENT), QStringLiteral("Invalid resume token."));
    // An explicit read time overrides the token's time when both are given.
    if (asked.has_read_time()) since = google::protobuf::util::TimeUtil::TimestampToMicroseconds(asked.read_time());

    // Taken before the read, so the read time never lies after the snapshot it labels.
    const qint64 readMicros = m_s.nowMicros();
    std::vector<StoredDocument> docs;
    try {
        docs = current(t);
        // Number documents gain no keys once written, so the first answer is the one to check.
        for (const StoredDocument &d : docs) rules::checkRead(m_s, m_uid, d, t.projection);
    } catch (const HttpError &e) {
        const grpc::Status status = grpc_rest::statusOf(e.response);
        return refuse(int(status.error_code()), QString::fromStdString(status.error_message()));
    }
    out.push_back(wire(targetChange(TargetChange::ADD, {t.id}, 0, false)));
    // For a resume, documents unchanged since the token go into known and are not sent again. With
    // since 100 and docs a@90 and b@150, only b is sent and the filter count is 2.
    if (since >= 0)
        for (const StoredDocument &d : docs)
            if (d.updateMicros <= since) t.known[d.path] = d.updateMicros;
    sendDifferences(t, docs, readMicros, out);
    if (since >= 0) {
        v1::ListenResponse filter;
        filter.mutable_filter()->set_target_id(t.id);
        filter.mutable_filter()->set_count(int(docs.size()));
        out.push_back(wire(filter));
    }
    // CURRENT carries the token a later resume can start from; the NO_CHANGE that follows, with no
    // target ids, marks the whole snapshot as consistent.
    out.push_back(wire(targetChange(TargetChange::CURRENT, {t.id}, readMicros, true)));
    out.push_back(wire(targetChange(TargetChange::NO_CHANGE, {}, readMicros, false)));
    // A once target ends right after its snapshot and is never kept for changed.
    if (t.once)
        out.push_back(wire(targetChange(TargetChange::REMOVE, {t.id}, 0, false)));
    else
        m_targets.emplace(t.id, std::move(t));
    return out;
}

std::vector<ListenSession::Wire> ListenSession::changed(const Changes &changes, bool all, Pass &pass) {
    std::vector<Wire> out;
    bool any = false;
    for (auto &[id, t] : m_targets) {
        const bool windowed = t.isQuery && t.matcher && t.matcher->windowed();
        // A windowed query cannot be updated write by write, since a write may shift which
        // documents fall inside its limit or cursors.
        if (all || windowed) {
            // Read again only when what it shows may have changed.
            bool touched = all;
            for (auto it = changes.begin(); !touched && it != changes.end(); ++it) touched = watches(t, it->first);
            if (touched) {
                std::vector<StoredDocument> docs = current(t);
                if (sendDifferences(t, docs, pass.readMicros, out)) any = true;
            }
        } else if (applyChanges(t, changes, pass, out)) {
            any = true;
        }
    }
    // One consistent point for every target, and where to resume from.
    if (any) {
        // Built once per pass and shared, but only a session that sent something gets it.
        if (!pass.consistent) pass.consistent = wire(targetChange(TargetChange::NO_CHANGE, {}, pass.readMicros, true));
        out.push_back(pass.consistent);
    }
    return out;
}

} // namespace sandbox::firestore
