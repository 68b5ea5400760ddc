// The Listen stream's target bookkeeping, fed responses by hand. They are
// made as messages and turned into JSON as the Listen module turns them,
// and every request it gives must read back as a ListenRequest.

#include "platform/firestore/firestore.h"
#include "platform/firestore/live_stream.h"
#include "platform/firestore/watch_state.h"

#include "google/firestore/v1/firestore.pb.h"

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::firestore;
using namespace platform::firestore::detail;

namespace {

namespace v1 = google::firestore::v1;
using nlohmann::json;

// Prefix of the full document names for project p. The tests write paths relative to it and expect
// Document::path to come back without it.
const std::string kDocs = "projects/p/databases/(default)/documents/";

// Serialises a message with protobuf's JSON mapping, the form the Listen stream gives WatchState.
// A failed conversion is reported as a test failure.
json toJson(const google::protobuf::Message &message) {
    std::string text;
    EXPECT_TRUE(google::protobuf::util::MessageToJsonString(message, &text).ok());
    return json::parse(text);
}

// Reads WatchState's output back into a typed message, so a request that does not fit the protobuf
// schema fails the test instead of passing unnoticed.
template <class Message>
Message fromJson(const json &wire) {
    Message message;
    const auto status = google::protobuf::util::JsonStringToMessage(wire.dump(), &message);
    EXPECT_TRUE(status.ok()) << status.ToString() << " in " << wire.dump();
    return message;
}

class WatchStateTest : public ::testing::Test {
protected:
    // state is built from connection, so connection must be declared first, and the member order
    // below keeps that.
    WatchStateTest() : connection(makeConnection()), state(connection) {}

    static ConnectionPtr makeConnection() {
        auto c = std::make_shared<Connection>();
        c->projectId = QStringLiteral("p");
        return c;
    }

    // A query on the fretes collection directly under the documents root; most tests listen to
    // this target.
    static json queryTarget() {
        v1::Target t;
        t.mutable_query()->set_parent("projects/p/databases/(default)/documents");
        t.mutable_query()->mutable_structured_query()->add_from()->set_collection_id("fretes");
        return toJson(t);
    }
    // Registers the target with state and decodes the add request it returns.
    v1::ListenRequest add(int id, json target, QList<TargetOrder> order = {}) {
        return fromJson<v1::ListenRequest>(state.add(id, std::move(target), std::move(order)));
    }

    // Each read time takes the next value of the shared clock. Successive consistent points
    // therefore carry distinct, increasing times.
    static v1::ListenResponse targetChange(v1::TargetChange::TargetChangeType type, std::vector<int> ids,
                                           bool readTime = false, std::string token = {}) {
        v1::ListenResponse r;
        auto *c = r.mutable_target_change();
        c->set_target_change_type(type);
        for (int id : ids) c->add_target_ids(id);
        if (readTime) c->mutable_read_time()->set_seconds(++clock);
        c->set_resume_token(token);
        return r;
    }
    // The service's "everything is consistent now".
    static v1::ListenResponse global(std::string token = {}) { return targetChange(v1::TargetChange::NO_CHANGE, {}, true, token); }

    // Builds a change whose only field, preco, also serves as the update time in seconds, so a
    // higher price is also a newer version. ids lists the targets the document matches, and
    // removed lists those it has left.
    static v1::ListenResponse change(const std::string &path, std::int64_t price, std::vector<int> ids,
                                     std::vector<int> removed = {}) {
        v1::ListenResponse r;
        auto *c = r.mutable_document_change();
        c->mutable_document()->set_name(kDocs + path);
        (*c->mutable_document()->mutable_fields())["preco"].set_integer_value(price);
        c->mutable_document()->mutable_update_time()->set_seconds(price);
        for (int id : ids) c->add_target_ids(id);
        for (int id : removed) c->add_removed_target_ids(id);
        return r;
    }

    // Feeds responses; gives every snapshot they caused, as "id:doc=price,..." lines.
    QStringList feed(std::initializer_list<v1::ListenResponse> responses) {
        QStringList out;
        for (const auto &r : responses) {
            // As the stream hands them over: a changed document decoded on its own first.
            json wire = toJson(r);
            const std::optional<Document> decoded = WatchState::decodeChange(*connection, wire);
            // A response that is not a decodable document change gives no Document, and handle
            // then receives null.
            WatchOutcome o = state.handle(wire, decoded ? &*decoded : nullptr);
            // Requests and failures pile up across calls in sent and failures; only snapshots are
            // returned.
            for (const auto &req : o.requests) sent.push_back(fromJson<v1::ListenRequest>(req));
            for (const auto &f : o.failures) failures.append(f);
            for (const TargetSnapshot &s : o.snapshots) {
                QStringList docs;
                // Only preco is shown, so a snapshot reads like "1:fretes/a=1,fretes/b=2".
                for (const Document &d : s.documents) docs.append(d.path + QLatin1Char('=') + QString::number(d["preco"].toInteger()));
                out.append(QString::number(s.targetId) + QLatin1Char(':') + docs.join(QLatin1Char(',')));
            }
        }
        return out;
    }

    // The first state: ADD, documents, CURRENT, consistent.
    QStringList open(int id, std::initializer_list<v1::ListenResponse> docs) {
        // ADD is fed on its own and its output dropped. Only what the documents and the closing
        // CURRENT and global change produce is returned.
        feed({targetChange(v1::TargetChange::ADD, {id})});
        QStringList out = feed(docs);
        // CURRENT carries token t0, but the target keeps t1 from the global change, as the
        // existence-filter test checks.
        out += feed({targetChange(v1::TargetChange::CURRENT, {id}, false, "t0"), global("t1")});
        return out;
    }

    // The clock is static so the static helpers can advance it, and it keeps counting across tests
    // in one run.
    static inline std::int64_t clock = 100;
    ConnectionPtr connection;
    WatchState state;
    std::vector<v1::ListenRequest> sent;
    QList<TargetFailure> failures;
};

TEST_F(WatchStateTest, DeliversOnlyConsistentCurrentStatesAndOnlyWhenChanged) {
    // The add request names the database rather than the documents root, and it carries the target
    // as given.
    const v1::ListenRequest added = add(1, queryTarget());
    EXPECT_EQ(added.database(), "projects/p/databases/(default)");
    EXPECT_EQ(added.add_target().target_id(), 1);
    EXPECT_EQ(added.add_target().query().structured_query().from(0).collection_id(), "fretes");

    // Changes before the target is acknowledged belong to no state of it.
    EXPECT_TRUE(feed({change("fretes/early", 9, {1})}).isEmpty());
    feed({targetChange(v1::TargetChange::ADD, {1})});
    // Consistent but not yet current: nothing to show.
    EXPECT_TRUE(feed({change("fretes/b", 2, {1}), change("fretes/a", 1, {1}), global()}).isEmpty());
    // b arrived before a, yet the snapshot lists them in path order.
    EXPECT_EQ(feed({targetChange(v1::TargetChange::CURRENT, {1}), global("r1")}),
              QStringList{"1:fretes/a=1,fretes/b=2"});
    // The resume token comes from the global change that made the state consistent; the CURRENT
    // change here carried none.
    EXPECT_EQ(state.resumeToken(1), "r1");

    struct Step {
        const char *what;
        std::vector<v1::ListenResponse> responses;
        QStringList expected;
    };
    v1::ListenResponse removeA;
    removeA.mutable_document_remove()->set_document(kDocs + "fretes/a");
    removeA.mutable_document_remove()->add_removed_target_ids(1);
    v1::ListenResponse deleteB;
    deleteB.mutable_document_delete()->set_document(kDocs + "fretes/b");
    deleteB.mutable_document_delete()->add_removed_target_ids(1);
    // Each step is checked on its own, and an empty expected list means the step must deliver
    // nothing. That happens when an unchanged document is resent, when a change has no global
    // change yet, or when a document already gone is deleted again.
    const std::vector<Step> steps = {
        {"the same document again", {change("fretes/a", 1, {1}), global()}, {}},
        {"a change is held until consistent", {change("fretes/a", 5, {1})}, {}},
        {"then delivered", {global()}, {"1:fretes/a=5,fretes/b=2"}},
        {"two changes, one snapshot", {change("fretes/c", 3, {1}), change("fretes/a", 6, {1}), global()},
         {"1:fretes/a=6,fretes/b=2,fretes/c=3"}},
        {"leaving the query", {change("fretes/c", 4, {}, {1}), global()}, {"1:fretes/a=6,fretes/b=2"}},
        {"removed", {removeA, global()}, {"1:fretes/b=2"}},
        {"deleted", {deleteB, global()}, {"1:"}},
        {"nothing left to lose", {deleteB, global()}, {}},
    };
    for (const Step &step : steps) {
        QStringList got;
        for (const auto &r : step.responses) got += feed({r});
        EXPECT_EQ(got, step.expected) << step.what;
    }
}

TEST_F(WatchStateTest, DocumentTargetOfAMissingDocumentIsAnEmptySnapshot) {
    v1::Target t;
    t.mutable_documents()->add_documents(kDocs + "empresas/1");
    // A documents target naming one document that does not exist yet. Once it is current and
    // consistent, it yields an empty snapshot rather than none.
    add(7, toJson(t));
    EXPECT_EQ(open(7, {}), QStringList{"7:"});
    EXPECT_EQ(feed({change("empresas/1", 3, {7}), global()}), QStringList{"7:empresas/1=3"});
}

TEST_F(WatchStateTest, TargetsAreKeptApartAndOrderedAsAsked) {
    // Target 1 asks for preco descending, so b=2 comes before a=1. Target 2 gives no order.
    state.add(1, queryTarget(), {{QStringLiteral("preco"), true}});
    state.add(2, queryTarget());
    // b matches only target 1, so target 2 holds just a.
    feed({targetChange(v1::TargetChange::ADD, {1, 2}), change("fretes/a", 1, {1, 2}), change("fretes/b", 2, {1})});
    EXPECT_EQ(feed({targetChange(v1::TargetChange::CURRENT, {1, 2}), global()}),
              (QStringList{"1:fretes/b=2,fretes/a=1", "2:fretes/a=1"}));
    // A change that touches one target wakes only that one.
    EXPECT_EQ(feed({change("fretes/b", 8, {1}), global()}), QStringList{"1:fretes/b=8,fretes/a=1"});
}

TEST_F(WatchStateTest, ExistenceFilterMismatchListensAgainFromNothing) {
    state.add(1, queryTarget());
    open(1, {change("fretes/a", 1, {1}), change("fretes/b", 2, {1})});
    ASSERT_EQ(state.resumeToken(1), "t1");

    // An existence filter whose count equals the two documents held needs no request.
    v1::ListenResponse agrees;
    agrees.mutable_filter()->set_target_id(1);
    agrees.mutable_filter()->set_count(2);
    feed({agrees});
    EXPECT_TRUE(sent.empty());

    // A count of 1 against two held documents makes WatchState remove the target and add it again
    // with no resume token, so the service resends it from nothing.
    v1::ListenResponse differs = agrees;
    differs.mutable_filter()->set_count(1);
    feed({differs});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].remove_target(), 1);
    EXPECT_EQ(sent[1].add_target().target_id(), 1);
    EXPECT_TRUE(sent[1].add_target().resume_token().empty());

    // What the old listen still sends is not the new state.
    EXPECT_TRUE(feed({change("fretes/b", 2, {1}), targetChange(v1::TargetChange::REMOVE, {1}), global()}).isEmpty());
    // The REMOVE from the old listen does not drop the target that was added again.
    EXPECT_TRUE(state.contains(1));
    // The fresh state replaces the old one, so b, which was not resent, is gone.
    EXPECT_EQ(open(1, {change("fretes/a", 1, {1})}), QStringList{"1:fretes/a=1"});
}

TEST_F(WatchStateTest, ResetWaitsForCurrentAgain) {
    state.add(1, queryTarget());
    open(1, {change("fretes/a", 1, {1}), change("fretes/b", 2, {1})});
    // After RESET a global change alone delivers nothing until CURRENT comes again, and a, which
    // was not resent, is missing from the new state.
    EXPECT_TRUE(feed({targetChange(v1::TargetChange::RESET, {1}), change("fretes/b", 2, {1}), global()}).isEmpty());
    EXPECT_EQ(feed({targetChange(v1::TargetChange::CURRENT, {1}), global()}), QStringList{"1:fretes/b=2"});
}

TEST_F(WatchStateTest, RefusedTargetFailsWithTheCauseAndIsGone) {
    state.add(1, queryTarget());
    state.add(2, queryTarget());
    v1::ListenResponse refused = targetChange(v1::TargetChange::REMOVE, {1});
    // Code 7 in the cause is expected as ErrorKind::Permission, with the message passed through
    // unchanged.
    refused.mutable_target_change()->mutable_cause()->set_code(7);
    refused.mutable_target_change()->mutable_cause()->set_message("Missing or insufficient permissions.");
    feed({refused});
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].targetId, 1);
    EXPECT_EQ(failures[0].error.kind(), ErrorKind::Permission);
    EXPECT_EQ(failures[0].error.message(), QStringLiteral("Missing or insufficient permissions."));
    EXPECT_FALSE(state.contains(1));
    EXPECT_TRUE(state.contains(2));
    // Removing a target that a refusal already dropped gives no request.
    EXPECT_FALSE(state.remove(1).has_value());
}

TEST_F(WatchStateTest, RestartResumesEachTargetAndDeliversOnlyWhatChanged) {
    state.add(1, queryTarget());
    state.add(2, queryTarget());
    feed({targetChange(v1::TargetChange::ADD, {1, 2}), change("fretes/a", 1, {1})});
    // Only target 1 becomes current, so the token after-a goes to target 1 alone.
    feed({targetChange(v1::TargetChange::CURRENT, {1}), global("after-a")});

    QList<v1::ListenRequest> again;
    // restart gives one add request per registered target.
    for (const json &r : state.restart()) again.append(fromJson<v1::ListenRequest>(r));
    ASSERT_EQ(again.size(), 2);
    for (const auto &r : again) {
        // Target 2 never reached a consistent state, so it has nothing to resume from.
        EXPECT_EQ(r.add_target().resume_token(), r.add_target().target_id() == 1 ? "after-a" : "")
            << r.add_target().target_id();
    }
    // Resumed with nothing new: target 1 stays quiet, target 2 gets its first state.
    feed({targetChange(v1::TargetChange::ADD, {1, 2})});
    EXPECT_EQ(feed({targetChange(v1::TargetChange::CURRENT, {1, 2}), global()}), QStringList{"2:"});
}

TEST(WatchValues, StreamedDocumentsKeepEveryKindOfValue) {
    // This document uses every value kind and is decoded by Connection::decodeDocument. A
    // reference value has no kind of its own and comes back as Other holding its raw JSON.
    v1::Document doc;
    doc.set_name(kDocs + "fretes/f1");
    doc.mutable_update_time()->set_seconds(2);
    doc.mutable_update_time()->set_nanos(3999); // the client keeps microseconds
    auto &fields = *doc.mutable_fields();
    fields["n"].set_integer_value(42);
    fields["zero"].set_integer_value(0);
    fields["big"].set_integer_value(9007199254740993); // beyond a double's integers
    fields["d"].set_double_value(1.5);
    fields["whole"].set_double_value(2.0); // JSON writes 2: still a double
    fields["no"].set_boolean_value(false);
    fields["s"].set_string_value("ção");
    fields["b"].set_bytes_value(std::string("\0\1", 2));
    fields["t"].mutable_timestamp_value()->set_seconds(1);
    fields["t"].mutable_timestamp_value()->set_nanos(2000);
    fields["z"].set_null_value(google::protobuf::NULL_VALUE);
    fields["a"].mutable_array_value()->add_values()->set_boolean_value(true);
    fields["empty"].mutable_array_value();
    fields["m"].mutable_map_value();
    fields["r"].set_reference_value("projects/p/databases/(default)/documents/x/y");

    Connection connection;
    connection.projectId = QStringLiteral("p");
    const Document got = connection.decodeDocument(toJson(doc));
    EXPECT_EQ(got.path, "fretes/f1");
    // 2 seconds and 3999 nanoseconds give 2000003 microseconds, because the remaining 999
    // nanoseconds are dropped, not rounded.
    EXPECT_EQ(got.updateTimeMicros, 2000003);
    const ValueMap expected{
        {"n", Value(qint64(42))}, {"zero", Value(qint64(0))}, {"big", Value(qint64(9007199254740993))},
        {"d", Value(1.5)}, {"whole", Value(2.0)}, {"no", Value(false)}, {"s", Value(QStringLiteral("ção"))},
        {"b", Value::bytes(QByteArray("\0\1", 2))}, {"t", Value::timestampMicros(1000002)}, {"z", Value::null()},
        {"a", Value(ValueList{Value(true)})}, {"empty", Value(ValueList{})}, {"m", Value(ValueMap{})},
        {"r", Value::other(nlohmann::ordered_json{{"referenceValue", "projects/p/databases/(default)/documents/x/y"}})},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(got[it.key()], it.value()) << it.key().toStdString() << ": " << got[it.key()].debugString().toStdString();
    EXPECT_TRUE(got["whole"].isDouble());
    // Equal sizes show that no field was decoded beyond those expected.
    EXPECT_EQ(got.fields.size(), expected.size());
}

TEST_F(WatchStateTest, ADocumentThatDoesNotDecodeIsLeftOutAndChangesNothing) {
    add(1, queryTarget());
    EXPECT_EQ(open(1, {change("fretes/a", 10, {1})}), QStringList{"1:fretes/a=10"});

    // The same document, with preco replaced by a string that is not an integer.
    json bad = toJson(change("fretes/a", 20, {1}));
    bad["documentChange"]["document"]["fields"]["preco"] = {{"integerValue", "vinte"}};
    const json before = bad;
    // Not decoded on the stream's thread, so the response stays whole and is read as before.
    EXPECT_FALSE(WatchState::decodeChange(*connection, bad));
    EXPECT_EQ(bad, before);
    // Without a pre-decoded document, handle decodes the response itself, and the decode error
    // reaches the caller.
    EXPECT_THROW(state.handle(bad), DecodeError);

    // The good copy of the document stays; the next change is taken.
    EXPECT_EQ(feed({change("fretes/b", 5, {1}), global("t2")}), QStringList{"1:fretes/a=10,fretes/b=5"});
}

TEST(WatchTargets, AQueryListensWithTheTargetItsRestBodyDescribes) {
    Firestore db(QStringLiteral("p"), Firestore::fixedToken(QStringLiteral("t")));
    // A galpoes collection under empresas/1 becomes a query whose parent is that document and
    // whose from names the last segment.
    const TargetSpec wanted = db.collection("empresas/1/galpoes")
                                  .where("uf", Query::Op::In, ValueList{"PR", "SC"})
                                  .whereEqualTo("apagado", Value::null())
                                  .where("peso", Query::Op::LessThan, Value(std::nan("")))
                                  .orderBy("preco", true)
                                  .limit(3)
                                  .toTarget();
    const v1::Target target = fromJson<v1::Target>(wanted.target);
    EXPECT_EQ(target.query().parent(), "projects/p/databases/(default)/documents/empresas/1");
    const v1::StructuredQuery &q = target.query().structured_query();
    EXPECT_EQ(q.from(0).collection_id(), "galpoes");
    ASSERT_EQ(q.where().composite_filter().filters_size(), 3);
    const auto &in = q.where().composite_filter().filters(0).field_filter();
    EXPECT_EQ(in.op(), v1::StructuredQuery::FieldFilter::IN);
    EXPECT_EQ(in.value().array_value().values(1).string_value(), "SC");
    EXPECT_EQ(q.where().composite_filter().filters(1).unary_filter().op(), v1::StructuredQuery::UnaryFilter::IS_NULL);
    EXPECT_TRUE(std::isnan(q.where().composite_filter().filters(2).field_filter().value().double_value()));
    EXPECT_EQ(q.order_by(0).field().field_path(), "preco");
    EXPECT_EQ(q.order_by(0).direction(), v1::StructuredQuery::DESCENDING);
    EXPECT_EQ(q.limit().value(), 3);
    // The requested order is also returned outside the target, with descending set for
    // orderBy(..., true).
    ASSERT_EQ(wanted.order.size(), 1);
    EXPECT_TRUE(wanted.order[0].descending);
}

} // namespace
