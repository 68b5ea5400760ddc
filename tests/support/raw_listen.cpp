/*
 * A hand-driven Firestore Listen client over gRPC for tests. RawListen opens one bidirectional
 * stream in its constructor. A background thread copies every response into a list under a mutex,
 * then stores the final status when the stream ends. The test thread sends add and remove target
 * requests and waits on the response count or the end. describe and describeAll turn responses
 * into short lines. SnapshotView replays responses into per-target document sets and records a
 * snapshot line when a target-less read-time change arrives.
 */
#include "raw_listen.h"

#include "support/task_runner.h"

#include <google/protobuf/util/json_util.h>
#include <grpcpp/grpcpp.h>

namespace testing_support {

// The database name is set in the initializer list because the body uses it for the request
// metadata.
RawListen::RawListen(const std::string &hostPort, const std::string &projectId, const std::string &bearer)
    : m_database("projects/" + projectId + "/databases/(default)") {
    m_stub = v1::Firestore::NewStub(grpc::CreateChannel(hostPort, grpc::InsecureChannelCredentials()));
    // An empty bearer sends no authorization header, which lets a test listen unauthenticated.
    if (!bearer.empty()) m_context.AddMetadata("authorization", "Bearer " + bearer);
    m_context.AddMetadata("google-cloud-resource-prefix", m_database);
    // Metadata must be added before the call starts. The stream exists before the reader thread
    // starts using it.
    m_stream = m_stub->Listen(&m_context);
    // Read blocks until a response arrives or the stream closes; each response is copied in under
    // the lock.
    m_reader = std::thread([this] {
        v1::ListenResponse r;
        while (m_stream->Read(&r)) {
            std::lock_guard lock(m_mutex);
            m_responses.push_back(r);
        }
        // Finish after the last read gives the final status. It is stored after all responses, so
        // anyone who sees the status also sees every response.
        const grpc::Status status = m_stream->Finish();
        std::lock_guard lock(m_mutex);
        m_status = status;
    });
}

RawListen::~RawListen() {
    // Cancelling makes the blocked Read return false so the thread can be joined. Without it the
    // destructor would hang on a stream the server keeps open.
    m_context.TryCancel();
    m_reader.join();
}

std::string RawListen::documentName(const QString &path) const {
    // "c/a" gives "projects/P/databases/(default)/documents/c/a"; an empty path gives the
    // documents root itself.
    return m_database + "/documents" + (path.isEmpty() ? std::string() : "/" + path.toStdString());
}

void RawListen::send(const v1::ListenRequest &request) {
    v1::ListenRequest r = request;
    // The database is filled in only when the caller left it empty.
    r.set_database(r.database().empty() ? m_database : r.database());
    m_stream->Write(r);
}

void RawListen::addDocuments(int targetId, const QStringList &paths, const std::string &resumeToken) {
    v1::ListenRequest r;
    v1::Target *t = r.mutable_add_target();
    t->set_target_id(targetId);
    // Paths are relative to the documents root; a non-empty resume token asks the server to resume
    // from that point.
    for (const QString &p : paths) t->mutable_documents()->add_documents(documentName(p));
    if (!resumeToken.empty()) t->set_resume_token(resumeToken);
    send(r);
}

void RawListen::addQuery(int targetId, const QString &parent, const std::string &collectionId, const std::string &whereJson,
                         const std::string &resumeToken) {
    v1::ListenRequest r;
    v1::Target *t = r.mutable_add_target();
    t->set_target_id(targetId);
    // An empty parent puts the collection query at the documents root.
    t->mutable_query()->set_parent(documentName(parent));
    v1::StructuredQuery *q = t->mutable_query()->mutable_structured_query();
    q->add_from()->set_collection_id(collectionId);
    if (!whereJson.empty()) {
        // whereJson is the filter in protobuf JSON form; text that does not parse throws before
        // anything is sent.
        const auto status = google::protobuf::util::JsonStringToMessage(whereJson, q->mutable_where());
        if (!status.ok()) throw std::runtime_error("bad filter JSON: " + std::string(status.message()));
    }
    if (!resumeToken.empty()) t->set_resume_token(resumeToken);
    send(r);
}

void RawListen::removeTarget(int targetId) {
    v1::ListenRequest r;
    r.set_remove_target(targetId);
    send(r);
}

std::vector<v1::ListenResponse> RawListen::responses() const {
    std::lock_guard lock(m_mutex);
    return m_responses;
}

// The wait also stops when the stream ends, so a closed stream does not use up the whole wait. The
// size check that follows then reports false.
bool RawListen::waitForCount(size_t count) {
    return waitUntil([&] {
        std::lock_guard lock(m_mutex);
        return m_responses.size() >= count || m_status;
    }) && responses().size() >= count;
}

// Returns the final status, or an empty optional if the wait gave up before the stream ended.
std::optional<grpc::Status> RawListen::waitForEnd() {
    waitUntil([&] {
        std::lock_guard lock(m_mutex);
        return m_status.has_value();
    });
    std::lock_guard lock(m_mutex);
    return m_status;
}

grpc::Status sendUndecodableListenRequest(const std::string &hostPort, const std::string &projectId,
                                          const std::string &bearer) {
    auto channel = grpc::CreateChannel(hostPort, grpc::InsecureChannelCredentials());
    grpc::ClientContext context;
    if (!bearer.empty()) context.AddMetadata("authorization", "Bearer " + bearer);
    context.AddMetadata("google-cloud-resource-prefix", "projects/" + projectId + "/databases/(default)");
    // The method is described by hand so raw bytes can be written as a ByteBuffer, without
    // serializing a ListenRequest.
    const grpc::internal::RpcMethod method("/google.firestore.v1.Firestore/Listen",
                                           grpc::internal::RpcMethod::BIDI_STREAMING);
    std::unique_ptr<grpc::ClientReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer>> stream(
        grpc::internal::ClientReaderWriterFactory<grpc::ByteBuffer, grpc::ByteBuffer>::Create(channel.get(), method,
                                                                                             &context));
    const std::string bytes = "\x0a\x02\xff\xfe"; // field 1 (database), 2 bytes
    grpc::Slice slice(bytes);
    grpc::ByteBuffer request(&slice, 1);
    stream->Write(request);
    // Responses are drained until the server closes the stream; Finish then gives the status the
    // test checks.
    for (grpc::ByteBuffer ignored; stream->Read(&ignored);) {}
    return stream->Finish();
}

// Scans from newest to oldest and returns the first non-empty token found on a target change, or
// "" when there is none.
std::string RawListen::lastResumeToken() const {
    std::lock_guard lock(m_mutex);
    for (auto it = m_responses.rbegin(); it != m_responses.rend(); ++it)
        if (it->has_target_change() && !it->target_change().resume_token().empty())
            return it->target_change().resume_token();
    return {};
}

namespace {

QString ids(const google::protobuf::RepeatedField<int32_t> &list) {
    QStringList out;
    for (int id : list) out << QString::number(id);
    return QLatin1Char('[') + out.join(QLatin1Char(',')) + QLatin1Char(']');
}

// rfind at position 0 is a prefix test: the root and its slash are cut off only from names that
// start with them.
QString relative(const std::string &name, const std::string &root) {
    const std::string prefix = root + "/";
    return QString::fromStdString(name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name);
}

QString show(const v1::Document &d) {
    QStringList fields;
    // Fields are sorted by name through std::map because the order of a proto map is unspecified.
    std::map<std::string, std::string> sorted;
    for (const auto &[name, value] : d.fields()) {
        std::string json;
        google::protobuf::util::MessageToJsonString(value, &json);
        sorted[name] = json;
    }
    for (const auto &[name, json] : sorted) fields << QString::fromStdString(name + ": " + json);
    const std::string &n = d.name();
    // Only the last path segment names the document, as in "a{n: {\"integerValue\":\"1\"}}".
    return QString::fromStdString(n.substr(n.rfind('/') + 1)) + QLatin1Char('{') + fields.join(QStringLiteral(", ")) +
           QLatin1Char('}');
}

} // namespace

// One line per response kind, such as "ADD 1", "change c/a [1]", "delete c/a [1]" or "filter 1
// count 2", with "?" for a response carrying none of them.
QString describe(const v1::ListenResponse &r, const std::string &root) {
    if (r.has_target_change()) {
        const auto &c = r.target_change();
        QString line = QString::fromStdString(v1::TargetChange::TargetChangeType_Name(c.target_change_type()));
        for (int id : c.target_ids()) line += QLatin1Char(' ') + QString::number(id);
        if (c.has_cause()) line += QStringLiteral(" cause %1").arg(c.cause().code());
        return line;
    }
    if (r.has_document_change())
        return QStringLiteral("change ") + relative(r.document_change().document().name(), root) + QLatin1Char(' ') +
               ids(r.document_change().target_ids()) +
               (r.document_change().removed_target_ids_size() ? QStringLiteral(" removed ") +
                                                                     ids(r.document_change().removed_target_ids())
                                                               : QString());
    if (r.has_document_delete())
        return QStringLiteral("delete ") + relative(r.document_delete().document(), root) + QLatin1Char(' ') +
               ids(r.document_delete().removed_target_ids());
    if (r.has_document_remove())
        return QStringLiteral("remove ") + relative(r.document_remove().document(), root) + QLatin1Char(' ') +
               ids(r.document_remove().removed_target_ids());
    if (r.has_filter()) return QStringLiteral("filter %1 count %2").arg(r.filter().target_id()).arg(r.filter().count());
    return QStringLiteral("?");
}

QStringList describeAll(const std::vector<v1::ListenResponse> &responses, const std::string &root) {
    QStringList out;
    for (const auto &r : responses) out << describe(r, root);
    return out;
}

// Builds a fresh view on the same root, carrying over only each target's documents and the last
// lines shown.
SnapshotView SnapshotView::resumed() const {
    SnapshotView view(m_root);
    for (const auto &[id, t] : m_targets) view.m_targets[id].documents = t.documents;
    view.m_lastShown = m_lastShown;
    return view;
}

void SnapshotView::apply(const v1::ListenResponse &r) {
    // What the server sends for a target the client is dropping does not count.
    const auto ignored = [&](const auto &ids) {
        for (int id : ids)
            if (m_relistening.count(id)) return true;
        return false;
    };
    // A REMOVE first takes its targets off the dropping set, so the REMOVE itself is applied and
    // responses for a re-added target count again.
    if (r.has_target_change() && r.target_change().target_change_type() == v1::TargetChange::REMOVE) {
        for (int id : r.target_change().target_ids()) m_relistening.erase(id);
    } else if (r.has_target_change() && ignored(r.target_change().target_ids())) {
        return;
    } else if ((r.has_document_change() && (ignored(r.document_change().target_ids()) ||
                                            ignored(r.document_change().removed_target_ids()))) ||
               (r.has_document_delete() && ignored(r.document_delete().removed_target_ids())) ||
               (r.has_document_remove() && ignored(r.document_remove().removed_target_ids()))) {
        return;
    }
    if (r.has_document_change()) {
        const auto &c = r.document_change();
        // Each document is held per target under its full name as its show() text; removed target
        // ids drop it from those targets.
        for (int id : c.target_ids()) m_targets[id].documents[c.document().name()] = show(c.document()).toStdString();
        for (int id : c.removed_target_ids()) m_targets[id].documents.erase(c.document().name());
    } else if (r.has_document_delete()) {
        for (int id : r.document_delete().removed_target_ids()) m_targets[id].documents.erase(r.document_delete().document());
    } else if (r.has_document_remove()) {
        for (int id : r.document_remove().removed_target_ids()) m_targets[id].documents.erase(r.document_remove().document());
    } else if (r.has_filter()) {
        const auto it = m_targets.find(r.filter().target_id());
        const size_t held = it == m_targets.end() ? 0 : it->second.documents.size();
        // For example, holding 2 documents when the filter says 3: the target is cleared, marked
        // as dropping and recorded as a mismatch. Its responses are then ignored until a REMOVE.
        if (held != size_t(r.filter().count())) {
            m_targets.erase(r.filter().target_id());
            m_relistening.insert(r.filter().target_id());
            m_mismatches.push_back(r.filter().target_id());
        }
    } else if (r.has_target_change()) {
        const auto &c = r.target_change();
        switch (c.target_change_type()) {
        case v1::TargetChange::ADD:
            // operator[] creates an empty entry for each added target.
            for (int id : c.target_ids()) m_targets[id];
            break;
        case v1::TargetChange::REMOVE:
            for (int id : c.target_ids()) m_targets.erase(id);
            break;
        case v1::TargetChange::CURRENT:
            for (int id : c.target_ids()) m_targets[id].current = true;
            break;
        case v1::TargetChange::RESET:
            // Sent again from scratch; shown only if it ends up different.
            for (int id : c.target_ids()) {
                m_targets[id].documents.clear();
                m_targets[id].current = false;
            }
            break;
        default:
            // Any other change type with no target ids but a read time marks a consistent point.
            // Each target that is current is printed as one line.
            if (c.target_ids_size() == 0 && c.has_read_time()) {
                for (auto &[id, t] : m_targets) {
                    if (!t.current) continue;
                    QStringList docs;
                    for (const auto &[name, shown] : t.documents) docs << QString::fromStdString(shown);
                    const QString line = QStringLiteral("target %1: [%2]").arg(id).arg(docs.join(QStringLiteral(", ")));
                    // The first lookup creates an empty entry, so the first snapshot always
                    // differs and is recorded; unchanged lists after that are skipped.
                    if (m_lastShown[id] == line) continue;
                    m_lastShown[id] = line;
                    m_snapshots << line;
                }
            }
        }
    }
}

} // namespace testing_support
