// Runs one script of client calls against the platform's own Firestore
// emulator and against our sandbox and compares what came back (times and
// generated ids left out). Skipped where the emulator is not installed.

#include "firestore_backend.h"
#include "platform/auth/firebase_auth.h"
#include "platform/errors.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"

#include "platform/http/http_client.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::firestore;
using testing_support::runTask;

namespace {

// Only the path and the wire form of the fields are shown, with no times, so the same document
// from either backend gives the same text.
QString show(const Document &d) {
    return d.path + QLatin1Char(' ') + QString::fromStdString(Value::mapToWire(d.fields).dump());
}

// Ids are kept in the order the call returned them, so a query that orders differently on one
// backend fails the comparison; for example docs "a" and "c d" give "[a,c d]".
QString showIds(const QList<Document> &docs) {
    QStringList ids;
    for (const auto &d : docs) ids << d.id;
    return QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The outcome of one call: its value, or the kind of its failure.
template <class T, class F>
QString outcome(QCoro::Task<T> task, F describe) {
    // NotFoundError is caught first and keeps its own text in the log; every other PlatformError
    // logs only its kind name, and any other exception escapes to the test.
    try {
        return describe(runTask(std::move(task)));
    } catch (const NotFoundError &) {
        return QStringLiteral("error: not found (NotFoundError)");
    } catch (const PlatformError &e) {
        return QStringLiteral("error: ") + errorKindName(e.kind());
    }
}

// The overload for calls with no value has no NotFoundError branch, so a not-found here logs as
// "error: " plus the kind name.
QString outcome(QCoro::Task<void> task) {
    try {
        runTask(std::move(task));
        return QStringLiteral("ok");
    } catch (const PlatformError &e) {
        return QStringLiteral("error: ") + errorKindName(e.kind());
    }
}

// Runs the same steps in the same order on whichever client it is given and returns one "what =>
// result" line per step. The test compares the two logs index by index, so a step added or removed
// here shifts every later line.
QStringList runScript(const Firestore &db) {
    QStringList log;
    auto step = [&](const char *what, const QString &result) { log << QLatin1String(what) + QStringLiteral(" => ") + result; };
    auto doc = [](const Document &d) { return show(d); };
    auto docs = [](const QList<Document> &l) { return showIds(l); };
    auto done = [](const WriteResult &) { return QStringLiteral("ok"); };
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };

    // The id holds spaces and colons, so every call on it depends on the path segment being
    // percent-encoded.
    const auto cte = db.collection("registros").document("2024-05-07 05:28:49.176");
    // Holds one field of each value kind; "nCT" is the integer 41 and "valor" the double 41.0, so
    // a backend that merges the two kinds shows a different "get kinds" line.
    const ValueMap kinds{{"nCT", 41}, {"valor", 41.0}, {"chave CTE", "3524"}, {"ok", true}, {"nada", Value::null()},
                         {"t", Value::timestampMicros(1715059729176094)}, {"b", Value::bytes("\x01\x02")},
                         {"l", ValueList{1, 2.5, "x"}}, {"m", ValueMap{{"uf", "PR"}}}};
    step("set kinds", outcome(cte.set(kinds), done));
    step("get kinds", outcome(cte.get(), doc));
    step("get missing", outcome(db.collection("registros").document("nada aqui").get(), doc));
    step("exists missing", outcome(db.collection("registros").document("nada aqui").exists(), flag));
    step("update missing", outcome(db.collection("registros").document("nada aqui").update({{"a", 1}}), done));
    // Mixes a dotted path into the existing map "m", a name with a space, and a backquoted segment
    // holding a dot, which must become the field "a.b" under "x" and not a deeper map.
    step("update paths", outcome(cte.update({{"m.cidade", "Curitiba"}, {"chave CTE", "9"}, {"x.`a.b`", 2}, {"ok", Value()}}), done));
    step("get updated", outcome(cte.get(), doc));
    step("create existing", outcome(cte.create({{"a", 1}}), done));
    step("create new", outcome(db.collection("registros").document("novo").create({{"a", 1}}), done));

    // The snapshot's update time is used twice. The first update matches it and writes, which
    // changes the time, so the second update and the later commit hold a stale precondition and
    // must fail.
    const Document before = runTask(cte.get());
    step("update fresh precondition", outcome(cte.update({{"nCT", 42}}, Precondition::updatedAt(before)), done));
    step("update stale precondition", outcome(cte.update({{"nCT", 43}}, Precondition::updatedAt(before)), done));
    // "cte" exists at this point, so the must-not-exist precondition is expected to fail and leave
    // the fields unchanged.
    step("set must-not-exist", outcome(cte.set({{"a", 1}}, Precondition::mustNotExist()), done));
    step("get after preconditions", outcome(cte.get(), doc));

    // The generated id differs between backends, so only its length and the fields are logged.
    step("add", outcome(db.collection("fretes").add({{"p", 1.5}}),
                        [](const Document &d) { return QStringLiteral("id length %1 ").arg(d.id.size()) + QString::fromStdString(Value::mapToWire(d.fields).dump()); }));

    const auto fretes = db.collection("fretes");
    runTask(fretes.document("a").set({{"e", "c1"}, {"s", "pub"}, {"i", ValueList{"m1", "m2"}}, {"n", 3}}));
    runTask(fretes.document("b").set({{"e", "c1"}, {"s", "vin"}, {"i", ValueList{"m2"}}, {"n", 1}}));
    // The id "c d" has a space, and "n" is the double 2.0, so the query for the integer 2 shows
    // whether numbers compare across integer and double.
    runTask(fretes.document("c d").set({{"e", "c2"}, {"s", "pub"}, {"i", ValueList{"m1"}}, {"n", 2.0}}));
    step("query equal", outcome(fretes.whereEqualTo("e", "c1").get(), docs));
    step("query two filters", outcome(fretes.whereEqualTo("e", "c1").whereEqualTo("s", "pub").get(), docs));
    step("query array-contains", outcome(fretes.whereArrayContains("i", "m1").get(), docs));
    step("query array-contains and equal", outcome(fretes.whereArrayContains("i", "m2").whereEqualTo("s", "vin").get(), docs));
    step("query number across kinds", outcome(fretes.whereEqualTo("n", 2).get(), docs));
    step("query none", outcome(fretes.whereEqualTo("e", "zz").get(), docs));
    step("query order limit", outcome(fretes.whereEqualTo("s", "pub").orderBy("n", true).limit(1).get(), docs));
    // Only "b" has n equal to 1, so it is the one document the strict comparison leaves out.
    step("query greater", outcome(fretes.where("n", Query::Op::GreaterThan, 1).orderBy("n").get(), docs));

    // Only the sub-collection document is written and "empresas/c1" never is, so reading that
    // parent reads a missing document.
    const auto galpoes = db.collection("empresas").document("c1").collection("galpoes");
    runTask(galpoes.document("g1").set({{"apelido", "Matriz"}}));
    step("list sub-collection", outcome(galpoes.get(), docs));
    step("list missing collection", outcome(db.collection("vazia").get(), docs));
    step("parent of sub-collection", outcome(db.collection("empresas").document("c1").get(), doc));

    const auto other = db.collection("registros").document("outro");
    // The second write's stale precondition must fail the whole batch; the next step checks that
    // the first write, to "outro", did not land either.
    step("commit with failing precondition",
         outcome(db.commit({Write::set(other, {{"a", 1}}), Write::update(cte, {{"a", 1}}, Precondition::updatedAt(before))}),
                 [](const QList<WriteResult> &r) { return QString::number(r.size()); }));
    step("nothing of it written", outcome(other.exists(), flag));
    step("commit", outcome(db.commit({Write::set(other, {{"a", 1}}), Write::remove(db.collection("registros").document("novo"))}),
                           [](const QList<WriteResult> &r) { return QString::number(r.size()); }));
    step("commit create existing", outcome(db.commit({Write::create(other, {{"a", 2}})}),
                                           [](const QList<WriteResult> &r) { return QString::number(r.size()); }));

    // The first pass finds no counter and writes 1, and the second reads 1 and writes 2, so the
    // "counter" step shows n as 2 on a fresh project.
    const auto counter = db.collection("registros").document("contador");
    for (int i = 0; i < 2; ++i) {
        auto body = [&](Transaction &tx) -> QCoro::Task<void> {
            const std::optional<Document> d = co_await tx.find(counter);
            const qint64 next = d ? (*d)["n"].toInteger() + 1 : 1;
            tx.set(counter, {{"n", next}});
        };
        step("transaction", outcome(db.runTransaction(body)));
    }
    step("counter", outcome(counter.get(), doc));

    // Deletes "cte", reads it back, deletes it again with no precondition, then with mustExist, so
    // the log shows how a delete of a missing document answers both ways.
    step("delete", outcome(cte.remove()));
    step("get deleted", outcome(cte.get(), doc));
    step("delete missing", outcome(cte.remove()));
    step("delete missing must exist", outcome(cte.remove(Precondition::mustExist())));
    return log;
}

// The sandbox fixture supplies the apiKey, projectId, bearer, createAccount and documentsUrl
// helpers the tests use.
class FirestoreEmulatorDiffTest : public testing_support::SandboxFixture {};

using Json = nlohmann::ordered_json;

// Wraps the integer 1 in `maps` map layers, each under the field "a"; nestedMaps(2) gives
// mapValue{a: mapValue{a: integerValue 1}}, and placing that under "v" adds the outer field.
Json nestedMaps(int maps) {
    Json v = {{"integerValue", "1"}};
    for (int i = 0; i < maps; ++i) v = {{"mapValue", {{"fields", {{"a", v}}}}}};
    return v;
}

// One raw REST write: its log label and the fields sent as wire JSON.
struct LimitWrite {
    QString name;
    Json fields;
    bool sameText = true; // false: the sandbox words it as the production service does
};

// Writes that sit on either side of the service's limits.
QList<LimitWrite> limitWrites() {
    // The string tests use this length and this length plus one, so one write sits on each side of
    // the limit.
    const qsizetype longest = 1048487;
    const auto text = [](qsizetype n) { return Json{{"stringValue", std::string(size_t(n), 'x')}}; };
    return {
        {"20 maps deep", {{"v", nestedMaps(20)}}},
        {"21 maps deep", {{"v", nestedMaps(21)}}},
        {"longest string", {{"s", text(longest)}}},
        {"string a byte longer", {{"s", text(longest + 1)}}},
        {"string a byte longer in a map", {{"m", {{"mapValue", {{"fields", {{"k", text(longest + 1)}}}}}}}}},
        {"string a byte longer in an array", {{"r", {{"arrayValue", {{"values", Json::array({text(longest + 1)})}}}}}}},
        {"bytes a byte longer", {{"b", {{"bytesValue", QByteArray(longest + 1, 'x').toBase64().toStdString()}}}}},
        // Counted with the name limites/d.
        {"two strings filling 1 MiB", {{"z", text(100000)}, {"s", text(948512)}}},
        {"two strings a byte over 1 MiB", {{"z", text(100000)}, {"s", text(948513)}}, false},
        {"longest field name", {{std::string(1500, 'f'), {{"integerValue", "1"}}}}},
        {"field name a byte longer", {{std::string(1501, 'f'), {{"integerValue", "1"}}}}, false},
    };
}

// Status and the service's text of each write, one line each.
QStringList writeLimits(const QString &documents, const platform::HttpHeaders &auth) {
    // Each write PATCHes the same document, limites/d, with raw wire JSON and bypasses the
    // client's own checks. The message goes into the log only on failure and when sameText is set;
    // otherwise only the status is compared.
    QStringList log;
    for (const auto &[name, fields, sameText] : limitWrites()) {
        const platform::HttpResponse r =
            runTask(platform::HttpClient::shared().patchJson(QUrl(documents + QStringLiteral("/limites/d")), {{"fields", fields}}, auth));
        QString text;
        // A missing "message" gives an empty string, so the line then holds only the status.
        if (!r.isSuccess() && sameText) text = QString::fromStdString(r.json()["error"].value("message", std::string()));
        log << name + QStringLiteral(" => %1 %2").arg(r.status).arg(text);
    }
    return log;
}

} // namespace

// The emulator client and a sandbox client signed in as a new account run the same script, and
// their logs must match line by line.
TEST_F(FirestoreEmulatorDiffTest, SameCallsSameReplies) {
    QString why;
    auto emulator = testing_support::emulatorClient(&why);
    if (!emulator) GTEST_SKIP() << "Firestore emulator unavailable: " << why.toStdString();

    auth::FirebaseAuth auth(apiKey(), std::make_shared<auth::MemoryTokenStore>());
    runTask(auth.signUp("diff@example.com", "senha-forte-1"));
    Firestore sandboxClient(projectId(), Firestore::tokensFrom(auth));

    const QStringList expected = runScript(*emulator);
    const QStringList actual = runScript(sandboxClient);
    // With DROVANA_SHOW_DIFF_LOG set, the emulator's log is printed to show the expected replies.
    if (qEnvironmentVariableIsSet("DROVANA_SHOW_DIFF_LOG")) for (const auto &l : expected) qDebug().noquote() << l;
    // The sizes are checked first, so actual[i] stays in range in the loop below.
    ASSERT_EQ(expected.size(), actual.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i].toStdString(), expected[i].toStdString()) << "(emulator first, then sandbox)";
}

TEST_F(FirestoreEmulatorDiffTest, TheServicesLimitsAnswerAlike) {
    QString why;
    if (!testing_support::emulatorClient(&why)) GTEST_SKIP() << "Firestore emulator unavailable: " << why.toStdString();
    // The raw REST base for the emulator is built from its baseUrl and projectId. The emulator
    // side is sent the bearer "owner" and the sandbox side a new account's idToken.
    auto *emulator = testing_support::FirestoreEmulator::shared(&why);
    const QString emulatorDocuments =
        emulator->baseUrl() + QStringLiteral("/v1/projects/%1/databases/(default)/documents").arg(emulator->projectId());
    const QStringList expected = writeLimits(emulatorDocuments, bearer(QStringLiteral("owner")));
    const QStringList actual = writeLimits(documentsUrl().toString(), bearer(createAccount().idToken));
    ASSERT_EQ(expected.size(), actual.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i].toStdString(), expected[i].toStdString()) << "(emulator first, then sandbox)";
}
