// The Firestore client against the sandbox over real HTTP, signed in through
// the authentication client as the program is.

#include "platform/auth/firebase_auth.h"
#include "platform/errors.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/live_status.h"
#include "platform/firestore/watch.h"
#include "platform/settings/settings.h"
#include "support/console_capture.h"
#include "support/sandbox_fixture.h"
#include "support/tcp_relay.h"
#include "support/task_runner.h"

#include <QElapsedTimer>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;
using namespace platform::firestore;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Runs the task to the end and gives back the kind of the PlatformError it throws, or nullopt when
// it finishes without one; any other exception goes on up to the test.
template <class Task>
std::optional<ErrorKind> failureOf(Task task) {
    try {
        runTask(std::move(task));
    } catch (const PlatformError &e) {
        return e.kind();
    }
    return std::nullopt;
}

// Counts the sandbox's recorded requests whose "route" equals the given route; a record without a
// route reads as an empty text and never matches. The log only grows during a test, so tests take
// a count before a step and compare the difference afterwards.
int countRequests(sandbox::Sandbox &box, const QString &route) {
    int n = 0;
    for (const auto &r : box.recordedRequests())
        if (QString::fromStdString(r.value("route", "")) == route) ++n;
    return n;
}

// Each test gets a sandbox, a fresh account signed up through FirebaseAuth with tokens kept in
// memory, and a Firestore client whose tokens come from that account.
class FirestoreClientTest : public testing_support::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        Settings s = Settings::current();
        // The stream poll interval is set to 20 ms for every test, so polled streams deliver
        // changes well within the waits below.
        s.set(keys::streamPollMs, "20");
        Settings::setCurrent(s);
        auth = std::make_unique<auth::FirebaseAuth>(apiKey(), std::make_shared<auth::MemoryTokenStore>());
        // The account exists and is signed in before the client is made;
        // CallsWithoutAValidTokenAreRefused shows that once the account signs out, the same
        // client's calls are refused.
        runTask(auth->signUp("empresa@example.com", "senha-forte-1"));
        db = std::make_unique<Firestore>(projectId(), Firestore::tokensFrom(*auth));
    }
    // The client goes before the auth object: its token source was made from *auth, so it must not
    // outlive it.
    void TearDown() override {
        db.reset();
        auth.reset();
        SandboxFixture::TearDown();
    }

    std::unique_ptr<auth::FirebaseAuth> auth;
    std::unique_ptr<Firestore> db;
};

// A sandbox serves a Listen stream only when the current settings carry a listen port; otherwise
// the Listen-only tests are skipped.
bool sandboxListens() { return Settings::current().has(keys::firestoreListenPort); }
// Expands to a bare if statement, so it is used as the first statement of a test body; GTEST_SKIP
// returns from the test.
#define SKIP_UNLESS_SANDBOX_LISTENS() \
    if (!sandboxListens()) GTEST_SKIP() << "this sandbox serves no Listen stream"

// The stream behaviours hold whether the Listen stream or polling serves them.
class FirestoreStreamTest : public FirestoreClientTest, public ::testing::WithParamInterface<const char *> {
protected:
    // The live mode is written after the base SetUp has changed the settings, so each
    // instantiation runs with its own mode on top of the fixture's poll interval.
    void SetUp() override {
        FirestoreClientTest::SetUp();
        Settings s = Settings::current();
        s.set(keys::firestoreLiveMode, GetParam());
        Settings::setCurrent(s);
    }
    // True only for the "listen" parameter on a sandbox that serves Listen; a "listen" run on a
    // sandbox without a port takes the polling branches of the tests.
    bool listening() const { return QLatin1String(GetParam()) == QLatin1String("listen") && sandboxListens(); }
    // The sum of all three REST read routes (single get, list and runQuery); tests served by the
    // Listen stream expect it to stay at zero.
    int reads() {
        return countRequests(sandbox(), "firestore.get") + countRequests(sandbox(), "firestore.list")
            + countRequests(sandbox(), "firestore.runQuery");
    }
};

// Every TEST_P of FirestoreStreamTest runs twice, once with "listen" and once with "poll".
INSTANTIATE_TEST_SUITE_P(LiveModes, FirestoreStreamTest, ::testing::Values("listen", "poll"));

// The Watch is reached through a connection taken from a collection reference; the name "x" only
// supplies a reference, and nothing is read from it.
detail::Watch &watchOf(const Firestore &db) { return detail::Watch::of(db.collection("x").connection()); }

} // namespace

// A document written with every kind of value must come back with the same fields, kinds, id and
// path, and a missing document must show up as NotFound on get and as false from exists.
TEST_F(FirestoreClientTest, CrudKeepsKindsAndReportsMissingDocuments) {
    // Ids may be date-time texts with blanks and colons.
    const auto ref = db->collection("registros").document("2024-05-07 05:28:49.176");
    const ValueMap fields{
        {"nCT", 41}, {"preco", 1500.0}, {"peso", 12.5}, {"chave CTE", "3524"}, {"ativo", true}, {"nada", Value::null()},
        {"quando", Value::timestampMicros(1715059729176094)}, {"foto", Value::bytes(QByteArray("\x00\xff", 2))},
        {"lista", ValueList{1, 2.0, "x"}}, {"mapa", ValueMap{{"uf", "PR"}, {"n", 3}}},
    };
    runTask(ref.set(fields));
    const Document got = runTask(ref.get());
    EXPECT_EQ(got.id, "2024-05-07 05:28:49.176");
    EXPECT_EQ(got.path, "registros/2024-05-07 05:28:49.176");
    EXPECT_EQ(got.fields, fields);
    // The kinds are checked on their own besides the map comparison: 41 must come back an integer,
    // 1500.0 a double, and the 2.0 inside the list a double too.
    EXPECT_TRUE(got["nCT"].isInteger());
    EXPECT_TRUE(got["preco"].isDouble());
    EXPECT_TRUE(got["lista"].toList()[1].isDouble());
    // The update time is set by the server on the write, so any value above zero shows it was
    // filled in from the answer.
    EXPECT_GT(got.updateTimeMicros, 0);
    EXPECT_TRUE(runTask(ref.exists()));

    // set replaces the whole document.
    runTask(ref.set({{"nCT", 42}}));
    EXPECT_EQ(runTask(ref.get()).fields, (ValueMap{{"nCT", 42}}));

    // add makes the document under an id the client does not choose; the test only needs the id to
    // be non-empty and to lead back to the same document.
    const Document added = runTask(db->collection("fretes").add({{"preco_frete", 10.0}}));
    EXPECT_FALSE(added.id.isEmpty());
    EXPECT_EQ(runTask(db->collection("fretes").document(added.id).get())["preco_frete"], Value(10.0));

    runTask(ref.remove());
    // A missing document throws NotFoundError from get, while exists answers false without
    // throwing and a second remove succeeds.
    EXPECT_THROW(runTask(ref.get()), NotFoundError);
    EXPECT_FALSE(runTask(ref.exists()));
    EXPECT_NO_THROW(runTask(ref.remove())); // deleting what is not there is no failure
    EXPECT_EQ(failureOf(db->collection("registros").document("nunca").get()), ErrorKind::NotFound);
}

// update touches only the listed field paths: a dot steps into a map, backquotes make "a.b" a
// single key, a key with a blank such as "chave CTE" is one top-level field, and an empty Value
// deletes the field.
TEST_F(FirestoreClientTest, UpdateChangesOnlyTheGivenPathsAndNeedsTheDocument) {
    const auto ref = db->collection("fretes").document("f1");
    runTask(ref.set({{"status", ValueMap{{"publicado", true}, {"vinculado", false}}}, {"preco", 10.0}, {"chave CTE", "a"}}));
    runTask(ref.update({{"status.vinculado", true}, {"chave CTE", "b"}, {"novo.`a.b`", 1}, {"preco", Value()}}));
    const Document d = runTask(ref.get());
    // Only "vinculado" changed inside "status"; "publicado" kept its value, so the map was merged
    // and not replaced.
    EXPECT_EQ(d["status"], Value(ValueMap{{"publicado", true}, {"vinculado", true}}));
    EXPECT_EQ(d["chave CTE"], Value("b"));
    EXPECT_EQ(d["novo"]["a.b"], Value(1));
    EXPECT_FALSE(d.contains("preco")); // a missing value deletes the field

    const auto missing = db->collection("fretes").document("nao-existe");
    // update needs an existing document: on a missing one it fails as NotFound and does not create
    // it.
    EXPECT_THROW(runTask(missing.update({{"a", 1}})), NotFoundError);
    EXPECT_FALSE(runTask(missing.exists())); // and nothing was created
}

// create fails on an existing document; updatedAt(seen) holds only while the document is unchanged
// since it was read, and a commit applies all of its writes or none of them.
TEST_F(FirestoreClientTest, PreconditionsGuardWrites) {
    const auto ref = db->collection("empresas").document("12345678000190");
    runTask(ref.create({{"n", 1}}));
    EXPECT_EQ(failureOf(ref.create({{"n", 2}})), ErrorKind::AlreadyExists);

    const Document seen = runTask(ref.get());
    // Nothing has written since the read, so this update passes; it also moves the update time on,
    // which makes `seen` stale for the three calls below.
    runTask(ref.update({{"n", 2}}, Precondition::updatedAt(seen)));
    // Someone wrote after `seen`: the stale update is refused and changes nothing.
    EXPECT_EQ(failureOf(ref.update({{"n", 3}}, Precondition::updatedAt(seen))), ErrorKind::PreconditionFailed);
    EXPECT_EQ(failureOf(ref.set({{"n", 3}}, Precondition::updatedAt(seen))), ErrorKind::PreconditionFailed);
    EXPECT_EQ(failureOf(ref.remove(Precondition::updatedAt(seen))), ErrorKind::PreconditionFailed);
    EXPECT_EQ(runTask(ref.get())["n"], Value(2));

    // A commit is all or nothing.
    const auto other = db->collection("empresas").document("outra");
    // The set of "outra" alone would succeed, but the stale update in the same commit fails, so
    // "outra" must not exist afterwards.
    EXPECT_EQ(failureOf(db->commit({Write::set(other, {{"x", 1}}), Write::update(ref, {{"n", 9}}, Precondition::updatedAt(seen))})),
              ErrorKind::PreconditionFailed);
    EXPECT_FALSE(runTask(other.exists()));
    // With both writes valid the commit returns one result per write, here two: "outra" is created
    // and the company document is removed.
    const auto results = runTask(db->commit({Write::set(other, {{"x", 1}}), Write::remove(ref, Precondition::mustExist())}));
    EXPECT_EQ(results.size(), 2);
    EXPECT_TRUE(runTask(other.exists()));
    EXPECT_FALSE(runTask(ref.exists()));
}

// Queries with several where clauses return only documents matching all of them; the expected
// lists are given in document-id order.
TEST_F(FirestoreClientTest, QueriesJoinFiltersWithAnd) {
    const auto fretes = db->collection("fretes");
    runTask(fretes.document("a").set({{"id_empresa", "c1"}, {"status", "publicado"}, {"interessados", ValueList{"m1", "m2"}}, {"n", 3}}));
    runTask(fretes.document("b").set({{"id_empresa", "c1"}, {"status", "vinculado"}, {"interessados", ValueList{"m2"}}, {"n", 1}}));
    runTask(fretes.document("c").set({{"id_empresa", "c2"}, {"status", "publicado"}, {"interessados", ValueList{"m1"}}, {"n", 2}}));

    auto ids = [](const QList<Document> &docs) {
        QStringList out;
        for (const auto &d : docs) out << d.id;
        return out;
    };
    EXPECT_EQ(ids(runTask(fretes.whereEqualTo("id_empresa", "c1").get())), (QStringList{"a", "b"}));
    EXPECT_EQ(ids(runTask(fretes.whereEqualTo("id_empresa", "c1").whereEqualTo("status", "publicado").get())), QStringList{"a"});
    EXPECT_EQ(ids(runTask(fretes.whereArrayContains("interessados", "m1").get())), (QStringList{"a", "c"}));
    EXPECT_EQ(ids(runTask(fretes.whereArrayContains("interessados", "m2").whereEqualTo("status", "vinculado").get())),
              QStringList{"b"});
    EXPECT_TRUE(runTask(fretes.whereEqualTo("id_empresa", "c9").get()).isEmpty());
    // orderBy with true sorts descending: with n being 3 for a, 1 for b and 2 for c, the order is
    // a, c, b, and limit(2) keeps a and c.
    EXPECT_EQ(ids(runTask(fretes.orderBy("n", true).limit(2).get())), (QStringList{"a", "c"}));
    // Integer 1 and double 1.0 are equal to the service as numbers.
    EXPECT_EQ(ids(runTask(fretes.whereEqualTo("n", 1.0).get())), QStringList{"b"});

    // Sub-collections query under their own parent only.
    runTask(db->collection("empresas").document("c1").collection("galpoes").document("g").set({{"id_empresa", "c1"}}));
    // A slash path to a sub-collection reaches the same place as
    // collection().document().collection(); the fretes documents that also have id_empresa "c1"
    // are not part of the answer.
    EXPECT_EQ(ids(runTask(db->collection("empresas/c1/galpoes").whereEqualTo("id_empresa", "c1").get())), QStringList{"g"});
}

// A read of a whole collection stops at 1024 documents, while a filtered query over the same
// documents returns all of them.
TEST_F(FirestoreClientTest, WholeCollectionReadStopsAtItsFirst1024Documents) {
    nlohmann::ordered_json docs = nlohmann::ordered_json::array();
    // The ids are padded to four digits, so their text order is their numeric order: n0000 comes
    // first and n1023 is the 1024th.
    for (int i = 0; i < 1030; ++i)
        docs.push_back({{"path", QStringLiteral("notificacoes/n%1").arg(i, 4, 10, QLatin1Char('0')).toStdString()},
                        {"fields", {{"i", {{"integerValue", std::to_string(i)}}}}}});
    sandbox().seed({{"documents", docs}});
    const QList<Document> all = runTask(db->collection("notificacoes").get(), std::chrono::seconds(60));
    ASSERT_EQ(all.size(), 1024);
    EXPECT_EQ(all.first().id, "n0000");
    EXPECT_EQ(all.last().id, "n1023");
    // A filtered query returns every match.
    EXPECT_EQ(runTask(db->collection("notificacoes").where("i", Query::Op::GreaterThanOrEqual, 0).get(),
                      std::chrono::seconds(60)).size(), 1030);
}

// Resumes once count reaches target, or after limit.
QCoro::Task<void> untilAtLeast(const int &count, int target, std::chrono::milliseconds limit) {
    // count is read through a reference, so the loop sees increments made by the other
    // transaction's body while it sleeps in 2 ms steps; once the limit has passed it returns
    // anyway and the caller goes on.
    QElapsedTimer waited;
    waited.start();
    while (count < target && waited.elapsed() < limit.count()) co_await QCoro::sleepFor(std::chrono::milliseconds(2));
}

// Two clients increment one counter in transactions that are made to overlap; the server must
// abort one commit, and its rerun must read the committed value.
TEST_F(FirestoreClientTest, ConcurrentTransactionsOnOneCounterNeverShareANumber) {
    const auto counter = db->collection("registros").document("contador");
    runTask(counter.set({{"n", 0}}));
    // A second client, as a second computer would be.
    Firestore other(projectId(), Firestore::tokensFrom(*auth));

    // Shared across both bodies: attempts counts every run of a body, reads counts reads made so
    // far in either transaction.
    int attempts = 0, reads = 0;
    const auto limit = testing_support::scaled(std::chrono::seconds(10));
    qint64 first = 0, second = 0;
    // Builds a transaction body that writes its outcome through `result`; the pointer is captured
    // by value, everything else by reference.
    auto take = [&](qint64 *result) {
        return [&, result](Transaction &tx) -> QCoro::Task<void> {
            ++attempts;
            const Document d = co_await tx.get(counter);
            // Both read before either commits, however the machine schedules
            // them: one of the two commits must then fail and run again.
            ++reads;
            // On the first attempts both bodies read n as 0 and wait here for each other, so both
            // compute 1; one commit succeeds, the other is aborted and reruns, this time passing
            // the wait at once because reads is already at least 2, reading 1 and writing 2. That
            // gives the values 1 and 2 and at least three attempts.
            co_await untilAtLeast(reads, 2, limit);
            const qint64 next = d["n"].toInteger() + 1;
            tx.update(counter, {{"n", next}});
            *result = next; // the last attempt's value is the one committed
        };
    };
    // The bodies are kept in named variables that stay alive until both transactions have
    // finished, since a body may be run more than once.
    auto bodyA = take(&first);
    auto bodyB = take(&second);
    // Both transactions are started before either is awaited, so they run at the same time on two
    // clients.
    auto a = db->runTransaction(bodyA);
    auto b = other.runTransaction(bodyB);
    runTask(std::move(a));
    runTask(std::move(b));

    EXPECT_NE(first, second);
    EXPECT_EQ(std::max(first, second), 2);
    EXPECT_EQ(runTask(counter.get())["n"], Value(2));
    EXPECT_GE(attempts, 3) << "one of the two should have been aborted and run again";

    // A failing body rolls back and writes nothing.
    auto failing = [&](Transaction &tx) -> QCoro::Task<void> {
        co_await tx.get(counter);
        tx.update(counter, {{"n", 100}});
        throw PlatformError(ErrorKind::Internal, "desistiu");
    };
    EXPECT_THROW(runTask(db->runTransaction(failing)), PlatformError);
    EXPECT_EQ(runTask(counter.get())["n"], Value(2));

    // A missing document reads as absent inside a transaction.
    std::optional<Document> found = Document{};
    auto probe = [&](Transaction &tx) -> QCoro::Task<void> { found = co_await tx.find(db->collection("registros").document("x")); };
    runTask(db->runTransaction(probe));
    EXPECT_FALSE(found.has_value());
}

// A document stream first delivers the current state, then each change; a delete arrives once as a
// NotFound error, and a new document at the same path is delivered again.
TEST_P(FirestoreStreamTest, DocumentStreamSeesChangesAndDeletion) {
    const auto ref = db->collection("fretes").document("vivo");
    runTask(ref.set({{"status", "publicado"}}));
    QList<QString> seen;
    QList<ErrorKind> errors;
    // The callbacks capture local lists by reference, so the subscription must be cancelled or
    // destroyed before they go out of scope.
    auto sub = ref.stream().listen([&](const Document &d) { seen << d["status"].toString(); },
                                   [&](const PlatformError &e) { errors << e.kind(); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    runTask(ref.update({{"status", "vinculado"}}));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QList<QString>{"publicado", "vinculado"}));
    runTask(ref.remove());
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QList<ErrorKind>{ErrorKind::NotFound});
    // Reported once while it stays deleted; a new document is delivered again.
    runTask(ref.set({{"status", "publicado"}}));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(errors.size(), 1);

    // After cancel the listener must get nothing more; the two branches below check this in the
    // way each mode allows.
    sub.cancel();
    // No firestore.get happens anywhere in this test, so any read of that route would have come
    // from the stream itself.
    if (listening()) {
        // A listener left on the same stream: once it has the change, the
        // cancelled one would have had it too.
        QList<QString> witness;
        auto other = ref.stream().listen([&](const Document &d) { witness << d["status"].toString(); });
        runTask(ref.update({{"status", "finalizado"}}));
        ASSERT_TRUE(waitUntil([&] { return witness.contains("finalizado"); }));
        EXPECT_EQ(seen.size(), 3);
        EXPECT_EQ(countRequests(sandbox(), "firestore.get"), 0) << "a listened document was read";
        return;
    }
    // In polling mode the change is written, then reads are counted from here while a collection
    // stream polls at the same interval; after five of its reads, at most one more read of the
    // document is tolerated.
    runTask(ref.update({{"status", "finalizado"}}));
    const int before = countRequests(sandbox(), "firestore.get");
    // A polled collection reads at the same pace: five of its reads would
    // have been five reads of the document.
    const auto collectionReads = [&] {
        return countRequests(sandbox(), "firestore.list") + countRequests(sandbox(), "firestore.runQuery");
    };
    const int paceBefore = collectionReads();
    auto pace = db->collection("ritmo").stream().listen([](const QList<Document> &) {});
    ASSERT_TRUE(waitUntil([&] { return collectionReads() - paceBefore >= 5; }));
    EXPECT_EQ(seen.size(), 3);
    EXPECT_LE(countRequests(sandbox(), "firestore.get") - before, 1) << "polling went on after cancel";
}

// A collection stream and a query stream over the same collection each follow their documents:
// documents entering, leaving the query and deleted are delivered, and an unchanged answer
// delivers no event.
TEST_P(FirestoreStreamTest, CollectionAndQueryStreamsFollowTheirDocuments) {
    const auto galpoes = db->collection("empresas/c1/galpoes");
    QList<int> sizes;
    QStringList allActive; // the active documents in the collection stream's last event
    QList<QStringList> matched;
    auto all = galpoes.stream().listen([&](const QList<Document> &docs) {
        sizes << int(docs.size());
        allActive.clear();
        for (const auto &d : docs)
            if (d["ativo"].toBool()) allActive << d.id;
    });
    auto some = galpoes.whereEqualTo("ativo", true).stream().listen([&](const QList<Document> &docs) {
        QStringList ids;
        for (const auto &d : docs) ids << d.id;
        matched << ids;
    });
    // Both streams first report the empty collection: size 0 and an empty match list.
    ASSERT_TRUE(waitUntil([&] { return sizes.size() == 1 && matched.size() == 1; }));
    EXPECT_EQ(sizes.first(), 0);
    runTask(galpoes.document("g1").set({{"ativo", true}}));
    runTask(galpoes.document("g2").set({{"ativo", false}}));
    // After g1 (active) and g2 (inactive) are written, the collection has two documents and the
    // query matches g1 only.
    ASSERT_TRUE(waitUntil([&] { return !sizes.isEmpty() && sizes.last() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return matched.last() == QStringList{"g1"}; }));
    runTask(galpoes.document("g2").update({{"ativo", true}}));
    ASSERT_TRUE(waitUntil([&] { return matched.last() == (QStringList{"g1", "g2"}); }));
    // Each stream polls on its own: the collection's may see the change later.
    ASSERT_TRUE(waitUntil([&] { return allActive == (QStringList{"g1", "g2"}); }));
    // No change, no event, however many reads come back the same.
    const auto eventsSoFar = matched.size();
    const auto sizesSoFar = sizes.size();
    if (!listening()) {
        // A few polls with nothing changed deliver nothing.
        const int queries = countRequests(sandbox(), "firestore.runQuery");
        ASSERT_TRUE(waitUntil([&] { return countRequests(sandbox(), "firestore.runQuery") - queries >= 3; }));
    }
    EXPECT_EQ(matched.size(), eventsSoFar);
    EXPECT_EQ(sizes.size(), sizesSoFar);
    // A document leaving the query, and a delete.
    runTask(galpoes.document("g1").update({{"ativo", false}}));
    ASSERT_TRUE(waitUntil([&] { return matched.last() == QStringList{"g2"}; }));
    runTask(galpoes.document("g2").remove());
    ASSERT_TRUE(waitUntil([&] { return matched.last().isEmpty() && sizes.last() == 1; }));
    if (listening()) {
        // With the Listen stream serving, no REST read was made and both streams shared a single
        // opening.
        EXPECT_EQ(reads(), 0) << "a listened collection was read";
        EXPECT_EQ(watchOf(*db).openings(), 1) << "every stream of a client shares one Listen stream";
    }
}

// Every kind of value arrives from the stream as a read gives it, also at
// the nesting limit and in a document whose id needs escaping.
TEST_P(FirestoreStreamTest, StreamedDocumentsHoldWhatAReadGives) {
    // Builds a value whose innermost container sits at depth 20. Without arrays, a map holding
    // "fim" is wrapped in 19 maps n19 to n1. With arrays, the innermost list is at 20, and each
    // even depth wraps in a list and each odd depth in a map; depth 19 is odd, so no list is ever
    // placed directly in a list.
    const auto deepest = [](bool arrays) {
        // The innermost container at depth 20, a document's own fields being
        // at 1; an array cannot hold an array, so maps come between them.
        Value v = arrays ? Value(ValueList{"fundo", 20}) : Value(ValueMap{{"fim", "fundo"}});
        for (int depth = 19; depth >= 1; --depth)
            v = arrays && depth % 2 == 0 ? Value(ValueList{v, true}) : Value(ValueMap{{QStringLiteral("n%1").arg(depth), v}});
        return v;
    };
    // The full resource name of fretes/f1 in this project, stored as a reference value.
    const QString reference = QStringLiteral("projects/%1/databases/(default)/documents/fretes/f1").arg(projectId());
    // Edge values of each kind: the int64 limits, infinities and the smallest positive double,
    // empty and long texts with escapes and control characters, empty bytes, timestamps with and
    // without microseconds, empty containers, keys with dots and blanks, and the two deep values.
    // Value::other carries raw JSON for value kinds that have no type of their own.
    const ValueMap fields{
        {"nulo", Value::null()},
        {"logicos", ValueList{true, false}},
        {"inteiros", ValueList{0, qint64(-1), std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}},
        {"reais", ValueList{0.0, -2.5, 1e300, 5e-324, INFINITY, -INFINITY}},
        {"textos", ValueList{"", "publicado", QStringLiteral("São Paulo — ç 😀"), QString(40, QLatin1Char('x')),
                             QString(700, QLatin1Char('y')), "aspas \" barra \\ linha\n\t\x01 fim"}},
        {"bytes", ValueList{Value::bytes({}), Value::bytes(QByteArray("\x00\xff\x10 a", 5))}},
        {"momentos", ValueList{Value::timestampMicros(1715059729176094), Value::timestampMicros(1715059729176000),
                               Value::timestampMicros(0), Value::timestampMicros(-1),
                               Value::timestampMicros(-62135596800000000)}},
        {"mapa_vazio", ValueMap{}},
        {"lista_vazia", ValueList{}},
        {"mapa", ValueMap{{"uf", "PR"}, {"preço", 1.5}, {"a.b c", ValueList{ValueMap{{"x", 1}}}}}},
        {"referencia", Value::other(nlohmann::ordered_json{{"referenceValue", reference.toStdString()}})},
        {"ponto", Value::other(nlohmann::ordered_json{{"geoPointValue", {{"latitude", 0.0}, {"longitude", -46.6}}}})},
        {"fundo", deepest(false)},
        {"fundo_lista", deepest(true)},
    };
    const auto collection = db->collection("tipos");
    const auto ref = collection.document(QStringLiteral("todos \"os\" \\ tipos ç"));
    runTask(ref.set(fields));
    const Document read = runTask(ref.get());
    // The plain read is checked first, so any difference found later comes from the streams and
    // not from the write.
    ASSERT_EQ(read.fields, fields);
    // A query that selects only mapa.uf and textos; its REST answer is compared to what its stream
    // delivers.
    const auto query = collection.query().select({"mapa.uf", "textos"});
    const QList<Document> queried = runTask(query.get());
    ASSERT_EQ(queried.size(), 1);

    std::optional<Document> single;
    QList<Document> all, selected;
    auto one = ref.stream().listen([&](const Document &d) { single = d; });
    auto every = collection.stream().listen([&](const QList<Document> &d) { all = d; });
    auto some = query.stream().listen([&](const QList<Document> &d) { selected = d; });
    // All three listeners have delivered their first event before anything is compared.
    ASSERT_TRUE(waitUntil([&] { return single && all.size() == 1 && selected.size() == 1; }));
    // The single-document stream and the collection stream must each match the read in path, id,
    // every field and both times; the loop over fields names the key that differs.
    for (const Document &streamed : {*single, all.first()}) {
        EXPECT_EQ(streamed.path, read.path);
        EXPECT_EQ(streamed.id, read.id);
        EXPECT_EQ(streamed.fields, read.fields);
        for (auto it = read.fields.begin(); it != read.fields.end(); ++it)
            EXPECT_EQ(streamed[it.key()], it.value()) << it.key().toStdString();
        EXPECT_EQ(streamed.createTimeMicros, read.createTimeMicros);
        EXPECT_EQ(streamed.updateTimeMicros, read.updateTimeMicros);
    }
    // The selected query's streamed document holds only the two projected top-level fields, as the
    // REST query returned them.
    EXPECT_EQ(selected.first().fields, queried.first().fields);
    EXPECT_EQ(selected.first().fields.keys(), (QStringList{"mapa", "textos"}));

    // NaN equals nothing, so it is looked at on its own.
    runTask(ref.update({{"reais", ValueList{std::nan("")}}}));
    ASSERT_TRUE(waitUntil([&] { return std::isnan((*single)["reais"].toList().value(0).toDouble()); }));
    EXPECT_TRUE((*single)["reais"].toList().value(0).isDouble());
}

// A collection stream is not capped at 1024 as a whole-collection read is: all 1100 seeded
// documents arrive, and a newly written one is added to them.
TEST_P(FirestoreStreamTest, CollectionStreamHasNoCap) {
    constexpr int many = 1100;
    sandbox::Json docs = sandbox::Json::array();
    for (int i = 0; i < many; ++i)
        docs.push_back(sandbox::Json{{"path", QStringLiteral("chats/c1/mensagens/m%1").arg(i, 4, 10, QLatin1Char('0')).toStdString()},
                                     {"fields", sandbox::Json{{"n", sandbox::Json{{"integerValue", std::to_string(i)}}}}}});
    sandbox().seed(sandbox::Json{{"documents", docs}});
    const auto messages = db->collection("chats/c1/mensagens");
    QList<Document> last;
    auto sub = messages.stream().listen([&](const QList<Document> &d) { last = d; });
    ASSERT_TRUE(waitUntil([&] { return last.size() == many; }, std::chrono::seconds(30)));
    runTask(messages.document("zz-newest").set({{"n", many}}));
    ASSERT_TRUE(waitUntil([&] { return last.size() == many + 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(last.first().id, "m0000");
    // "zz-newest" sorts after every "m" id, so by id order it comes last and m0000 comes first.
    EXPECT_EQ(last.last().id, "zz-newest");
}

// After the sandbox is restarted the Listen stream opens again and resumes, delivering the new
// write but not the unchanged state a second time.
TEST_F(FirestoreClientTest, ListenStreamComesBackAfterTheServerWentAndResumes) {
    SKIP_UNLESS_SANDBOX_LISTENS();
    // The program's own pace of retries: a server started again on its port is found within seconds.
    detail::Watch &watch = watchOf(*db);
    const auto ref = db->collection("fretes").document("f");
    runTask(ref.set({{"v", 1}}));
    QList<qint64> seen;
    auto sub = ref.stream().listen([&](const Document &d) { seen << d["v"].toInteger(); });
    ASSERT_TRUE(waitUntil([&] { return seen == QList<qint64>{1}; }));

    // The sandbox is restarted; the peer client is made after that so its writes go to the
    // restarted server.
    restartSandbox();
    // The client's REST calls follow the new port through the settings, and so does the stream.
    Firestore peer(projectId(), Firestore::tokensFrom(*auth));
    runTask(peer.collection("fretes").document("f").set({{"v", 2}}));
    ASSERT_TRUE(waitUntil([&] { return seen.last() == 2; }, std::chrono::seconds(15)));
    EXPECT_EQ(seen, (QList<qint64>{1, 2})) << "the resumed stream delivered an unchanged state again";
    // At least one reopening after the first opening, and the stream, not polling, serves again
    // with no late status.
    EXPECT_GE(watch.openings(), 2);
    EXPECT_FALSE(watch.polling());
    EXPECT_FALSE(LiveStatus::instance().late());
}

// When only the Listen connection is lost, the client bridges the gap with reads at an interval
// and reports the data as late; once the connection is back, the stream alone delivers and the
// late status clears.
TEST_F(FirestoreClientTest, AStreamAwayWhileTheServiceAnswersIsReadAtAnIntervalAndSaidLate) {
    SKIP_UNLESS_SANDBOX_LISTENS();
    using std::chrono::milliseconds;
    // Only the path to the Listen port goes away; REST keeps answering.
    testing_support::TcpRelay relay(quint16(Settings::current().intValue(keys::firestoreListenPort, 0)));
    Settings s = Settings::current();
    s.set(keys::firestoreListenPort, QString::number(relay.port()));
    Settings::setCurrent(s);
    // The client is made after the listen port setting has been changed, so its stream goes
    // through the relay.
    Firestore client(projectId(), Firestore::tokensFrom(*auth));
    detail::Watch &watch = watchOf(client);
    // Short retry times, and bridging after 300 ms, keep the outage part of the test within the
    // default waits.
    watch.setTiming({.firstRetry = milliseconds(20), .maxRetry = milliseconds(50), .bridgeAfter = milliseconds(300)});
    const auto ref = client.document("fretes/ponte");
    runTask(ref.set({{"v", 1}}));
    QList<qint64> seen;
    auto sub = ref.stream().listen([&](const Document &d) { seen << d["v"].toInteger(); });
    // The wait also requires an open stream, so the cut below hits a live connection.
    ASSERT_TRUE(waitUntil([&] { return seen == QList<qint64>{1} && watch.isOpen(); }));
    const LiveStatus &status = LiveStatus::instance();
    EXPECT_FALSE(status.late());

    relay.cut();
    runTask(ref.update({{"v", 2}}));
    ASSERT_TRUE(waitUntil([&] { return seen.last() == 2; })) << "reads at an interval bridged the outage";
    EXPECT_TRUE(watch.polling());
    EXPECT_TRUE(status.late());
    EXPECT_EQ(status.reason(), LiveStatus::streamDownText());

    // Back: the stream alone serves again, and nothing is said any more.
    ASSERT_TRUE(relay.restore());
    ASSERT_TRUE(waitUntil([&] { return !status.late() && !watch.polling(); }));
    // Reads still in flight from the bridging period could finish after the count below is taken
    // and be counted as reads of the next change, so the test waits until none are left.
    ASSERT_TRUE(waitUntil([] { return HttpClient::shared().requestsInFlight() == 0; }));
    const int reads = countRequests(sandbox(), "firestore.get");
    runTask(ref.update({{"v", 3}}));
    ASSERT_TRUE(waitUntil([&] { return seen.last() == 3; }));
    EXPECT_EQ(countRequests(sandbox(), "firestore.get"), reads) << "the stream, not a read, delivered it";
}

// When the auth's token changes, checkToken reopens the Listen stream with the new token, and the
// stream then delivers later writes.
TEST_F(FirestoreClientTest, NewIdTokenStartsTheListenStreamAgain) {
    SKIP_UNLESS_SANDBOX_LISTENS();
    detail::Watch &watch = watchOf(*db);
    const auto ref = db->collection("fretes").document("t");
    runTask(ref.set({{"v", 1}}));
    QList<qint64> seen;
    auto sub = ref.stream().listen([&](const Document &d) { seen << d["v"].toInteger(); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));

    // With the same token checkToken leaves the stream alone; the wait below for exactly two
    // openings rests on this.
    watch.checkToken(); // the same token: nothing to do
    auth->signOut();
    runTask(auth->signUp("outra@example.com", "senha-forte-1"));
    // The sign-up as a different user gives the auth a new token, so this check reopens the
    // stream.
    watch.checkToken();
    ASSERT_TRUE(waitUntil([&] { return watch.openings() == 2 && watch.isOpen(); }));
    runTask(ref.update({{"v", 2}}));
    ASSERT_TRUE(waitUntil([&] { return seen.last() == 2; }));
    EXPECT_EQ(seen, (QList<qint64>{1, 2}));
}

// A client with a fixed token opens the Listen stream with it: a valid token gets the document, an
// invalid one gets Unauthenticated, and neither case falls back to polling.
TEST_F(FirestoreClientTest, AFixedTokenGoesWithTheListenStream) {
    SKIP_UNLESS_SANDBOX_LISTENS();
    runTask(db->document("fretes/fixo").set({{"v", 1}}));
    // The sandbox refuses a stream without a valid ID token, as the service does.
    struct Case {
        const char *name;
        QString token;
        bool delivers;
    };
    // The first case's token is read from the signed-in account at this point, so it is valid for
    // the sandbox.
    for (const Case &c : {Case{"the signed-in user's token", runTask(auth->idToken()), true},
                          Case{"a token the service never issued", QStringLiteral("not-a-token"), false}}) {
        SCOPED_TRACE(c.name);
        Firestore fixed(projectId(), Firestore::fixedToken(c.token));
        QList<qint64> seen;
        QList<ErrorKind> errors;
        auto sub = fixed.document("fretes/fixo").stream().listen(
            [&](const Document &d) { seen << d["v"].toInteger(); }, [&](const PlatformError &e) { errors << e.kind(); });
        ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() || !errors.isEmpty(); }));
        if (c.delivers) {
            EXPECT_EQ(seen, QList<qint64>{1});
            EXPECT_TRUE(errors.isEmpty());
        } else {
            EXPECT_TRUE(seen.isEmpty());
            EXPECT_EQ(errors, QList<ErrorKind>{ErrorKind::Unauthenticated});
        }
        EXPECT_FALSE(watchOf(fixed).polling()) << "a refusal is no reason to poll";
    }
}

TEST_F(FirestoreClientTest, ARefreshedIdTokenRestartsTheStreamWithIt) {
    SKIP_UNLESS_SANDBOX_LISTENS();
    // The program's client follows its FirebaseAuth's refreshes.
    Firestore::resetInstanceForTesting();
    Firestore &program = Firestore::initialize(projectId(), *auth);
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The auth reads time from `now`; moving `now` together with the sandbox clock makes the token
    // expired to both sides.
    auth->setClock([&now] { return now; });
    const auto ref = program.document("fretes/renovado");
    runTask(ref.set({{"v", 1}}));
    QList<qint64> seen;
    QStringList errors;
    auto sub = ref.stream().listen([&](const Document &d) { seen << d["v"].toInteger(); },
                                   [&](const PlatformError &e) { errors << e.message(); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    detail::Watch &watch = watchOf(program);
    ASSERT_EQ(watch.openings(), 1);

    // Two hours on: the token the stream opened with has expired, and the
    // next use of the account refreshes it.
    sandbox().advanceClock(std::chrono::hours(2));
    now = now.addSecs(2 * 3600);
    runTask(ref.update({{"v", 2}}));
    // The stream starts again; with the expired token it would be refused
    // and heard as an error, with the fresh one it is let in at once.
    ASSERT_TRUE(waitUntil([&] { return watch.openings() == 2 && watch.isOpen() && seen.last() == 2; }));
    runTask(ref.update({{"v", 3}}));
    ASSERT_TRUE(waitUntil([&] { return seen.last() == 3; }));
    EXPECT_EQ(seen, (QList<qint64>{1, 2, 3}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(", ").toStdString();
    EXPECT_EQ(watch.openings(), 2) << "no refused opening before the good one";
    sub.cancel();
    // The singleton is reset again because it is tied to *auth, which TearDown destroys.
    Firestore::resetInstanceForTesting();
}

// A stream idle past its token's lifetime must still deliver a later write by another user, with
// one reopening, no errors and no polling.
TEST_F(FirestoreClientTest, AStreamIdlePastItsTokensHourDeliversALaterWrite) {
    SKIP_UNLESS_SANDBOX_LISTENS();
    // Nothing else uses the account meanwhile: either the stream's own check
    // finds the token stale and starts again with a fresh one, or the service
    // ends the stream when its token expires and it comes back with a fresh one.
    struct Case {
        const char *what;
        std::chrono::milliseconds tokenCheck;
    };
    // A 20 ms token check lets the client notice the stale token itself; with 24 hours that check
    // does not fire during the test, so reopening is left to the server ending the stream.
    const Case cases[] = {{"the client's own check", std::chrono::milliseconds(20)},
                          {"the service ending the stream", std::chrono::hours(24)}};
    QDateTime now = QDateTime::currentDateTimeUtc();
    auth->setClock([&now] { return now; });
    // Each case signs up a new peer, and the counter keeps their addresses distinct.
    int peers = 0;
    for (const Case &c : cases) {
        Firestore::resetInstanceForTesting();
        Firestore &program = Firestore::initialize(projectId(), *auth);
        detail::Watch &watch = watchOf(program);
        watch.setTiming({.tokenCheck = c.tokenCheck});
        const auto ref = program.document("fretes/ocioso");
        runTask(ref.set({{"v", 1}}));
        QList<qint64> seen;
        QStringList errors;
        auto sub = ref.stream().listen([&](const Document &d) { seen << d["v"].toInteger(); },
                                       [&](const PlatformError &e) { errors << e.message(); });
        ASSERT_TRUE(waitUntil([&] { return seen == QList<qint64>{1}; })) << c.what;

        sandbox().advanceClock(std::chrono::hours(2));
        now = now.addSecs(2 * 3600);
        // Only for the client's own check: its reopening with a fresh token is awaited before the
        // peer writes.
        if (c.tokenCheck < std::chrono::seconds(1)) {
            ASSERT_TRUE(waitUntil([&] { return watch.openings() == 2 && watch.isOpen(); })) << c.what;
        }
        // Another user, signed in now, writes; the program's client makes no call of its own.
        const QString peerToken = createAccount(QStringLiteral("par%1@example.com").arg(++peers)).idToken;
        Firestore peer(projectId(), Firestore::fixedToken(peerToken));
        runTask(peer.document("fretes/ocioso").update({{"v", 2}}));
        ASSERT_TRUE(waitUntil([&] { return seen.last() == 2; })) << c.what;
        EXPECT_EQ(seen, (QList<qint64>{1, 2})) << c.what;
        EXPECT_TRUE(errors.isEmpty()) << c.what << ": " << errors.join(", ").toStdString();
        EXPECT_EQ(watch.openings(), 2) << c.what;
        EXPECT_FALSE(watch.polling()) << c.what;
        sub.cancel();
    }
    Firestore::resetInstanceForTesting();
}

// When the Listen stream cannot be opened, either because nothing listens on its port or because
// the Listen module cannot be loaded, streams are served by polling and the failure is written to
// the console once.
TEST_F(FirestoreClientTest, StreamsPollWhenTheListenStreamCannotOpenAndSaySoOnce) {
    // A port nobody listens on.
    const quint16 closed = testing_support::closedLocalPort();
    struct Case {
        const char *what;
        QString port;   // firestore.listenPort; empty: the sandbox's
        QString module; // where the call lives; empty: the program's
        const char *said;
    };
    const Case cases[] = {
        {"nobody listens on the port", QString::number(closed), {}, "live stream cannot be opened"},
        {"the Listen module is missing", {}, QStringLiteral("drovana_listen_absent"),
         "module drovana_listen_absent cannot be loaded"},
    };
    const Settings sandboxSettings = Settings::current();
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the sandbox's settings, so the first case's closed port does
        // not carry over to the second.
        Settings s = sandboxSettings;
        if (!c.port.isEmpty()) s.set(keys::firestoreListenPort, c.port);
        Settings::setCurrent(s);
        Firestore client(projectId(), Firestore::tokensFrom(*auth));
        if (!c.module.isEmpty()) watchOf(client).setModule(c.module);
        // Console output is captured only from here on, covering both streams this case opens.
        testing_support::ConsoleCapture console;
        const auto ref = client.collection("fretes").document(QStringLiteral("p%1").arg(++run));
        runTask(ref.set({{"v", 1}}));
        QList<qint64> first, second;
        auto a = ref.stream().listen([&](const Document &d) { first << d["v"].toInteger(); });
        ASSERT_TRUE(waitUntil([&] { return first == QList<qint64>{1}; }));
        auto b = client.collection("fretes").stream().listen([&](const QList<Document> &d) { second << qint64(d.size()); });
        runTask(ref.update({{"v", 2}}));
        ASSERT_TRUE(waitUntil([&] { return first.last() == 2 && !second.isEmpty(); }));
        EXPECT_TRUE(watchOf(client).polling());
        // Two streams are opened, yet the general message must appear once; the case's own message
        // must also appear once, and in the first case the two messages are the same text.
        EXPECT_EQ(console.count("live stream cannot be opened"), 1);
        EXPECT_EQ(console.count(QString::fromLatin1(c.said)), 1) << console.joined().toStdString();
    }
}

// A target the Listen stream cannot hold is refused on its own: that listener receives
// InvalidArgument and a single console line, while the stream already open keeps delivering
// without polling or reopening.
TEST_F(FirestoreClientTest, ATargetTheStreamCannotTakeIsPolledAndTheOthersStayLive) {
    SKIP_UNLESS_SANDBOX_LISTENS();
    const auto ref = db->document("fretes/vivo");
    runTask(ref.set({{"v", 1}}));
    QList<qint64> seen;
    auto live = ref.stream().listen([&](const Document &d) { seen << d["v"].toInteger(); });
    ASSERT_TRUE(waitUntil([&] { return seen == QList<qint64>{1}; }));

    // A kind of value no ListenRequest holds: the stream refuses the target,
    // and the service's answer to the same query reaches the listener.
    testing_support::ConsoleCapture console;
    QList<ErrorKind> errors;
    // A value kind the client has no type for is passed as raw JSON; the stream cannot put it in a
    // ListenRequest, so this target is refused.
    auto odd = db->collection("fretes")
                   .whereEqualTo("v", Value::other(nlohmann::ordered_json{{"novoValue", 1}}))
                   .stream()
                   .listen([](const QList<Document> &) {}, [&](const PlatformError &e) { errors << e.kind(); });
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.first(), ErrorKind::InvalidArgument);
    EXPECT_EQ(console.count("cannot take target"), 1) << console.joined().toStdString();

    runTask(ref.update({{"v", 2}}));
    ASSERT_TRUE(waitUntil([&] { return seen.last() == 2; }));
    EXPECT_FALSE(watchOf(*db).polling());
    EXPECT_EQ(watchOf(*db).openings(), 1);
}

// A 503 is injected for the Firestore service before a polled stream starts; the failed poll is
// reported to the error callback as Unavailable, and a later poll delivers the document.
TEST_F(FirestoreClientTest, StreamReportsAFailedPollAndRecovers) {
    Settings s = Settings::current();
    s.set(keys::firestoreLiveMode, "poll");
    Settings::setCurrent(s);
    const auto ref = db->collection("fretes").document("f");
    runTask(ref.set({{"v", 1}}));
    sandbox().injectFault({QStringLiteral("firestore"), 503, 0, false, 1});
    int values = 0;
    QList<ErrorKind> errors;
    auto sub = ref.stream().listen([&](const Document &) { ++values; }, [&](const PlatformError &e) { errors << e.kind(); });
    ASSERT_TRUE(waitUntil([&] { return values == 1; }));
    EXPECT_EQ(errors, QList<ErrorKind>{ErrorKind::Unavailable});
}

// The program's shutdown ends live data first: a polled listener stops, and
// one that comes after sends nothing.
TEST_F(FirestoreClientTest, StoppedStreamsSendNothingMore) {
    // Polling mode is set so the stream depends on repeated reads, which stopStreams must end.
    Settings s = Settings::current();
    s.set(keys::firestoreLiveMode, "poll");
    Settings::setCurrent(s);
    const auto ref = db->collection("fretes").document("f");
    runTask(ref.set({{"v", 1}}));
    int values = 0;
    auto sub = ref.stream().listen([&](const Document &) { ++values; });
    // Waits until the first value has arrived before streams are stopped.
    ASSERT_TRUE(testing_support::waitUntilAnswered([&] { return values == 1; }));
    Firestore::stopStreams();
    // A listener made after stopStreams must not deliver anything either.
    auto late = ref.stream().listen([&](const Document &) { ++values; });

    // A client made after the shutdown still polls: once it has seen the
    // change, the stopped streams had every chance to see it too.
    Firestore control(projectId(), Firestore::tokensFrom(*auth));
    QList<qint64> seen;
    auto watching = control.document("fretes/f").stream().listen([&](const Document &d) { seen << d["v"].toInteger(); });
    ASSERT_TRUE(waitUntil([&] { return seen == QList<qint64>{1}; }));
    runTask(control.document("fretes/f").set({{"v", 2}}));
    ASSERT_TRUE(waitUntil([&] { return seen == QList<qint64>{1, 2}; }));
    EXPECT_EQ(values, 1) << "a stream read after the shutdown";
    EXPECT_FALSE(watchOf(*db).isOpen());
}

// Each injected fault is turned into the ErrorKind its answer calls for: 503 gives Unavailable,
// 403 Permission and 409 Aborted, while the fault with no HTTP status is reported as Network and
// not as a service error.
TEST_F(FirestoreClientTest, ServiceFailuresBecomeTypedErrors) {
    const auto ref = db->collection("fretes").document("f");
    sandbox().injectFault({QStringLiteral("firestore"), 503, 0, false, 1});
    EXPECT_EQ(failureOf(ref.get()), ErrorKind::Unavailable);
    sandbox().injectFault({QStringLiteral("firestore"), 0, 0, true, 1});
    EXPECT_EQ(failureOf(ref.set({{"a", 1}})), ErrorKind::Network); // not the service's shape
    sandbox().injectFault({QStringLiteral("firestore"), 403, 0, false, 1});
    EXPECT_EQ(failureOf(db->collection("fretes").whereEqualTo("a", 1).get()), ErrorKind::Permission);
    sandbox().injectFault({QStringLiteral("firestore"), 409, 0, false, 1});
    EXPECT_EQ(failureOf(db->collection("fretes").get()), ErrorKind::Aborted);
}

// An empty TokenSource sends no credential and the rules refuse the call as Permission; a token
// that does not verify gives Unauthenticated; after signOut, the fixture's client is refused as
// Permission.
TEST_F(FirestoreClientTest, CallsWithoutAValidTokenAreRefused) {
    // No credential: the rules refuse it; a credential that does not verify: unauthenticated.
    Firestore anonymous(projectId(), Firestore::TokenSource{});
    EXPECT_EQ(failureOf(anonymous.collection("fretes").document("x").get()), ErrorKind::Permission);
    Firestore forged(projectId(), Firestore::fixedToken("eyJhbGciOiJIUzI1NiJ9.e30.forged"));
    EXPECT_EQ(failureOf(forged.collection("fretes").add({{"a", 1}})), ErrorKind::Unauthenticated);
    auth->signOut();
    EXPECT_EQ(failureOf(db->collection("fretes").get()), ErrorKind::Permission);
}

// A token past its lifetime is refreshed before the call that needs it, and calls made at the same
// time share one refresh.
TEST_F(FirestoreClientTest, ExpiredTokenIsRefreshedBeforeTheCall) {
    QDateTime now = QDateTime::currentDateTimeUtc();
    auth->setClock([&] { return now; });
    // The token lifetime is set to one hour, and the sign-in below issues a token under this
    // lifetime and under the controlled clock.
    sandbox().setTokenLifetime(3600);
    runTask(auth->signIn("empresa@example.com", "senha-forte-1"));
    const QString firstToken = runTask(auth->idToken());
    runTask(db->collection("fretes").document("a").set({{"v", 1}}));
    // The fresh token needs no refresh yet, so the securetoken route has not been called.
    EXPECT_EQ(countRequests(sandbox(), "securetoken.token"), 0);

    // An hour later the sandbox no longer takes the old token; the client renews it first.
    now = now.addSecs(3600);
    sandbox().advanceClock(std::chrono::seconds(3600));
    EXPECT_EQ(runTask(db->collection("fretes").document("a").get())["v"], Value(1));
    EXPECT_EQ(countRequests(sandbox(), "securetoken.token"), 1);
    EXPECT_NE(runTask(auth->idToken()), firstToken);

    // Simultaneous calls share one renewal.
    now = now.addSecs(3600);
    sandbox().advanceClock(std::chrono::seconds(3600));
    // Both calls are started before either is awaited, so they both find the expired token; a
    // single refresh takes the count from 1 to 2.
    auto a = db->collection("fretes").document("a").get();
    auto b = db->collection("fretes").get();
    runTask(std::move(a));
    runTask(std::move(b));
    EXPECT_EQ(countRequests(sandbox(), "securetoken.token"), 2);
}
