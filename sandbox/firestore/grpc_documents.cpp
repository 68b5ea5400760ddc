/*
 * Turns each gRPC document request into the REST request that asks the same, and turns the REST
 * answer back into a gRPC status and message. make starts a Builder with the method and the
 * "/v1/<name>" path plus an optional ":verb". The query, mask and precondition methods append
 * query parameters, jsonBody sets the body, and build hands the pieces to HttpServer::toRequest.
 * On the way back, statusOf maps an error envelope's status name through codeOf. fromRest parses a
 * success body into the message, and a body that is not a JSON object or does not parse reads as
 * INTERNAL.
 */
#include "sandbox/firestore/grpc_documents.h"

#include "sandbox/server/http_server.h"

#include <google/protobuf/util/json_util.h>
#include <map>

namespace sandbox::firestore::grpc_rest {

namespace {

// Encodes slashes too, so a value sits whole inside one query parameter.
QByteArray encoded(const std::string &text) { return QUrl::toPercentEncoding(QString::fromStdString(text)); }

// "/v1/<name>" with each segment percent-encoded on its own.
QByteArray pathOf(const std::string &name) {
    QByteArray out = "/v1";
    // Splitting first keeps the separating slashes literal; for example "a b/c" becomes
    // "/v1/a%20b/c".
    for (const QString &segment : QString::fromStdString(name).split(QLatin1Char('/')))
        out += '/' + QUrl::toPercentEncoding(segment);
    return out;
}

struct Builder {
    QByteArray method;
    QByteArray target;
    QByteArray body;
    // Tells the first parameter, which opens with '?', from every later one, which opens with '&'.
    bool hasQuery = false;

    void query(const char *key, const std::string &value) {
        target += hasQuery ? '&' : '?';
        hasQuery = true;
        target += QByteArray(key) + '=' + encoded(value);
    }
    void mask(const v1::DocumentMask &mask) {
        // Keys may repeat: two paths "a" and "b" append "?mask.fieldPaths=a&mask.fieldPaths=b".
        for (const std::string &p : mask.field_paths()) query("mask.fieldPaths", p);
    }
    void precondition(const v1::Precondition &p) {
        if (p.has_exists()) query("currentDocument.exists", p.exists() ? "true" : "false");
        if (p.has_update_time()) {
            std::string time;
            google::protobuf::util::MessageToJsonString(p.update_time(), &time);
            // A Timestamp's JSON form is a quoted RFC 3339 string, and substr drops its first and
            // last characters.
            query("currentDocument.updateTime", time.substr(1, time.size() - 2)); // without its quotes
        }
    }
    // The message as its JSON body, without the fields that went into the path.
    void jsonBody(const google::protobuf::Message &m, std::initializer_list<const char *> inPath) {
        std::string json;
        google::protobuf::util::MessageToJsonString(m, &json);
        body = QByteArray::fromStdString(json);
        // One nesting too deep goes on as it is, for the route to refuse as it refuses such a REST body.
        std::optional<Json> b = parseJson(body);
        if (!b || !b->is_object()) return;
        // Erasing a key the object lacks does nothing, so a body without that field is left as it
        // was.
        for (const char *key : inPath) b->erase(key);
        body = QByteArray::fromStdString(b->dump());
    }
    Request build() const {
        ParsedRequest parsed;
        parsed.method = method;
        parsed.target = target;
        parsed.body = body;
        Request out;
        HttpServer::toRequest(parsed, &out);
        return out;
    }
};

Builder make(const QByteArray &method, const std::string &name, const char *verb = nullptr) {
    Builder b;
    b.method = method;
    b.target = pathOf(name);
    // The ':' is added after encoding, so it stays literal: database "p/d" with "commit" gives
    // "/v1/p/d/documents:commit".
    if (verb) b.target += QByteArray(":") + verb;
    return b;
}

std::string documentsOf(const std::string &database) { return database + "/documents"; }

} // namespace

Request toRest(const v1::GetDocumentRequest &r) {
    Builder b = make("GET", r.name());
    if (r.has_mask()) b.mask(r.mask());
    // The transaction's raw bytes go as standard base64, which query then percent-encodes.
    if (r.has_transaction()) b.query("transaction", QByteArray::fromStdString(r.transaction()).toBase64().toStdString());
    // Only the presence of a read time is carried; the value sent is the word "set".
    if (r.has_read_time()) b.query("readTime", "set");
    return b.build();
}

Request toRest(const v1::ListDocumentsRequest &r) {
    Builder b = make("GET", r.parent() + "/" + r.collection_id());
    // A page size of zero or below leaves the parameter out.
    if (r.page_size() > 0) b.query("pageSize", std::to_string(r.page_size()));
    if (!r.page_token().empty()) b.query("pageToken", r.page_token());
    if (!r.order_by().empty()) b.query("orderBy", r.order_by());
    if (r.has_mask()) b.mask(r.mask());
    if (r.show_missing()) b.query("showMissing", "true");
    return b.build();
}

Request toRest(const v1::CreateDocumentRequest &r) {
    Builder b = make("POST", r.parent() + "/" + r.collection_id());
    if (!r.document_id().empty()) b.query("documentId", r.document_id());
    if (r.has_mask()) b.mask(r.mask());
    // No key is removed: the document's own fields, name included, make up the whole body.
    b.jsonBody(r.document(), {});
    return b.build();
}

Request toRest(const v1::UpdateDocumentRequest &r) {
    Builder b = make("PATCH", r.document().name());
    if (r.has_update_mask())
        for (const std::string &p : r.update_mask().field_paths()) b.query("updateMask.fieldPaths", p);
    if (r.has_mask()) b.mask(r.mask());
    if (r.has_current_document()) b.precondition(r.current_document());
    b.jsonBody(r.document(), {"name"});
    return b.build();
}

Request toRest(const v1::DeleteDocumentRequest &r) {
    Builder b = make("DELETE", r.name());
    if (r.has_current_document()) b.precondition(r.current_document());
    return b.build();
}

Request toRest(const v1::BatchGetDocumentsRequest &r) {
    Builder b = make("POST", documentsOf(r.database()), "batchGet");
    // The database goes into the path, so it is dropped from the body; the transaction calls below
    // follow the same pattern.
    b.jsonBody(r, {"database"});
    return b.build();
}

Request toRest(const v1::BeginTransactionRequest &r) {
    Builder b = make("POST", documentsOf(r.database()), "beginTransaction");
    b.jsonBody(r, {"database"});
    return b.build();
}

Request toRest(const v1::CommitRequest &r) {
    Builder b = make("POST", documentsOf(r.database()), "commit");
    b.jsonBody(r, {"database"});
    return b.build();
}

Request toRest(const v1::RollbackRequest &r) {
    Builder b = make("POST", documentsOf(r.database()), "rollback");
    b.jsonBody(r, {"database"});
    return b.build();
}

Request toRest(const v1::RunQueryRequest &r) {
    // The parent itself is the path here, with no "/documents" appended.
    Builder b = make("POST", r.parent(), "runQuery");
    b.jsonBody(r, {"parent"});
    return b.build();
}

grpc::StatusCode codeOf(const std::string &canonical) {
    // Names absent from this map, the empty name included, fall through to INTERNAL.
    static const std::map<std::string, grpc::StatusCode> codes = {
        {"INVALID_ARGUMENT", grpc::INVALID_ARGUMENT}, {"NOT_FOUND", grpc::NOT_FOUND},
        {"ALREADY_EXISTS", grpc::ALREADY_EXISTS},     {"PERMISSION_DENIED", grpc::PERMISSION_DENIED},
        {"UNAUTHENTICATED", grpc::UNAUTHENTICATED},   {"FAILED_PRECONDITION", grpc::FAILED_PRECONDITION},
        {"ABORTED", grpc::ABORTED},                   {"RESOURCE_EXHAUSTED", grpc::RESOURCE_EXHAUSTED},
        {"UNAVAILABLE", grpc::UNAVAILABLE},           {"DEADLINE_EXCEEDED", grpc::DEADLINE_EXCEEDED},
        {"UNIMPLEMENTED", grpc::UNIMPLEMENTED},       {"OUT_OF_RANGE", grpc::OUT_OF_RANGE},
        {"CANCELLED", grpc::CANCELLED},               {"UNKNOWN", grpc::UNKNOWN},
    };
    const auto it = codes.find(canonical);
    return it == codes.end() ? grpc::INTERNAL : it->second;
}

grpc::Status statusOf(const Response &response) {
    // Every status below 400 counts as success, whatever the body holds.
    if (response.status < 400) return grpc::Status::OK;
    // Parsing without exceptions turns a non-JSON body into a value that is not an object. error
    // is then empty, giving INTERNAL with an empty message.
    const Json body = Json::parse(response.body.toStdString(), nullptr, false);
    const Json error = body.is_object() ? body.value("error", Json::object()) : Json::object();
    // Reached only when "error" is present but is not an object, as in {"error":"x"}.
    if (!error.is_object()) return {grpc::INTERNAL, "The sandbox's answer does not fit the wire."};
    return grpc::Status(codeOf(error.value("status", std::string())), error.value("message", std::string()));
}

bool parseInto(const Json &json, google::protobuf::Message *out) {
    google::protobuf::util::JsonParseOptions options;
    // Fields in the REST body that the message does not define are skipped rather than failing the
    // parse.
    options.ignore_unknown_fields = true;
    return google::protobuf::util::JsonStringToMessage(json.dump(), out, options).ok();
}

grpc::Status fromRest(const Response &response, google::protobuf::Message *out) {
    const grpc::Status error = statusOf(response);
    if (!error.ok()) return error;
    // A broken body (an injected fault) reads as the platform's server failing.
    const Json body = Json::parse(response.body.toStdString(), nullptr, false);
    if (!body.is_object() || !parseInto(body, out)) return {grpc::INTERNAL, "The sandbox's answer does not fit the wire."};
    return grpc::Status::OK;
}

} // namespace sandbox::firestore::grpc_rest
