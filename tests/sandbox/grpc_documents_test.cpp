// The document methods of Firestore's gRPC service, as the platform's
// clients call them: the same store, token check and faults as REST.

#include "sandbox_test_helpers.h"

#include "google/firestore/v1/firestore.grpc.pb.h"

#include <grpcpp/grpcpp.h>

using namespace sandbox_tests;
using testing_support::SandboxFixture;
namespace v1 = google::firestore::v1;

namespace {

// Creates an account for a bearer token in SetUp, then opens an insecure channel to the sandbox's
// listening port; every helper below calls through that stub.
class GrpcDocumentsTest : public SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        token = createAccount().idToken.toStdString();
        stub = v1::Firestore::NewStub(grpc::CreateChannel("127.0.0.1:" + std::to_string(sandbox().startListen()),
                                                         grpc::InsecureChannelCredentials()));
    }
    // An empty bearer sends no authorization metadata at all, which gets a different status code
    // from a forged token.
    std::unique_ptr<grpc::ClientContext> context(const std::string &bearer) {
        auto c = std::make_unique<grpc::ClientContext>();
        if (!bearer.empty()) c->AddMetadata("authorization", "Bearer " + bearer);
        return c;
    }
    std::unique_ptr<grpc::ClientContext> context() { return context(token); }
    // Resource names in the form projects/<id>/databases/(default)/documents/<path>, which REST
    // uses too.
    std::string database() const { return "projects/" + projectId().toStdString() + "/databases/(default)"; }
    std::string name(const std::string &path) const { return database() + "/documents/" + path; }
    // With no update mask set, the Write replaces the document at path with just the integer field
    // n.
    v1::Write setN(const std::string &path, int n) const {
        v1::Write w;
        w.mutable_update()->set_name(name(path));
        (*w.mutable_update()->mutable_fields())["n"].set_integer_value(n);
        return w;
    }
    // An empty transaction means a plain commit, and a non-empty one commits inside that
    // transaction. The response is discarded and only the status is returned.
    grpc::Status commit(std::initializer_list<v1::Write> writes, const std::string &transaction = {}) {
        v1::CommitRequest r;
        r.set_database(database());
        for (const v1::Write &w : writes) *r.add_writes() = w;
        if (!transaction.empty()) r.set_transaction(transaction);
        v1::CommitResponse out;
        // The temporary context lives until the end of the full expression, so it outlasts the
        // blocking call.
        return stub->Commit(context().get(), r, &out);
    }
    grpc::Status getDocument(const std::string &path, v1::Document *out, const std::string &bearer) {
        v1::GetDocumentRequest r;
        r.set_name(name(path));
        return stub->GetDocument(context(bearer).get(), r, out);
    }

    std::string token;
    std::unique_ptr<v1::Firestore::Stub> stub;
};

TEST_F(GrpcDocumentsTest, EveryDocumentMethodReadsAndWritesTheStoreRestServes) {
    ASSERT_TRUE(commit({setN("c/a", 1), setN("c/b", 2)}).ok());
    v1::Document doc;
    ASSERT_TRUE(getDocument("c/a", &doc, token).ok());
    EXPECT_EQ(doc.fields().at("n").integer_value(), 1);
    // A missing document gives NOT_FOUND, with a message quoting its full name.
    const auto missing = getDocument("c/x", &doc, token);
    EXPECT_EQ(missing.error_code(), grpc::NOT_FOUND);
    EXPECT_EQ(missing.error_message(), "Document \"" + name("c/x") + "\" not found.");

    {   // A query, streamed.
        // Only c/b has n of at least 2; streamed messages without a document are skipped.
        v1::RunQueryRequest r;
        r.set_parent(database() + "/documents");
        auto *q = r.mutable_structured_query();
        q->add_from()->set_collection_id("c");
        auto *f = q->mutable_where()->mutable_field_filter();
        f->mutable_field()->set_field_path("n");
        f->set_op(v1::StructuredQuery::FieldFilter::GREATER_THAN_OR_EQUAL);
        f->mutable_value()->set_integer_value(2);
        // The context is kept in c because the reader uses it until Finish.
        auto c = context();
        auto reader = stub->RunQuery(c.get(), r);
        std::vector<std::string> found;
        for (v1::RunQueryResponse m; reader->Read(&m);)
            if (m.has_document()) found.push_back(m.document().name());
        EXPECT_TRUE(reader->Finish().ok());
        EXPECT_EQ(found, std::vector<std::string>{name("c/b")});
    }
    {   // A transaction: begun, read, committed; a second commit of it is refused.
        v1::BeginTransactionRequest begin;
        begin.set_database(database());
        v1::BeginTransactionResponse began;
        ASSERT_TRUE(stub->BeginTransaction(context().get(), begin, &began).ok());
        // The batch get runs inside the transaction and returns one message per name, found or
        // missing, in request order.
        v1::BatchGetDocumentsRequest r;
        r.set_database(database());
        r.add_documents(name("c/a"));
        r.add_documents(name("c/x"));
        r.set_transaction(began.transaction());
        auto c = context();
        auto reader = stub->BatchGetDocuments(c.get(), r);
        std::vector<std::string> seen;
        for (v1::BatchGetDocumentsResponse m; reader->Read(&m);)
            seen.push_back(m.has_found() ? "found " + m.found().name() : "missing " + m.missing());
        EXPECT_TRUE(reader->Finish().ok());
        EXPECT_EQ(seen, (std::vector<std::string>{"found " + name("c/a"), "missing " + name("c/x")}));
        // The first commit sets n to 5, which the REST read below confirms. Committing the same
        // transaction again fails.
        EXPECT_TRUE(commit({setN("c/a", 5)}, began.transaction()).ok());
        EXPECT_FALSE(commit({setN("c/a", 6)}, began.transaction()).ok());
    }
    {   // Create, update by mask, list, delete.
        v1::CreateDocumentRequest create;
        create.set_parent(database() + "/documents");
        create.set_collection_id("c");
        create.set_document_id("new");
        (*create.mutable_document()->mutable_fields())["s"].set_string_value("x");
        v1::Document created;
        ASSERT_TRUE(stub->CreateDocument(context().get(), create, &created).ok());
        EXPECT_EQ(stub->CreateDocument(context().get(), create, &created).error_code(), grpc::ALREADY_EXISTS);
        v1::UpdateDocumentRequest update;
        update.mutable_document()->set_name(name("c/new"));
        (*update.mutable_document()->mutable_fields())["t"].set_string_value("y");
        update.mutable_update_mask()->add_field_paths("t");
        // The mask lists only t, so the existing field s stays and the result has 2 fields; the
        // exists precondition requires the document to be there.
        update.mutable_current_document()->set_exists(true);
        v1::Document updated;
        ASSERT_TRUE(stub->UpdateDocument(context().get(), update, &updated).ok());
        EXPECT_EQ(updated.fields().size(), 2u);
        v1::ListDocumentsRequest list;
        list.set_parent(database() + "/documents");
        list.set_collection_id("c");
        v1::ListDocumentsResponse listed;
        ASSERT_TRUE(stub->ListDocuments(context().get(), list, &listed).ok());
        // The collection holds c/a, c/b and c/new.
        EXPECT_EQ(listed.documents_size(), 3);
        v1::DeleteDocumentRequest remove;
        remove.set_name(name("c/new"));
        google::protobuf::Empty empty;
        ASSERT_TRUE(stub->DeleteDocument(context().get(), remove, &empty).ok());
    }
    // What gRPC wrote is what REST reads.
    const auto rest = get(documentsUrl("c/a"), bearer(QString::fromStdString(token)));
    // REST returns integers as strings, and c/new reads as 404 after its gRPC delete.
    EXPECT_EQ(rest.json()["fields"]["n"]["integerValue"], "5");
    EXPECT_EQ(get(documentsUrl("c/new"), bearer(QString::fromStdString(token))).status, 404);
}

TEST_F(GrpcDocumentsTest, TokensAndFaultsAreTheRestInterfaces) {
    ASSERT_TRUE(commit({setN("c/a", 1)}).ok());
    v1::Document doc;
    // No token gives PERMISSION_DENIED, while a forged token gives UNAUTHENTICATED.
    EXPECT_EQ(getDocument("c/a", &doc, "").error_code(), grpc::PERMISSION_DENIED);
    EXPECT_EQ(getDocument("c/a", &doc, "forged").error_code(), grpc::UNAUTHENTICATED);
    sandbox().injectFault(sandbox::Fault{QStringLiteral("firestore.get"), 503, 0, false, 1});
    // An injected 503 on firestore.get maps to UNAVAILABLE, and the next call succeeds.
    EXPECT_EQ(getDocument("c/a", &doc, token).error_code(), grpc::UNAVAILABLE);
    EXPECT_TRUE(getDocument("c/a", &doc, token).ok()) << "the fault hit once";
    sandbox().injectFault(sandbox::Fault{QStringLiteral("firestore.commit"), 0, 0, true, 1});
    EXPECT_EQ(commit({setN("c/a", 2)}).error_code(), grpc::INTERNAL) << "a broken answer";
    // Every call is in the request log, under its route.
    int gets = 0;
    for (const Json &r : sandbox().recordedRequests())
        if (r.value("route", std::string()) == "firestore.get") ++gets;
    // The four getDocument calls in this test all count, including the refused and faulted ones.
    EXPECT_EQ(gets, 4);
}

} // namespace
