// Runs one listen sequence (a documents target, a whole collection and a
// filtered query; a document added, changed, leaving the query, deleted;
// then the targets resumed with their token on a new stream) against the
// platform's own Firestore emulator and against our sandbox, and compares
// what a client would show. Skipped where the emulator is not installed.

#include "firestore_backend.h"
#include "support/raw_listen.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"

#include <QUrl>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <gtest/gtest.h>

using namespace platform::firestore;
using testing_support::RawListen;
using testing_support::runTask;
using testing_support::SnapshotView;
namespace v1 = testing_support::v1;

namespace {

struct Server {
    std::string hostPort;
    std::string projectId;
    std::string bearer;
    Firestore *writer;
};

constexpr int kMarker = 9;
// The emulator is a JVM; on a busy machine one write can take many seconds.
constexpr std::chrono::seconds kWriteTimeout(60);

// One stream and what it showed. Every step ends with a write to a marker
// document watched by a target of its own: once the marker's snapshot is
// in, every change written before it has been delivered. A target whose
// count does not match is listened to again without its token, as the
// platform's clients do.
//
// Adding or removing a target goes on the stream while writes go over
// another connection, so the server may see them in either order: nothing
// is written until the server has answered every target change: an add
// with CURRENT and the consistent point after it, a removal with REMOVE.
// Besides, the emulator has been seen to go silent on a stream for good
// when a write's changes came while it answered a target change.
class Session {
public:
    Session(const Server &server, QStringList &log, int &markers, const SnapshotView *resumeFrom = nullptr)
        : m_server(server), m_log(log), m_markers(markers),
          m_stream(server.hostPort, server.projectId, server.bearer),
          m_view(resumeFrom ? resumeFrom->resumed() : SnapshotView(m_stream.documentName({}))) {}

    RawListen &stream() { return m_stream; }
    const SnapshotView &view() const { return m_view; }
    // Adds a target and keeps how to add it again from scratch.
    void add(int id, std::function<void(const std::string &resumeToken)> addWithToken, const std::string &token = {}) {
        m_adders[id] = addWithToken;
        addWithToken(token);
        m_awaited[id].push_back(v1::TargetChange::CURRENT);
        m_awaited[id].push_back(v1::TargetChange::NO_CHANGE);
        answered();
    }
    void remove(int id) {
        m_stream.removeTarget(id);
        m_awaited[id].push_back(v1::TargetChange::REMOVE);
        answered();
    }
    ~Session() {
        if (qEnvironmentVariableIsSet("DROVANA_SHOW_LISTEN_MESSAGES"))
            for (const auto &l : testing_support::describeAll(m_stream.responses(), m_stream.documentName({})))
                qDebug().noquote() << l;
    }

    void settle(const char *step) {
        m_log << QStringLiteral("-- ") + QLatin1String(step);
        if (!m_markerAdded) {
            add(kMarker, [this](const std::string &) { m_stream.addDocuments(kMarker, {QStringLiteral("m/marker")}); });
            m_markerAdded = true;
        }
        while (relisten()) {}
        for (bool again = true; again;) {
            const int k = ++m_markers;
            runTask(m_server.writer->document(QStringLiteral("m/marker")).set({{"k", k}}), kWriteTimeout);
            const QString expected = QStringLiteral("target %1: [marker{k: {\"integerValue\":\"%2\"}}]").arg(kMarker).arg(k);
            const bool arrived = testing_support::waitUntil([&] {
                pump();
                return m_view.snapshots().contains(expected);
            }, kWriteTimeout);
            if (!arrived) {
                m_log << QStringLiteral("(the marker never came)");
                break;
            }
            again = false;
            while (relisten()) again = true;
        }
        for (qsizetype i = m_shown; i < m_view.snapshots().size(); ++i)
            if (!m_view.snapshots()[i].startsWith(QStringLiteral("target %1:").arg(kMarker))) m_log << m_view.snapshots()[i];
        m_shown = m_view.snapshots().size();
    }

private:
    void pump() {
        const auto all = m_stream.responses();
        for (size_t i = m_applied; i < all.size(); ++i) {
            m_view.apply(all[i]);
            if (all[i].has_target_change()) heard(all[i].target_change());
        }
        m_applied = all.size();
    }
    // Crosses off the answers a target change gives.
    void heard(const v1::TargetChange &change) {
        const auto type = change.target_change_type();
        if (type == v1::TargetChange::NO_CHANGE && !change.has_read_time()) return;
        for (auto &[id, queue] : m_awaited) {
            const bool named = change.target_ids_size() == 0
                                   ? type == v1::TargetChange::NO_CHANGE
                                   : std::find(change.target_ids().begin(), change.target_ids().end(), id) !=
                                         change.target_ids().end();
            if (!named) continue;
            if (type == v1::TargetChange::REMOVE && change.has_cause()) queue.clear(); // an add refused
            else if (!queue.empty() && queue.front() == type) queue.pop_front();
        }
    }
    // Waits for the server's answer to every target change sent.
    void answered() {
        const bool all = testing_support::waitUntil([&] {
            pump();
            return std::all_of(m_awaited.begin(), m_awaited.end(), [](const auto &a) { return a.second.empty(); });
        }, kWriteTimeout);
        if (!all) m_log << QStringLiteral("(a target change was never answered)");
    }
    // Listens again to the targets whose count did not match; true when any.
    bool relisten() {
        pump();
        const std::vector<int> mismatches = m_view.takeMismatches();
        for (int id : mismatches) {
            remove(id);
            if (const auto it = m_adders.find(id); it != m_adders.end()) add(id, it->second);
        }
        return !mismatches.empty();
    }

    const Server &m_server;
    QStringList &m_log;
    int &m_markers;
    RawListen m_stream;
    SnapshotView m_view;
    size_t m_applied = 0;
    qsizetype m_shown = 0;
    bool m_markerAdded = false;
    std::map<int, std::function<void(const std::string &)>> m_adders;
    std::map<int, std::deque<v1::TargetChange::TargetChangeType>> m_awaited; // answers due, in order
};

const char *kAtLeastTwo =
    R"({"fieldFilter":{"field":{"fieldPath":"n"},"op":"GREATER_THAN_OR_EQUAL","value":{"integerValue":"2"}}})";

QStringList runSequence(const Server &server) {
    QStringList log;
    int markers = 0;
    Firestore &db = *server.writer;
    auto set = [&](const char *path, ValueMap fields) {
        runTask(db.document(QString::fromLatin1(path)).set(std::move(fields)), kWriteTimeout);
    };
    set("c/a", {{"n", 1}, {"s", "x"}});
    set("c/b", {{"n", 2}});
    set("c/c", {{"n", 3}});

    std::string resumeToken;
    std::optional<SnapshotView> held;
    {
        Session session(server, log, markers);
        RawListen &s = session.stream();
        session.add(1, [&s](const std::string &token) { s.addDocuments(1, {QStringLiteral("c/a")}, token); });
        session.add(2, [&s](const std::string &token) { s.addQuery(2, {}, "c", {}, token); });
        session.add(3, [&s](const std::string &token) { s.addQuery(3, {}, "c", kAtLeastTwo, token); });
        session.settle("first state");
        set("c/d", {{"n", 4}});
        session.settle("added");
        runTask(db.document(QStringLiteral("c/b")).update({{"n", 5}}), kWriteTimeout);
        session.settle("changed");
        runTask(db.document(QStringLiteral("c/c")).update({{"n", 0}}), kWriteTimeout);
        session.settle("left the query");
        runTask(db.document(QStringLiteral("c/a")).remove(), kWriteTimeout);
        session.settle("deleted");
        session.remove(2);
        set("c/e", {{"n", 6}});
        session.settle("after removing the collection target");
        resumeToken = s.lastResumeToken();
        held = session.view();
    }
    // Written while nobody listens: a change, an addition, a delete.
    runTask(db.document(QStringLiteral("c/b")).update({{"n", 7}}), kWriteTimeout);
    set("c/f", {{"n", 8}});
    runTask(db.document(QStringLiteral("c/e")).remove(), kWriteTimeout);
    {
        Session session(server, log, markers, &*held);
        RawListen &s = session.stream();
        session.add(3, [&s](const std::string &token) { s.addQuery(3, {}, "c", kAtLeastTwo, token); }, resumeToken);
        session.settle("resumed");
    }
    return log;
}

// Targets the server refuses beside one it serves, then a write, then a
// request that cannot be decoded: what the stream said, message by message
// (a change of several targets as one line per target, the NO_CHANGE
// heartbeats left out), and how it ended.
QStringList runRefusals(const Server &server) {
    QStringList log;
    RawListen s(server.hostPort, server.projectId, server.bearer);
    const std::string root = s.documentName({});
    size_t seen = 0;
    // Waits until done() holds for a message, logging what came until then.
    const auto until = [&](const char *step, const std::function<bool(const v1::ListenResponse &)> &done) {
        log << QStringLiteral("-- ") + QLatin1String(step);
        bool reached = false;
        testing_support::waitUntil([&] {
            const auto all = s.responses();
            for (; !reached && seen < all.size(); ++seen) {
                const auto &r = all[seen];
                if (r.has_document_change()) {
                    QStringList lines;
                    for (int id : r.document_change().target_ids()) {
                        v1::ListenResponse one = r;
                        one.mutable_document_change()->clear_target_ids();
                        one.mutable_document_change()->add_target_ids(id);
                        lines << testing_support::describe(one, root);
                    }
                    lines.sort();
                    log << lines;
                } else if (!(r.has_target_change() && r.target_change().target_change_type() == v1::TargetChange::NO_CHANGE)) {
                    log << testing_support::describe(r, root);
                }
                reached = done(r);
            }
            return reached;
        }, kWriteTimeout);
        if (!reached) log << QStringLiteral("(never came)");
    };
    const auto answered = [](int id) {
        return [id, current = false](const v1::ListenResponse &r) mutable {
            if (!r.has_target_change()) return false;
            const auto &c = r.target_change();
            const bool names = std::find(c.target_ids().begin(), c.target_ids().end(), id) != c.target_ids().end();
            if (names && c.target_change_type() == v1::TargetChange::REMOVE) return true;
            if (names && c.target_change_type() == v1::TargetChange::CURRENT) current = true;
            return current && c.target_change_type() == v1::TargetChange::NO_CHANGE && c.has_read_time();
        };
    };
    std::string deep = kAtLeastTwo;
    for (int i = 0; i < 44; ++i) deep = R"({"compositeFilter":{"op":"AND","filters":[)" + deep + "]}}";

    s.addQuery(1, {}, "c");
    until("a collection", answered(1));
    s.addDocuments(2, {QStringLiteral("c")});
    until("a collection path as a document", answered(2));
    s.addDocuments(3, {QStringLiteral("c/a/..")});
    until("a name with ..", answered(3));
    s.addQuery(4, {}, "c", R"({"fieldFilter":{"field":{"fieldPath":"n"},"op":"IN","value":{"integerValue":"1"}}})");
    until("IN without a list", answered(4));
    v1::ListenRequest none;
    none.mutable_add_target()->set_target_id(5);
    none.mutable_add_target()->mutable_query()->set_parent(root);
    none.mutable_add_target()->mutable_query()->mutable_structured_query();
    s.send(none);
    until("from: []", answered(5));
    s.addQuery(6, {}, "c", deep);
    until("a filter 45 levels deep", answered(6));

    runTask(server.writer->document(QStringLiteral("c/a")).set({{"n", 3}}), kWriteTimeout);
    until("a write", [](const v1::ListenResponse &r) {
        return r.has_target_change() && r.target_change().target_change_type() == v1::TargetChange::NO_CHANGE &&
               r.target_change().has_read_time();
    });
    // The emulator resets a target before it sends a write's change; what
    // counts is the change each target got.
    for (qsizetype i = log.indexOf(QStringLiteral("-- a write")); i >= 0 && i < log.size();)
        if (log[i].startsWith(QLatin1String("RESET ")) || log[i].startsWith(QLatin1String("CURRENT "))) log.removeAt(i);
        else ++i;
    const grpc::Status undecodable =
        testing_support::sendUndecodableListenRequest(server.hostPort, server.projectId, server.bearer);
    log << QStringLiteral("an undecodable request: %1").arg(undecodable.ok() ? "ends the stream with OK" : "an error");
    return log;
}

class ListenEmulatorDiffTest : public testing_support::SandboxFixture {};

} // namespace

TEST_F(ListenEmulatorDiffTest, RefusedTargetsAndBadRequestsAsOnTheEmulator) {
    QString why;
    auto emulatorWriter = testing_support::emulatorClient(&why);
    if (!emulatorWriter) GTEST_SKIP() << "Firestore emulator unavailable: " << why.toStdString();
    auto *emulator = testing_support::FirestoreEmulator::shared(&why);
    const QUrl emulatorUrl(emulator->baseUrl());
    const QString token = createAccount().idToken;
    Firestore sandboxWriter(projectId(), Firestore::fixedToken(token));

    const QStringList expected =
        runRefusals({emulatorUrl.host().toStdString() + ":" + std::to_string(emulatorUrl.port()),
                     emulator->projectId().toStdString(), "owner", emulatorWriter.get()});
    const QStringList actual = runRefusals({"127.0.0.1:" + std::to_string(sandbox().startListen()),
                                            projectId().toStdString(), token.toStdString(), &sandboxWriter});
    EXPECT_EQ(actual.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString())
        << "(sandbox first, then emulator)";
}

TEST_F(ListenEmulatorDiffTest, SameListenSequenceSameSnapshots) {
    QString why;
    auto emulatorWriter = testing_support::emulatorClient(&why);
    if (!emulatorWriter) GTEST_SKIP() << "Firestore emulator unavailable: " << why.toStdString();
    auto *emulator = testing_support::FirestoreEmulator::shared(&why);
    const QUrl emulatorUrl(emulator->baseUrl());

    const QString token = createAccount().idToken;
    Firestore sandboxWriter(projectId(), Firestore::fixedToken(token));

    const QStringList expected = runSequence(
        {emulatorUrl.host().toStdString() + ":" + std::to_string(emulatorUrl.port()), emulator->projectId().toStdString(),
         "owner", emulatorWriter.get()});
    const QStringList actual = runSequence({"127.0.0.1:" + std::to_string(sandbox().listenPort()),
                                            projectId().toStdString(), token.toStdString(), &sandboxWriter});
    if (qEnvironmentVariableIsSet("DROVANA_SHOW_DIFF_LOG"))
        for (const auto &l : expected) qDebug().noquote() << l;
    EXPECT_EQ(actual.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString())
        << "(sandbox first, then emulator)";
}
