// Firestore client pieces that need no server: field paths, error
// envelopes, request URLs, and the refusals that must happen before any request.

#include "platform/auth/firebase_auth.h"
#include "platform/errors.h"
#include "platform/firestore/field_path.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/rest_error.h"
#include "support/task_runner.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::firestore;
using testing_support::runTask;

// Each segment is quoted only when needed: a plain identifier stays as it is, while a name with a
// space, a leading digit or a non-ASCII letter gets backquotes. The table states the expected
// canonical text for each input.
TEST(FirestoreFieldPath, CanonicalFormQuotesWhatTheGrammarNeeds) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"status", "status"},
        {"status_frete.publicado", "status_frete.publicado"},
        {"chave CTE", "`chave CTE`"},
        {"m.a b", "m.`a b`"},
        {"1abc", "`1abc`"},
        {"a.`b.c`", "a.`b.c`"},
        {"`it``s`", "its"},
        {"ção", "`ção`"},
    };
    for (const auto &c : cases) EXPECT_EQ(field_path::canonical(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // Splitting takes off the backquotes and keeps a dot that sits inside them as part of the
    // name.
    EXPECT_EQ(field_path::split("a.`b.c`.d"), (QStringList{"a", "b.c", "d"}));
    // A backquote and a backslash inside the name are each escaped with a backslash before the
    // name is wrapped in backquotes.
    EXPECT_EQ(field_path::quoteName("a`b\\c"), "`a\\`b\\\\c`");
    // An empty path, an empty segment, a leading or trailing dot and an unclosed backquote must
    // each throw.
    for (const char *bad : {"", "a..b", ".a", "a.", "`open"}) EXPECT_THROW(field_path::split(bad), PlatformError) << bad;
}

// The second assign adds "vinculado" beside "publicado" in the same "status" map rather than
// replacing that map.
TEST(FirestoreFieldPath, AssignBuildsNestedMaps) {
    ValueMap fields;
    field_path::assign(fields, {"status", "publicado"}, true);
    field_path::assign(fields, {"status", "vinculado"}, false);
    field_path::assign(fields, {"preco"}, 10.5);
    EXPECT_EQ(fields["status"]["publicado"], Value(true));
    EXPECT_EQ(fields["status"]["vinculado"], Value(false));
    EXPECT_TRUE(fields["preco"].isDouble());
}

// The kind comes from the envelope's status and not from the HTTP code; both 409 rows map to
// different kinds. A body that is not an envelope yields "HTTP <code>: <body>", or just "HTTP
// <code>" when empty, and an envelope wrapped in an array is unwrapped.
TEST(FirestoreErrors, EnvelopesBecomeTypedFailures) {
    const struct {
        int http;
        const char *body;
        ErrorKind kind;
        const char *message;
    } cases[] = {
        {404, R"({"error":{"code":404,"message":"Document \"x\" not found.","status":"NOT_FOUND"}})", ErrorKind::NotFound, "Document \"x\" not found."},
        {403, R"({"error":{"code":403,"message":"Missing or insufficient permissions.","status":"PERMISSION_DENIED"}})", ErrorKind::Permission, "Missing or insufficient permissions."},
        {400, R"({"error":{"code":400,"message":"stale","status":"FAILED_PRECONDITION"}})", ErrorKind::PreconditionFailed, "stale"},
        {409, R"({"error":{"code":409,"message":"Document already exists: p","status":"ALREADY_EXISTS"}})", ErrorKind::AlreadyExists, "Document already exists: p"},
        {409, R"({"error":{"code":409,"message":"contention","status":"ABORTED"}})", ErrorKind::Aborted, "contention"},
        {401, R"({"error":{"code":401,"message":"no token","status":"UNAUTHENTICATED"}})", ErrorKind::Unauthenticated, "no token"},
        {400, R"({"error":{"code":400,"message":"bad","status":"INVALID_ARGUMENT"}})", ErrorKind::InvalidArgument, "bad"},
        {503, R"({"error":{"code":503,"message":"down","status":"UNAVAILABLE"}})", ErrorKind::Unavailable, "down"},
        {500, R"({"error":{"code":500,"message":"oops","status":"INTERNAL"}})", ErrorKind::Internal, "oops"},
        {404, "Not Found", ErrorKind::NotFound, "HTTP 404: Not Found"},
        {503, "", ErrorKind::Unavailable, "HTTP 503"},
        {400, R"([{"error":{"code":400,"message":"wrapped","status":"INVALID_ARGUMENT"}}])", ErrorKind::InvalidArgument, "wrapped"},
    };
    // throwFailedReply must throw for every row; falling through records a failure, and the loop
    // goes on to the next row.
    for (const auto &c : cases) {
        try {
            throwFailedReply(c.http, QByteArray(c.body));
            ADD_FAILURE() << "no throw for " << c.body;
        } catch (const PlatformError &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.body;
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.body;
            EXPECT_EQ(e.httpStatus(), c.http) << c.body;
            // Only the NotFound kind may come as the NotFoundError subtype, and every other kind
            // must not.
            EXPECT_EQ(c.kind == ErrorKind::NotFound, dynamic_cast<const NotFoundError *>(&e) != nullptr) << c.body;
        }
    }
}

// Space, colon, plus, question mark and hash are percent-encoded in the path, so none of them
// starts a query or fragment. The suffix ":runQuery" joins the documents path with no slash, and
// the trailing slash of baseUrl is not doubled.
TEST(FirestoreUrls, EachSegmentIsPercentEncoded) {
    detail::Connection c;
    c.projectId = "proj";
    c.baseUrl = "http://127.0.0.1:9/";
    const QUrl url = c.url({"cte", "2024-05-07 05:28:49.176"}, {}, {{"updateMask.fieldPaths", "`chave CTE`"}});
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              "http://127.0.0.1:9/v1/projects/proj/databases/(default)/documents/cte/2024-05-07%2005%3A28%3A49.176"
              "?updateMask.fieldPaths=%60chave%20CTE%60");
    EXPECT_EQ(c.url({}, ":runQuery").toString(QUrl::FullyEncoded),
              "http://127.0.0.1:9/v1/projects/proj/databases/(default)/documents:runQuery");
    EXPECT_EQ(c.url({"a+b", "x?y#z"}).toString(QUrl::FullyEncoded),
              "http://127.0.0.1:9/v1/projects/proj/databases/(default)/documents/a%2Bb/x%3Fy%23z");
}

// A loopback port that counts connections: what must be refused locally never reaches it.
class CountingServer {
public:
    // Listening on port 0 takes a free loopback port; each connection is counted and closed at
    // once.
    CountingServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (auto *s = m_server.nextPendingConnection()) {
                ++connections;
                s->close();
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int connections = 0;

private:
    QTcpServer m_server;
};

// A task that does not throw yields Internal, which no check in this file expects, so the check
// fails.
template <class Task>
ErrorKind failureKind(Task task) {
    try {
        runTask(std::move(task));
    } catch (const PlatformError &e) {
        return e.kind();
    }
    return ErrorKind::Internal; // did not fail: no test expects that
}

// An id holding a slash would address another path, so every read, write, sub-collection call and
// commit using it must fail as InvalidArgument. The connection count of zero at the end shows that
// no request was sent.
TEST(FirestoreIds, BadIdsAreRefusedBeforeAnyRequest) {
    CountingServer server;
    Firestore db("proj", Firestore::fixedToken("t"), server.url());
    const auto slashed = db.collection("fretes").document("a/b");
    const auto empty = db.collection("fretes").document("");

    EXPECT_EQ(failureKind(slashed.get()), ErrorKind::InvalidArgument);
    EXPECT_EQ(failureKind(slashed.set({{"a", 1}})), ErrorKind::InvalidArgument);
    EXPECT_EQ(failureKind(slashed.update({{"a", 1}})), ErrorKind::InvalidArgument);
    EXPECT_EQ(failureKind(slashed.remove()), ErrorKind::InvalidArgument);
    EXPECT_EQ(failureKind(slashed.collection("galpoes").get()), ErrorKind::InvalidArgument);
    EXPECT_EQ(failureKind(slashed.collection("galpoes").add({{"a", 1}})), ErrorKind::InvalidArgument);
    EXPECT_EQ(failureKind(db.collection("a/b").get()), ErrorKind::InvalidArgument);
    EXPECT_EQ(failureKind(db.commit({Write::set(db.collection("c").document("ok"), {}), Write::remove(slashed)})),
              ErrorKind::InvalidArgument);

    // An empty id: a read is simply "not found", a write or delete is refused.
    EXPECT_EQ(failureKind(empty.get()), ErrorKind::NotFound);
    // The empty id's not-found is checked as the NotFoundError type, beyond its kind.
    EXPECT_THROW(runTask(empty.get()), NotFoundError);
    EXPECT_FALSE(runTask(empty.exists()));
    EXPECT_EQ(failureKind(empty.set({{"a", 1}})), ErrorKind::InvalidArgument);
    EXPECT_EQ(failureKind(empty.update({{"a", 1}})), ErrorKind::InvalidArgument);
    EXPECT_EQ(failureKind(empty.remove()), ErrorKind::InvalidArgument);

    // Streams report the refusal as an error event.
    std::optional<ErrorKind> streamed;
    // A stream cannot throw to the caller, so the refusal comes through the error callback;
    // waitUntil lets that event arrive.
    auto sub = slashed.stream().listen([](const Document &) {}, [&](const PlatformError &e) { streamed = e.kind(); });
    ASSERT_TRUE(testing_support::waitUntil([&] { return streamed.has_value(); }));
    EXPECT_EQ(*streamed, ErrorKind::InvalidArgument);

    EXPECT_EQ(server.connections, 0);
}

// The singletons are reset at the start and at the end so this test neither depends on nor leaks
// into others. instance() throws before initialize, and a second initialize throws even with the
// same arguments.
TEST(FirestoreSingleton, CreatedOnceAndRequiredBeforeUse) {
    Firestore::resetInstanceForTesting();
    EXPECT_THROW(Firestore::instance(), PlatformError);
    Firestore::initialize("proj", Firestore::fixedToken("t"));
    EXPECT_EQ(Firestore::instance().projectId(), "proj");
    EXPECT_THROW(Firestore::initialize("other", Firestore::fixedToken("t")), PlatformError);
    Firestore::resetInstanceForTesting();

    auth::FirebaseAuth::resetInstanceForTesting();
    EXPECT_THROW(auth::FirebaseAuth::instance(), PlatformError);
    auth::FirebaseAuth::initialize("key", std::make_shared<auth::MemoryTokenStore>());
    EXPECT_THROW(auth::FirebaseAuth::initialize("key", std::make_shared<auth::MemoryTokenStore>()), PlatformError);
    EXPECT_FALSE(auth::FirebaseAuth::instance().isSignedIn());
    auth::FirebaseAuth::resetInstanceForTesting();
}
