#pragma once

#include "sandbox/server/route.h"

#include "google/firestore/v1/firestore.pb.h"

#include <grpcpp/support/status.h>
#include <string>
#include <vector>

namespace sandbox::firestore::grpc_rest {

namespace v1 = google::firestore::v1;

// The document methods of the gRPC service are the REST interface's calls
// under another framing: each request becomes the REST request that asks the
// same, and goes through the same routes (store, token check, limits, faults,
// request log), and the REST answer becomes the gRPC one. So the two
// interfaces cannot drift apart.

Request toRest(const v1::GetDocumentRequest &r);
Request toRest(const v1::ListDocumentsRequest &r);
Request toRest(const v1::CreateDocumentRequest &r);
Request toRest(const v1::UpdateDocumentRequest &r);
Request toRest(const v1::DeleteDocumentRequest &r);
Request toRest(const v1::BatchGetDocumentsRequest &r);
Request toRest(const v1::BeginTransactionRequest &r);
Request toRest(const v1::CommitRequest &r);
Request toRest(const v1::RollbackRequest &r);
Request toRest(const v1::RunQueryRequest &r);

// The gRPC status of a REST error envelope (OK for a success).
grpc::Status statusOf(const Response &response);
// The gRPC code of a REST canonical status name.
grpc::StatusCode codeOf(const std::string &canonical);

// A success's JSON body as one message (an object) or as the stream's
// messages (an array); a body that does not fit is INTERNAL.
grpc::Status fromRest(const Response &response, google::protobuf::Message *out);
bool parseInto(const Json &json, google::protobuf::Message *out);
template <class T>
grpc::Status fromRestStream(const Response &response, std::vector<T> *out) {
    const grpc::Status error = statusOf(response);
    if (!error.ok()) return error;
    const Json body = Json::parse(response.body.toStdString(), nullptr, false);
    if (!body.is_array()) return {grpc::INTERNAL, "The sandbox's answer is not a stream."};
    for (const Json &element : body) {
        T message;
        if (!parseInto(element, &message)) return {grpc::INTERNAL, "The sandbox's answer does not fit the wire."};
        out->push_back(std::move(message));
    }
    return grpc::Status::OK;
}

} // namespace sandbox::firestore::grpc_rest
