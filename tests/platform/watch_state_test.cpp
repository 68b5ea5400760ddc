// The Listen stream's target bookkeeping, fed responses by hand.

#include "platform/firestore/watch_state.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::firestore;
using namespace platform::firestore::detail;

namespace {

const std::string kDocs = "projects/p/databases/(default)/documents/";

class WatchStateTest : public ::testing::Test {
protected:
    WatchStateTest() : state(makeConnection()) {}

    static ConnectionPtr makeConnection() {
        auto c = std::make_shared<Connection>();
        c->projectId = QStringLiteral("p");
        return c;
    }

    static v1::Target queryTarget() {
        v1::Target t;
        t.mutable_query()->set_parent("projects/p/databases/(default)/documents");
        t.mutable_query()->mutable_structured_query()->add_from()->set_collection_id("fretes");
        return t;
    }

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
            WatchOutcome o = state.handle(r);
            for (const auto &req : o.requests) sent.push_back(req);
            for (const auto &f : o.failures) failures.append(f);
            for (const TargetSnapshot &s : o.snapshots) {
                QStringList docs;
                for (const Document &d : s.documents) docs.append(d.path + QLatin1Char('=') + QString::number(d["preco"].toInteger()));
                out.append(QString::number(s.targetId) + QLatin1Char(':') + docs.join(QLatin1Char(',')));
            }
        }
        return out;
    }

    // The first state: ADD, documents, CURRENT, consistent.
    QStringList open(int id, std::initializer_list<v1::ListenResponse> docs) {
        feed({targetChange(v1::TargetChange::ADD, {id})});
        QStringList out = feed(docs);
        out += feed({targetChange(v1::TargetChange::CURRENT, {id}, false, "t0"), global("t1")});
        return out;
    }

    static inline std::int64_t clock = 100;
    WatchState state;
    std::vector<v1::ListenRequest> sent;
    QList<TargetFailure> failures;
};

TEST_F(WatchStateTest, DeliversOnlyConsistentCurrentStatesAndOnlyWhenChanged) {
    const v1::ListenRequest add = state.add(1, queryTarget());
    EXPECT_EQ(add.database(), "projects/p/databases/(default)");
    EXPECT_EQ(add.add_target().target_id(), 1);

    // Changes before the target is acknowledged belong to no state of it.
    EXPECT_TRUE(feed({change("fretes/early", 9, {1})}).isEmpty());
    feed({targetChange(v1::TargetChange::ADD, {1})});
    // Consistent but not yet current: nothing to show.
    EXPECT_TRUE(feed({change("fretes/b", 2, {1}), change("fretes/a", 1, {1}), global()}).isEmpty());
    EXPECT_EQ(feed({targetChange(v1::TargetChange::CURRENT, {1}), global("r1")}),
              QStringList{"1:fretes/a=1,fretes/b=2"});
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
    state.add(7, t);
    EXPECT_EQ(open(7, {}), QStringList{"7:"});
    EXPECT_EQ(feed({change("empresas/1", 3, {7}), global()}), QStringList{"7:empresas/1=3"});
}

TEST_F(WatchStateTest, TargetsAreKeptApartAndOrderedAsAsked) {
    state.add(1, queryTarget(), {{QStringLiteral("preco"), true}});
    state.add(2, queryTarget());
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

    v1::ListenResponse agrees;
    agrees.mutable_filter()->set_target_id(1);
    agrees.mutable_filter()->set_count(2);
    feed({agrees});
    EXPECT_TRUE(sent.empty());

    v1::ListenResponse differs = agrees;
    differs.mutable_filter()->set_count(1);
    feed({differs});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].remove_target(), 1);
    EXPECT_EQ(sent[1].add_target().target_id(), 1);
    EXPECT_TRUE(sent[1].add_target().resume_token().empty());

    // What the old listen still sends is not the new state.
    EXPECT_TRUE(feed({change("fretes/b", 2, {1}), targetChange(v1::TargetChange::REMOVE, {1}), global()}).isEmpty());
    EXPECT_TRUE(state.contains(1));
    EXPECT_EQ(open(1, {change("fretes/a", 1, {1})}), QStringList{"1:fretes/a=1"});
}

TEST_F(WatchStateTest, ResetWaitsForCurrentAgain) {
    state.add(1, queryTarget());
    open(1, {change("fretes/a", 1, {1}), change("fretes/b", 2, {1})});
    EXPECT_TRUE(feed({targetChange(v1::TargetChange::RESET, {1}), change("fretes/b", 2, {1}), global()}).isEmpty());
    EXPECT_EQ(feed({targetChange(v1::TargetChange::CURRENT, {1}), global()}), QStringList{"1:fretes/b=2"});
}

TEST_F(WatchStateTest, RefusedTargetFailsWithTheCauseAndIsGone) {
    state.add(1, queryTarget());
    state.add(2, queryTarget());
    v1::ListenResponse refused = targetChange(v1::TargetChange::REMOVE, {1});
    refused.mutable_target_change()->mutable_cause()->set_code(7);
    refused.mutable_target_change()->mutable_cause()->set_message("Missing or insufficient permissions.");
    feed({refused});
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].targetId, 1);
    EXPECT_EQ(failures[0].error.kind(), ErrorKind::Permission);
    EXPECT_EQ(failures[0].error.message(), QStringLiteral("Missing or insufficient permissions."));
    EXPECT_FALSE(state.contains(1));
    EXPECT_TRUE(state.contains(2));
    EXPECT_FALSE(state.remove(1).has_value());
}

TEST_F(WatchStateTest, RestartResumesEachTargetAndDeliversOnlyWhatChanged) {
    state.add(1, queryTarget());
    state.add(2, queryTarget());
    feed({targetChange(v1::TargetChange::ADD, {1, 2}), change("fretes/a", 1, {1})});
    feed({targetChange(v1::TargetChange::CURRENT, {1}), global("after-a")});

    const QList<v1::ListenRequest> again = state.restart();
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

TEST(WatchValues, ProtoValuesBecomeTheClientsValues) {
    v1::Value map;
    auto &fields = *map.mutable_map_value()->mutable_fields();
    fields["n"].set_integer_value(42);
    fields["d"].set_double_value(1.5);
    fields["s"].set_string_value("ção");
    fields["b"].set_bytes_value(std::string("\0\1", 2));
    fields["t"].mutable_timestamp_value()->set_seconds(1);
    fields["t"].mutable_timestamp_value()->set_nanos(2000);
    fields["z"].set_null_value(google::protobuf::NULL_VALUE);
    fields["a"].mutable_array_value()->add_values()->set_boolean_value(true);
    fields["r"].set_reference_value("projects/p/databases/(default)/documents/x/y");

    const Value v = valueFromProto(map);
    EXPECT_EQ(v["n"], Value(qint64(42)));
    EXPECT_EQ(v["d"], Value(1.5));
    EXPECT_EQ(v["s"], Value(QStringLiteral("ção")));
    EXPECT_EQ(v["b"], Value::bytes(QByteArray("\0\1", 2)));
    EXPECT_EQ(v["t"], Value::timestampMicros(1000002));
    EXPECT_TRUE(v["z"].isNull());
    EXPECT_EQ(v["a"], Value(ValueList{Value(true)}));
    EXPECT_EQ(v["r"].otherJson(), (nlohmann::ordered_json{{"referenceValue", "projects/p/databases/(default)/documents/x/y"}}));
}

} // namespace
