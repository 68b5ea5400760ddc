/*
 * Tests the sandbox's Listen stream over gRPC on listenPort, with writes made through the REST
 * endpoints, seeding, reset or a second sandbox on the same folder. RawListen sends target
 * requests and collects responses. The fixture keeps, per stream, how many responses were already
 * read, so next() returns only the new ones. Each is rendered as a short line such as "ADD 1",
 * "change c/a [1]", "CURRENT 1" or "NO_CHANGE", which the tests compare as whole ordered lists.
 * Covered: initial state, changes per write, resume tokens, refusals, cross-process delivery, slow
 * readers and concurrent writers.
 */
#include "sandbox_test_helpers.h"

#include "support/raw_listen.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <functional>
#include <grpcpp/grpcpp.h>
#include <map>

using namespace sandbox_tests;
using testing_support::RawListen;
using testing_support::SandboxFixture;

namespace {

// Listen over gRPC on the sandbox's own port, read message by message.
class ListenTest : public SandboxFixture {
protected:
    // A zero listen port means the stream server did not start, so every test stops here. The
    // token created here authorizes both the streams and the REST writes.
    void SetUp() override {
        SandboxFixture::SetUp();
        ASSERT_NE(sandbox().listenPort(), 0);
        token = createAccount().idToken;
    }
    // An empty bearer opens a stream with no credential, which the refusal test relies on.
    std::unique_ptr<RawListen> open(const std::string &bearer) {
        return std::make_unique<RawListen>("127.0.0.1:" + std::to_string(sandbox().listenPort()),
                                           projectId().toStdString(), bearer);
    }
    std::unique_ptr<RawListen> open() { return open(token.toStdString()); }
    std::string root() const { return "projects/" + projectId().toStdString() + "/databases/(default)/documents"; }
    // Waits for count more messages than seen on the stream and returns them described.
    QStringList next(RawListen &stream, size_t count) {
        // The count is kept by stream address, and a stream seen for the first time starts at 0.
        size_t &seen = m_seen[&stream];
        // On timeout everything the stream received is printed, to show where the sequence went
        // wrong.
        EXPECT_TRUE(stream.waitForCount(seen + count)) << describeAll(stream).join(QLatin1Char('\n')).toStdString();
        const auto all = stream.responses();
        // Only responses past the previous count are described, and the count moves to the full
        // size. The next call therefore sees only what arrives later.
        const std::vector<testing_support::v1::ListenResponse> fresh(all.begin() + qsizetype(seen), all.end());
        seen = all.size();
        return testing_support::describeAll(fresh, root());
    }
    QStringList describeAll(RawListen &stream) { return testing_support::describeAll(stream.responses(), root()); }
    // Writes the single integer field n, sent as a string as the REST value format requires.
    void setN(const QString &path, int n) {
        ASSERT_EQ(patch(documentsUrl(path), {{"fields", {{"n", {{"integerValue", std::to_string(n)}}}}}}, bearer(token)).status, 200);
    }
    // A filter n >= value, as JSON text for addQuery. The number is quoted, as integerValue
    // expects.
    static std::string atLeast(int n) {
        return R"({"fieldFilter":{"field":{"fieldPath":"n"},"op":"GREATER_THAN_OR_EQUAL","value":{"integerValue":")" +
               std::to_string(n) + R"("}}})";
    }

    QString token;

private:
    // Read counts per stream, private so only next() advances them.
    std::map<RawListen *, size_t> m_seen;
};

TEST_F(ListenTest, TargetsGetTheirStateThenEveryChangeAsItIsWritten) {
    setN("c/a", 1);
    // Before the stream opens, a=1, b=2 and c=3. The documents target then sees c/a, and the n >=
    // 2 query sees c/b and c/c.
    setN("c/b", 2);
    setN("c/c", 3);
    auto stream = open();
    stream->addDocuments(1, {"c/a"});
    EXPECT_EQ(next(*stream, 4), (QStringList{"ADD 1", "change c/a [1]", "CURRENT 1", "NO_CHANGE"}));
    stream->addQuery(2, {}, "c", atLeast(2));
    EXPECT_EQ(next(*stream, 5), (QStringList{"ADD 2", "change c/b [2]", "change c/c [2]", "CURRENT 2", "NO_CHANGE"}));

    setN("c/d", 4);  // joins the query
    EXPECT_EQ(next(*stream, 2), (QStringList{"change c/d [2]", "NO_CHANGE"}));
    // Setting n to 0 takes c/c out of the filter, so it shows as "remove" and not "delete".
    setN("c/c", 0);  // leaves it, still exists
    EXPECT_EQ(next(*stream, 2), (QStringList{"remove c/c [2]", "NO_CHANGE"}));
    setN("c/a", 9);  // both targets
    EXPECT_EQ(next(*stream, 3), (QStringList{"change c/a [1]", "change c/a [2]", "NO_CHANGE"}));
    // No target watches other/x. If it produced any message, the next three would not be the
    // deletes expected below.
    setN("other/x", 5); // no target watches it: nothing comes before the next change
    ASSERT_EQ(del(documentsUrl("c/a"), bearer(token)).status, 200);
    EXPECT_EQ(next(*stream, 3), (QStringList{"delete c/a [1]", "delete c/a [2]", "NO_CHANGE"}));

    // After REMOVE 2, the c/b write reaches no target, so the next messages come only from c/a
    // re-entering target 1.
    stream->removeTarget(2);
    EXPECT_EQ(next(*stream, 1), (QStringList{"REMOVE 2"}));
    setN("c/b", 7);
    setN("c/a", 1);  // back into the documents target
    EXPECT_EQ(next(*stream, 2), (QStringList{"change c/a [1]", "NO_CHANGE"}));
}

TEST_F(ListenTest, EveryWritePathReachesTheTargetsAndAFailedCommitSendsNothing) {
    auto stream = open();
    stream->addQuery(1, {}, "c");
    EXPECT_EQ(next(*stream, 3), (QStringList{"ADD 1", "CURRENT 1", "NO_CHANGE"}));

    // A commit of two writes is one change of the target.
    const Json write = {{"update", {{"name", (root() + "/c/a")}, {"fields", Json::object()}}}};
    const Json write2 = {{"update", {{"name", (root() + "/c/b")}, {"fields", Json::object()}}}};
    ASSERT_EQ(post(documentsUrl({}, ":commit"), {{"writes", {write, write2}}}, bearer(token)).status, 200);
    // Two writes in one commit produce one change each but a single NO_CHANGE closing the pass.
    EXPECT_EQ(next(*stream, 3), (QStringList{"change c/a [1]", "change c/b [1]", "NO_CHANGE"}));

    // Refused as a whole: its first write never shows.
    const Json write3 = {{"update", {{"name", (root() + "/c/x")}, {"fields", Json::object()}}}};
    // c/a already exists, so the exists=false precondition fails and the whole commit is refused.
    // Any change for c/x would break the seed expectation that follows.
    const Json mustNotExist = {{"update", {{"name", (root() + "/c/a")}, {"fields", Json::object()}}},
                               {"currentDocument", {{"exists", false}}}};
    EXPECT_NE(post(documentsUrl({}, ":commit"), {{"writes", {write3, mustNotExist}}}, bearer(token)).status, 200);

    // The sandbox's own writers (seeding, peers) and a reset.
    sandbox().seed(Json{{"documents", {{{"path", "c/z"}, {"data", {{"n", 1}}}}}}});
    EXPECT_EQ(next(*stream, 2), (QStringList{"change c/z [1]", "NO_CHANGE"}));
    sandbox().reset();
    // The reset deletes all three documents in one pass.
    EXPECT_EQ(next(*stream, 4), (QStringList{"delete c/a [1]", "delete c/b [1]", "delete c/z [1]", "NO_CHANGE"}));
}

TEST_F(ListenTest, ServersOnOneFolderPassOnEachOthersWrites) {
    // A second program on the same folder serves it with a sandbox of its own.
    sandbox::Sandbox other;
    QString error;
    // A second sandbox started on the same data folder.
    ASSERT_TRUE(other.start(dataDir(), 0, &error)) << error.toStdString();
    ASSERT_NE(other.listenPort(), 0);
    // The same document URL, pointed at the second sandbox's port.
    const auto onOther = [&](const QString &path) {
        QUrl url = documentsUrl(path);
        url.setPort(other.port());
        return url;
    };
    auto here = open();
    auto there = std::make_unique<RawListen>("127.0.0.1:" + std::to_string(other.listenPort()), projectId().toStdString(),
                                             token.toStdString());
    here->addQuery(1, {}, "c");
    there->addQuery(1, {}, "c");
    EXPECT_EQ(next(*here, 3), (QStringList{"ADD 1", "CURRENT 1", "NO_CHANGE"}));
    EXPECT_EQ(next(*there, 3), (QStringList{"ADD 1", "CURRENT 1", "NO_CHANGE"}));

    const Json n1 = {{"fields", {{"n", {{"integerValue", "1"}}}}}};
    // A write to either server reaches the streams of both, each with its own target id 1.
    ASSERT_EQ(patch(onOther("c/a"), n1, bearer(token)).status, 200);
    EXPECT_EQ(next(*there, 2), (QStringList{"change c/a [1]", "NO_CHANGE"}));
    EXPECT_EQ(next(*here, 2), (QStringList{"change c/a [1]", "NO_CHANGE"}));
    setN("c/b", 2);
    EXPECT_EQ(next(*here, 2), (QStringList{"change c/b [1]", "NO_CHANGE"}));
    EXPECT_EQ(next(*there, 2), (QStringList{"change c/b [1]", "NO_CHANGE"}));
    ASSERT_EQ(del(onOther("c/a"), bearer(token)).status, 200);
    EXPECT_EQ(next(*there, 2), (QStringList{"delete c/a [1]", "NO_CHANGE"}));
    EXPECT_EQ(next(*here, 2), (QStringList{"delete c/a [1]", "NO_CHANGE"}));

    // The command line on the folder, serving nothing: a write, then a reset.
    {
        // open() without start(): this instance serves no port, yet its seed and reset still reach
        // both running servers.
        sandbox::Sandbox commandLine;
        commandLine.open(dataDir());
        commandLine.seed(Json{{"documents", {{{"path", "c/z"}, {"data", {{"n", 3}}}}}}});
        EXPECT_EQ(next(*here, 2), (QStringList{"change c/z [1]", "NO_CHANGE"}));
        EXPECT_EQ(next(*there, 2), (QStringList{"change c/z [1]", "NO_CHANGE"}));
        commandLine.reset();
        // c/a was already deleted, so only c/b and c/z show as deleted.
        EXPECT_EQ(next(*here, 3), (QStringList{"delete c/b [1]", "delete c/z [1]", "NO_CHANGE"}));
        EXPECT_EQ(next(*there, 3), (QStringList{"delete c/b [1]", "delete c/z [1]", "NO_CHANGE"}));
    }

    // The first program closes; the other goes on, and nothing came twice.
    token = createAccount().idToken;
    here.reset();
    sandbox().stop();
    ASSERT_EQ(patch(onOther("c/c"), n1, bearer(token)).status, 200);
    EXPECT_EQ(next(*there, 2), (QStringList{"change c/c [1]", "NO_CHANGE"}));
    // 16 is every message on there: 3 initial, then 2 each for c/a, c/b, the c/a delete and c/z, 3
    // for the reset, and 2 for c/c. Any duplicate from the stopped server would raise the count.
    EXPECT_EQ(there->responses().size(), 16u) << describeAll(*there).join(QLatin1Char('\n')).toStdString();
}

TEST_F(ListenTest, AResumedTargetGetsOnlyWhatChangedAndTheCountToCheckAgainst) {
    setN("c/a", 1);
    setN("c/b", 2);
    setN("c/c", 3);
    std::string resumeToken;
    {
        auto first = open();
        first->addQuery(1, {}, "c");
        first->addDocuments(2, {"c/c"});
        // 10 is 6 for the query (ADD, three changes, CURRENT, NO_CHANGE) plus 4 for the documents
        // target (ADD, one change, CURRENT, NO_CHANGE).
        ASSERT_TRUE(first->waitForCount(10));
        resumeToken = first->lastResumeToken();
    }
    ASSERT_FALSE(resumeToken.empty());
    setN("c/b", 20);
    ASSERT_EQ(del(documentsUrl("c/c"), bearer(token)).status, 200);
    setN("c/d", 4);

    auto stream = open();
    stream->addQuery(1, {}, "c", {}, resumeToken);
    // Resuming sends only what changed since the token, c/b and c/d. The deleted c/c is not sent.
    // The count of 3 (a, b, d) is what lets a client find the deletion.
    EXPECT_EQ(next(*stream, 6), (QStringList{"ADD 1", "change c/b [1]", "change c/d [1]", "filter 1 count 3", "CURRENT 1",
                                             "NO_CHANGE"}));
    // The deleted document of a documents target shows as a count of 0.
    stream->addDocuments(2, {"c/c"}, resumeToken);
    // The only document of this target was deleted, so its count is 0 and no change is sent.
    EXPECT_EQ(next(*stream, 4), (QStringList{"ADD 2", "filter 2 count 0", "CURRENT 2", "NO_CHANGE"}));
}

TEST_F(ListenTest, AStreamEndsWhenItsTokenExpiresAndSendsNothingAfter) {
    sandbox().setTokenLifetime(60);
    const QString shortLived = createAccount(QStringLiteral("breve@example.com")).idToken;
    auto stream = open(shortLived.toStdString());
    stream->addQuery(1, {}, "c");
    EXPECT_EQ(next(*stream, 3), (QStringList{"ADD 1", "CURRENT 1", "NO_CHANGE"}));
    setN("c/a", 1);
    EXPECT_EQ(next(*stream, 2), (QStringList{"change c/a [1]", "NO_CHANGE"}));

    // Past the token's lifetime, written by someone whose token is good.
    sandbox().advanceClock(std::chrono::seconds(120));
    token = createAccount(QStringLiteral("depois@example.com")).idToken;
    setN("c/b", 2);
    const auto status = stream->waitForEnd();
    ASSERT_TRUE(status) << describeAll(*stream).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(status->error_code(), grpc::UNAUTHENTICATED) << status->error_message();
    // Five messages: 3 initial and 2 for c/a. The c/b write after expiry ends the stream and is
    // never sent.
    EXPECT_EQ(describeAll(*stream).size(), 5) << describeAll(*stream).join(QLatin1Char('\n')).toStdString();
}

TEST_F(ListenTest, StreamsWithoutAValidTokenOrForAnotherProjectAreRefused) {
    struct Case {
        const char *what;
        std::string bearer;
        std::function<void(RawListen &)> request;
        grpc::StatusCode code;
    };
    // The expired token is made at a 60 s lifetime and aged 120 s. The fixture's token was made
    // earlier at the default lifetime, so it stays valid.
    const std::string expired = [&] {
        sandbox().setTokenLifetime(60);
        const std::string t = createAccount(QStringLiteral("outro@example.com")).idToken.toStdString();
        sandbox().advanceClock(std::chrono::seconds(120));
        return t;
    }();
    const auto addQuery = [](RawListen &s) { s.addQuery(1, {}, "c"); };
    // A missing token is PERMISSION_DENIED, while a bad or expired one is UNAUTHENTICATED. A valid
    // token for another project is PERMISSION_DENIED. In every case nothing is sent before the
    // end.
    const Case cases[] = {
        {"no token", "", addQuery, grpc::PERMISSION_DENIED},
        {"a forged token", "not-a-token", addQuery, grpc::UNAUTHENTICATED},
        {"an expired token", expired, addQuery, grpc::UNAUTHENTICATED},
        {"another project",
         token.toStdString(),
         [](RawListen &s) {
             // Built by hand because RawListen's helpers always name the fixture's project.
             testing_support::v1::ListenRequest r;
             r.set_database("projects/outro/databases/(default)");
             r.mutable_add_target()->set_target_id(1);
             r.mutable_add_target()->mutable_documents()->add_documents("projects/outro/databases/(default)/documents/c/a");
             s.send(r);
         },
         grpc::PERMISSION_DENIED},
    };
    for (const Case &c : cases) {
        auto stream = open(c.bearer);
        c.request(*stream);
        const auto status = stream->waitForEnd();
        ASSERT_TRUE(status) << c.what;
        EXPECT_EQ(status->error_code(), c.code) << c.what << ": " << status->error_message();
        EXPECT_TRUE(stream->responses().empty()) << c.what;
    }
}

TEST_F(ListenTest, ARefusedTargetIsRemovedWithItsCauseAndTheStreamGoesOn) {
    auto stream = open();
    stream->addQuery(1, {}, "c");
    EXPECT_EQ(next(*stream, 3), (QStringList{"ADD 1", "CURRENT 1", "NO_CHANGE"}));
    const std::string deep = [] {
        std::string f = atLeast(2);
        // 44 wrappings around the one field filter give the 45 levels named in the case below.
        for (int i = 0; i < 44; ++i) f = R"({"compositeFilter":{"op":"AND","filters":[)" + f + "]}}";
        return f;
    }();
    struct Case {
        const char *what;
        std::function<void(RawListen &, int id)> add;
        QStringList answer; // %1: the target's id
    };
    // Cause 3 and 14 are gRPC's INVALID_ARGUMENT and UNAVAILABLE codes. The stream itself stays
    // open.
    const QStringList refused = {"ADD %1", "REMOVE %1 cause 3"};
    const QStringList served = {"ADD %1", "CURRENT %1", "NO_CHANGE"};
    const Case cases[] = {
        {"a collection path as a document", [](RawListen &s, int id) { s.addDocuments(id, {"c"}); }, refused},
        {"a name with ..", [](RawListen &s, int id) { s.addDocuments(id, {"c/a/.."}); }, refused},
        {"an IN filter without a list",
         [](RawListen &s, int id) {
             s.addQuery(id, {}, "c", R"({"fieldFilter":{"field":{"fieldPath":"n"},"op":"IN","value":{"integerValue":"1"}}})");
         },
         refused},
        {"a bad resume token", [](RawListen &s, int id) { s.addDocuments(id, {"c/a"}, "nope"); }, refused},
        // As the platform's emulator: a query of no collection holds nothing, a deep filter is served.
        {"from: []",
         [this](RawListen &s, int id) {
             testing_support::v1::ListenRequest r;
             r.mutable_add_target()->set_target_id(id);
             r.mutable_add_target()->mutable_query()->set_parent(root());
             r.mutable_add_target()->mutable_query()->mutable_structured_query();
             s.send(r);
         },
         served},
        {"a filter 45 levels deep", [&deep](RawListen &s, int id) { s.addQuery(id, {}, "c", deep); }, served},
    };
    // Ids start at 2 so target 1 stays untouched. The cases take 2 to 7 in order, making the deep
    // filter target 7 and the injected fault target 8.
    int id = 1;
    for (const Case &c : cases) {
        c.add(*stream, ++id);
        QStringList expected;
        for (const QString &line : c.answer) expected << line.arg(id);
        EXPECT_EQ(next(*stream, size_t(expected.size())), expected) << c.what;
    }
    // An injected refusal is the same; the command line takes only a status for it.
    sandbox().injectFault(sandbox::Fault{QStringLiteral("firestore.listen"), 503, 0, false, 1});
    stream->addDocuments(++id, {"c/a"});
    EXPECT_EQ(next(*stream, 2), (QStringList{QStringLiteral("ADD %1").arg(id), QStringLiteral("REMOVE %1 cause 14").arg(id)}));

    // The first target, and the deep one, still follow the writes.
    setN("c/a", 3);
    // n=3 passes both n >= 2 filters: target 1 and the deep target 7. The empty-from target 6
    // holds nothing.
    EXPECT_EQ(next(*stream, 3), (QStringList{"change c/a [1]", "change c/a [7]", "NO_CHANGE"}));

    // A request that cannot be decoded ends its stream with an error.
    const grpc::Status status = testing_support::sendUndecodableListenRequest(
        "127.0.0.1:" + std::to_string(sandbox().listenPort()), projectId().toStdString(), token.toStdString());
    // Sent on a separate connection, so the main stream is not affected.
    EXPECT_EQ(status.error_code(), grpc::INVALID_ARGUMENT) << status.error_message();
}


TEST_F(ListenTest, StreamsOnOneQueryGetTheirOwnTargetIdsAndFieldMasks) {
    const auto write = [&](const QString &path, int n) {
        ASSERT_EQ(patch(documentsUrl(path),
                        {{"fields", {{"n", {{"integerValue", std::to_string(n)}}}, {"s", {{"stringValue", "x"}}}}}},
                        bearer(token))
                      .status,
                  200);
    };
    // Every document carries two fields, n and s, so a mask is visible in fields_size.
    write("c/a", 1);
    struct Watcher {
        int id;
        bool masked;  // asks for "n" only
        int atLeastN; // its filter
        int fields;   // what a document it is sent holds
    };
    // Two streams share target id 1 with the same filter, one uses id 2, one masks to n, and one
    // filters n >= 5. Each stream reports changes under its own id and mask.
    const Watcher watchers[] = {{1, false, 1, 2}, {2, false, 1, 2}, {1, true, 1, 1}, {1, false, 5, 2}};
    std::vector<std::unique_ptr<RawListen>> streams;
    std::vector<size_t> read;
    for (const Watcher &w : watchers) {
        streams.push_back(open());
        testing_support::v1::ListenRequest r;
        auto *target = r.mutable_add_target();
        target->set_target_id(w.id);
        target->mutable_query()->set_parent(root());
        auto *q = target->mutable_query()->mutable_structured_query();
        q->add_from()->set_collection_id("c");
        auto *f = q->mutable_where()->mutable_field_filter();
        f->mutable_field()->set_field_path("n");
        f->set_op(testing_support::v1::StructuredQuery::FieldFilter::GREATER_THAN_OR_EQUAL);
        f->mutable_value()->set_integer_value(w.atLeastN);
        if (w.masked) q->mutable_select()->add_fields()->set_field_path("n");
        streams.back()->send(r);
        // c/a has n=1, so a filter of n >= 1 starts with ADD, change, CURRENT and NO_CHANGE (4).
        // The n >= 5 stream lacks the change (3).
        const size_t initial = w.atLeastN <= 1 ? 4 : 3;
        EXPECT_TRUE(streams.back()->waitForCount(initial));
        read.push_back(initial);
    }
    // Joins three of the queries, not the fourth; then another joins all
    // four. Each write is let reach its streams first: two writes in one
    // pass would share one consistent point.
    write("c/a", 3);
    // Only the three streams with n >= 1 get c/a at 3. Waiting here keeps the c/b write in a later
    // pass.
    for (size_t i = 0; i < streams.size(); ++i)
        if (watchers[i].atLeastN <= 3) ASSERT_TRUE(streams[i]->waitForCount(read[i] + 2)) << i;
    write("c/b", 9);
    for (size_t i = 0; i < streams.size(); ++i) {
        const Watcher &w = watchers[i];
        const QString id = QStringLiteral("[%1]").arg(w.id);
        QStringList expected;
        if (w.atLeastN <= 3) expected << "change c/a " + id << "NO_CHANGE";
        expected << "change c/b " + id << "NO_CHANGE";
        ASSERT_TRUE(streams[i]->waitForCount(read[i] + size_t(expected.size()))) << i;
        const auto all = streams[i]->responses();
        const std::vector<testing_support::v1::ListenResponse> fresh(all.begin() + qsizetype(read[i]), all.end());
        EXPECT_EQ(testing_support::describeAll(fresh, root()), expected) << "stream " << i;
        for (const auto &r : fresh)
            if (r.has_document_change()) {
                // The masked stream's documents hold 1 field, the others 2.
                EXPECT_EQ(r.document_change().document().fields_size(), w.fields) << "stream " << i;
            }
    }
}

TEST_F(ListenTest, AStreamWhoseClientDoesNotReadIsEndedOnceItsQueueIsFull) {
    // A client that takes its first answers, then reads no more.
    auto stub = testing_support::v1::Firestore::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(sandbox().listenPort()), grpc::InsecureChannelCredentials()));
    grpc::ClientContext context;
    context.AddMetadata("authorization", "Bearer " + token.toStdString());
    // A stream the server never ends fails the test instead of holding it.
    context.set_deadline(std::chrono::system_clock::now() + testing_support::scaled(std::chrono::seconds(60)));
    auto idle = stub->Listen(&context);
    const std::string database = "projects/" + projectId().toStdString() + "/databases/(default)";
    testing_support::v1::ListenRequest add;
    add.set_database(database);
    add.mutable_add_target()->set_target_id(1);
    add.mutable_add_target()->mutable_query()->set_parent(root());
    add.mutable_add_target()->mutable_query()->mutable_structured_query()->add_from()->set_collection_id("big");
    ASSERT_TRUE(idle->Write(add));
    testing_support::v1::ListenResponse r;
    // After these three reads the client never reads again until the server has ended the stream.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(idle->Read(&r)) << "ADD, CURRENT, NO_CHANGE";

    // Far more than the queue holds (and the transport's buffers besides).
    constexpr int kDocuments = 40;
    // 40 documents of 900 KiB each, about 36 MB in one pass to the "big" collection. The idle
    // stream's target receives all of it.
    const std::string body(900 * 1024, 'x');
    Json docs = Json::array();
    for (int i = 0; i < kDocuments; ++i) docs.push_back({{"path", "big/d" + std::to_string(i)}, {"data", {{"s", body}}}});
    sandbox().seed(Json{{"documents", docs}});

    // Two writes that only a reading stream watches, in turn: once the second
    // arrives, the pass that carried the large documents is over.
    auto witness = open();
    witness->addDocuments(1, {"m/1", "m/2"});
    // The witness target's initial messages are consumed so its later changes compare cleanly.
    next(*witness, 3);
    sandbox().seed(Json{{"documents", Json::array({{{"path", "m/1"}, {"data", {{"n", 1}}}}})}});
    EXPECT_EQ(next(*witness, 2), (QStringList{"change m/1 [1]", "NO_CHANGE"}));
    sandbox().seed(Json{{"documents", Json::array({{{"path", "m/2"}, {"data", {{"n", 2}}}}})}});
    EXPECT_EQ(next(*witness, 2), (QStringList{"change m/2 [1]", "NO_CHANGE"}));

    // What was queued past what the transport held is gone, and the stream with it.
    int changes = 0;
    while (idle->Read(&r)) changes += r.has_document_change() ? 1 : 0;
    const grpc::Status status = idle->Finish();
    EXPECT_EQ(status.error_code(), grpc::RESOURCE_EXHAUSTED) << status.error_message();
    EXPECT_LT(changes, kDocuments);
    // The server goes on serving the others.
    setN("m/1", 3);
    EXPECT_EQ(next(*witness, 2), (QStringList{"change m/1 [1]", "NO_CHANGE"}));
}

} // namespace

// Many clients at once are served side by side: their writes to one document
// all land, a fault for three requests hits three of them, the log holds each
// request, and the stream never shows an older version after a newer one.
TEST_F(ListenTest, WritesFromManyClientsAtOnceAllLandAndReachTheStreamInCommitOrder) {
    // c/hot starts at n=0, and its documents target yields the 4 initial messages below.
    setN("c/hot", 0);
    auto stream = open();
    stream->addDocuments(1, {"c/hot"});
    ASSERT_EQ(next(*stream, 4).size(), 4);
    // The log is cleared so the count later covers only the 200 writes. The fault then fails
    // exactly 3 of them with 503.
    sandbox().clearRecordedRequests();
    sandbox().injectFault(sandbox::Fault{QStringLiteral("firestore"), 503, 0, false, 3});

    constexpr int kClients = 8;
    constexpr int kEach = 25;
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    std::map<int, int> statuses;
    int answered = 0;
    // A std::function, so each finished handler can send its client's next write. Every client
    // therefore has one request in flight, and the 8 clients run side by side.
    std::function<void(int, int)> write = [&](int client, int i) {
        QNetworkRequest r(documentsUrl(QStringLiteral("c/hot")));
        r.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Each value is unique: client 3's write 7 sends 3007. The stored value thus names the
        // write that landed last.
        const QByteArray body = QStringLiteral(R"({"fields":{"n":{"integerValue":"%1"}}})").arg(client * 1000 + i).toUtf8();
        QNetworkReply *reply = clients[size_t(client)]->sendCustomRequest(r, "PATCH", body);
        // Parenting the handler to the reply drops the connection when the reply is deleted.
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, client, i] {
            reply->deleteLater();
            ++statuses[reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()];
            ++answered;
            if (i + 1 < kEach) write(client, i + 1);
        });
    };
    for (int c = 0; c < kClients; ++c) clients.push_back(std::make_unique<QNetworkAccessManager>());
    for (int c = 0; c < kClients; ++c) write(c, 0);
    // 8 clients times 25 writes is 200 answers, 197 of them 200 and 3 of them 503. Each request,
    // failed or not, gets one log row.
    ASSERT_TRUE(testing_support::waitUntil([&] { return answered == kClients * kEach; }, std::chrono::seconds(60)));
    EXPECT_EQ(statuses[503], 3);
    EXPECT_EQ(statuses[200], kClients * kEach - 3);
    EXPECT_EQ(int(sandbox().recordedRequests().size()), kClients * kEach);

    const auto stored = get(documentsUrl(QStringLiteral("c/hot")), bearer(token));
    ASSERT_EQ(stored.status, 200);
    const std::string last = stored.json()["fields"]["n"]["integerValue"].get<std::string>();
    // The stream's last document change must carry the stored value. The loop scans from the end
    // for the newest change.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        const auto all = stream->responses();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->has_document_change()) return it->document_change().document().fields().at("n").integer_value() == std::stoll(last);
        return false;
    })) << "the stream did not end on the stored version " << last;
    // A default Timestamp is zero, so the first change always passes. Each later one must be
    // strictly newer than the one before.
    google::protobuf::Timestamp previous;
    for (const auto &r : stream->responses()) {
        if (!r.has_document_change()) continue;
        const auto &t = r.document_change().document().update_time();
        EXPECT_TRUE(t.seconds() > previous.seconds() || (t.seconds() == previous.seconds() && t.nanos() > previous.nanos()))
            << "an older version came after a newer one";
        previous = t;
    }
}
