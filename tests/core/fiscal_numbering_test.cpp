// CT-e and MDF-e numbering in the shared "cte" and "mdfe" collections,
// against the sandbox database, including two issuers at once.

#include "core/cte/document_numbering.h"
#include "core/database/references.h"
#include "platform/auth/firebase_auth.h"
#include "platform/errors.h"
#include "platform/firestore/firestore.h"
#include "support/sandbox_fixture.h"
#include "support/numbering_race.h"
#include "support/task_runner.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace core::fiscal;
using platform::firestore::Document;
using platform::firestore::Firestore;
using platform::firestore::ValueMap;
using testing_support::runTask;

namespace {

// numberDocumentId takes microseconds since the epoch and renders them in local time. The fraction
// has three digits when the microsecond remainder is zero and six otherwise, zero-padded, so a
// remainder of 7 gives ".123007", not ".1237".
TEST(NumberDocumentIdTest, LocalTimeWithMicrosecondsWhenAny) {
    const qint64 ms = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)).toMSecsSinceEpoch();
    EXPECT_EQ(numberDocumentId(ms * 1000), QStringLiteral("2024-03-05 14:07:09.123"));
    EXPECT_EQ(numberDocumentId(ms * 1000 + 456), QStringLiteral("2024-03-05 14:07:09.123456"));
    EXPECT_EQ(numberDocumentId(ms * 1000 + 7), QStringLiteral("2024-03-05 14:07:09.123007"));
}

// Each test gets a freshly signed-up user and a Firestore client that takes its tokens from that
// user, so every read and write below runs under that user's identity.
class NumberingTest : public testing_support::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        auth = std::make_unique<platform::auth::FirebaseAuth>(apiKey(), std::make_shared<platform::auth::MemoryTokenStore>());
        runTask(auth->signUp("empresa@example.com", "senha-forte-1"));
        db = std::make_unique<Firestore>(projectId(), Firestore::tokensFrom(*auth));
        refs = std::make_unique<FiredartRefs>(*db);
    }
    // Released in the opposite order from SetUp, and all before the sandbox's own teardown.
    void TearDown() override {
        refs.reset();
        db.reset();
        auth.reset();
        SandboxFixture::TearDown();
    }
    // Already there, as any writer left it: the security rules hold for this program's writes, not the seed's.
    void store(const QString &path, const ValueMap &fields) {
        // seed takes a list of documents, each with a full path such as "cte/a" and its fields in
        // Firestore's wire form.
        sandbox().seed(sandbox::Json{{"documents", sandbox::Json::array({sandbox::Json{
                                                       {"path", path.toStdString()},
                                                       {"fields", platform::firestore::Value::mapToWire(fields)}}})}});
    }
    // An unfiltered query over the whole collection, run as the signed-in user; used to count
    // documents and to read the fields the numbering wrote.
    QList<Document> all(const QString &collection) { return runTask(db->collection(collection).query().get()); }

    std::unique_ptr<platform::auth::FirebaseAuth> auth;
    std::unique_ptr<Firestore> db;
    std::unique_ptr<FiredartRefs> refs;
};

// With an empty collection the first number is 1, and the call stores exactly one document whose
// id is the issue time in the format checked by the first test.
TEST_F(NumberingTest, FirstCteNumberIsOneAndIsStored) {
    EXPECT_EQ(runTask(takeNextCteNumber(*refs)).number, 1);
    const QList<Document> docs = all(QStringLiteral("cte"));
    ASSERT_EQ(docs.size(), 1);
    // Exactly these two fields and nothing more; the key field holds a fixed text rather than an
    // access key.
    EXPECT_EQ(docs[0].fields, (ValueMap{{"nCT", 1}, {"chave CTE", "Chave CTE"}}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$"))
                    .match(docs[0].id).hasMatch())
        << docs[0].id.toStdString();
}

// The largest stored number wins whatever the id or seeding order: 3, 10 and 7 give 11. The second
// call gives 12 because the first one stored 11.
TEST_F(NumberingTest, NextCteNumberFollowsTheLargest) {
    store(QStringLiteral("cte/a"), {{"nCT", 3}, {"chave CTE", "Chave CTE"}});
    store(QStringLiteral("cte/b"), {{"nCT", 10}, {"chave CTE", "Chave CTE"}});
    store(QStringLiteral("cte/c"), {{"nCT", 7}, {"chave CTE", "Chave CTE"}});
    EXPECT_EQ(runTask(takeNextCteNumber(*refs)).number, 11);
    EXPECT_EQ(all(QStringLiteral("cte")).size(), 4);
    EXPECT_EQ(runTask(takeNextCteNumber(*refs)).number, 12);
}

// The number and the code each follow their own maximum, even when the two maxima sit on different
// documents.
TEST_F(NumberingTest, MdfeNumberAndCodeTakeTheirOwnMaxima) {
    const MdfeNumber first = runTask(takeNextMdfeNumber(*refs));
    EXPECT_EQ(first.number, 1);
    EXPECT_GE(first.code, 1000000);
    QList<Document> docs = all(QStringLiteral("mdfe"));
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].fields, (ValueMap{{"cMDFe", first.code}, {"nMDFe", 1}})); // the first has no "chave MDFe"

    store(QStringLiteral("mdfe/x"), {{"cMDFe", 900000000}, {"nMDFe", 2}, {"chave MDFe", "Chave MDFe"}});
    store(QStringLiteral("mdfe/y"), {{"cMDFe", 100}, {"nMDFe", 5}, {"chave MDFe", "Chave MDFe"}});
    // Numbers 1, 2 and 5 give 6, while the largest code, 900000000 on the document with number 2,
    // gives 900000001.
    const MdfeNumber next = runTask(takeNextMdfeNumber(*refs));
    EXPECT_EQ(next.number, 6);
    EXPECT_EQ(next.code, 900000001);
    docs = all(QStringLiteral("mdfe"));
    ASSERT_EQ(docs.size(), 4);
    // Document ids are timestamps, so the new document is found by its number rather than by its
    // id.
    bool found = false;
    for (const Document &d : docs)
        if (d["nMDFe"].toInteger() == 6) {
            found = true;
            EXPECT_EQ(d.fields, (ValueMap{{"cMDFe", 900000001}, {"nMDFe", 6}, {"chave MDFe", "Chave MDFe"}}));
        }
    EXPECT_TRUE(found);
}

// Seeded documents carry id_frete, cnpj_emitente and chave_acesso fields tied to a freight of
// company 11222333000181. The numbering must read past them whether or not the signed-in user's
// profile names that company.
TEST_F(NumberingTest, AKeyAnEarlierVersionLeftOnTheLargestNumberStopsNoIssuer) {
    // The earlier version kept each number's freight, emitter and key on the shared documents.
    store(QStringLiteral("fretes/f-dona"), {{"id_empresa", "11222333000181"}});
    for (const bool owner : {false, true}) {
        SCOPED_TRACE(owner ? "as the freight's company" : "as another company");
        // The profile is rewritten on each pass, switching the company the user belongs to.
        store(QStringLiteral("usuarios/") + auth->userId(), {{"cnpj_empresa", owner ? "11222333000181" : "99888777000100"}});
        const ValueMap earlier{{"id_frete", "f-dona"}, {"cnpj_emitente", "11222333000181"},
                               {"chave_acesso", "41240511222333000181570010000000411000000411"}};
        ValueMap cte = earlier, mdfe = earlier;
        cte.insert("nCT", 41);
        mdfe.insert("nMDFe", 41);
        mdfe.insert("cMDFe", 5000);
        // Both passes seed the same two paths, so number 41 and code 5000 are the seeded maxima
        // each time.
        store(QStringLiteral("cte/anterior"), cte);
        store(QStringLiteral("mdfe/anterior"), mdfe);
        const int cteNumber = runTask(takeNextCteNumber(*refs)).number;
        const MdfeNumber mdfeNumber = runTask(takeNextMdfeNumber(*refs));
        // The two expectations differ only by pass order. The first pass (another company) takes
        // 42 and stores it, so the second pass finds 42 as the maximum and takes 43. Codes
        // likewise go from 5000 to 5001, then to 5002.
        EXPECT_EQ(cteNumber, owner ? 43 : 42);
        EXPECT_EQ(mdfeNumber.number, owner ? 43 : 42);
        EXPECT_EQ(mdfeNumber.code, owner ? 5002 : 5001);
    }
}

// A number stored as text ("4") makes both calls throw DecodeError before anything is written, so
// each collection keeps only its seeded documents. The CT-e call fails even though another
// document holds a valid 3.
TEST_F(NumberingTest, ABrokenStoredNumberStopsWithoutWriting) {
    store(QStringLiteral("cte/a"), {{"nCT", 3}});
    store(QStringLiteral("cte/b"), {{"nCT", "4"}});
    EXPECT_THROW(runTask(takeNextCteNumber(*refs)), platform::DecodeError);
    store(QStringLiteral("mdfe/a"), {{"nMDFe", "3"}, {"cMDFe", 7}});
    EXPECT_THROW(runTask(takeNextMdfeNumber(*refs)), platform::DecodeError);
    EXPECT_EQ(all(QStringLiteral("cte")).size(), 2);
    EXPECT_EQ(all(QStringLiteral("mdfe")).size(), 1);
}

// Four issuers take numbers at once, for each document kind, both from an empty collection and
// from a stored maximum of 40.
TEST_F(NumberingTest, IssuersAtTheSameTimeNeverShareANumber) {
    const struct {
        const char *collection, *key;
        bool mdfe;
        std::optional<int> stored; // the largest number already there
    } cases[] = {{"cte", "nCT", false, std::nullopt}, {"cte", "nCT", false, 40},
                 {"mdfe", "nMDFe", true, std::nullopt}, {"mdfe", "nMDFe", true, 40}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.collection) + (c.stored ? " with 40" : " empty"));
        // Each case starts from nothing: its collection and both marker collections are emptied,
        // so numbers from the previous case cannot raise the starting point.
        for (const Document &d : all(c.collection)) runTask(db->document(d.path).remove());
        for (const QString &marker : {QStringLiteral("numeracao_cte"), QStringLiteral("numeracao_mdfe")})
            for (const Document &d : all(marker)) runTask(db->document(d.path).remove());
        QSet<qint64> expected;
        if (c.stored) {
            store(QStringLiteral("%1/a").arg(c.collection), {{c.key, *c.stored}, {"cMDFe", 7}});
            expected.insert(*c.stored);
        }
        // Empty gives 1 to 4; a stored 40 gives 41 to 44.
        const int first = c.stored.value_or(0) + 1;
        const QList<int> numbers = runTask(testing_support::takeNumbersAtOnce(*refs, c.mdfe, 4), std::chrono::seconds(60));
        // If two issuers got the same number, the set would hold fewer than the four expected
        // values and the comparison would fail.
        EXPECT_EQ(QSet<int>(numbers.begin(), numbers.end()), (QSet<int>{first, first + 1, first + 2, first + 3}));
        for (int n = first; n < first + 4; ++n) expected.insert(n);
        QSet<qint64> stored;
        // The stored numbers must be exactly the seed plus the four handed out: none missing and
        // no stray extra.
        for (const Document &d : all(c.collection)) stored.insert(d[c.key].toInteger());
        EXPECT_EQ(stored, expected);
    }
}

// 3 CT-e and 2 MDF-e numbers are taken first, so the highest are CT-e 3 and MDF-e 2.
TEST_F(NumberingTest, ARemovedDocumentNeverHandsItsNumberOutAgain) {
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(runTask(takeNextCteNumber(*refs)).number, n);
    for (int n = 1; n <= 2; ++n) EXPECT_EQ(runTask(takeNextMdfeNumber(*refs)).number, n);
    // An unordered Firestore query returns documents by document id, and the ids are timestamps,
    // so this is the code of manifest 2.
    const qint64 code = all(QStringLiteral("mdfe")).last()["cMDFe"].toInteger();
    // The highest, then every number document removed.
    for (const char *collection : {"cte", "mdfe"}) {
        QList<Document> docs = all(collection);
        // Sorted explicitly so that last() is the newest document in each collection, the one
        // holding the highest number.
        std::sort(docs.begin(), docs.end(), [](const Document &a, const Document &b) { return a.id < b.id; });
        runTask(db->document(docs.last().path).remove());
    }
    // Removing CT-e 3 does not hand out 3 again; the next number is 4.
    EXPECT_EQ(runTask(takeNextCteNumber(*refs)).number, 4);
    for (const char *collection : {"cte", "mdfe"})
        for (const Document &d : all(collection)) runTask(db->document(d.path).remove());
    // With every document gone the numbering still continues: CT-e at 5, and MDF-e at 3 with a
    // code one above the last issued. The highest numbers are therefore kept apart from the
    // documents themselves.
    EXPECT_EQ(runTask(takeNextCteNumber(*refs)).number, 5);
    const MdfeNumber mdfe = runTask(takeNextMdfeNumber(*refs));
    EXPECT_EQ(mdfe.number, 3);
    EXPECT_EQ(mdfe.code, code + 1);
    // Not the first manifest of the platform, though its collection was empty.
    EXPECT_EQ(all(QStringLiteral("mdfe")).first()["chave MDFe"], platform::firestore::Value("Chave MDFe"));
}

// 1500 documents are written in commits of at most 500 writes each. Ids are zero-padded to five
// digits, "00000" to "01499", and id 00000 holds 3000, so the largest number sits on the first id,
// not the last.
TEST_F(NumberingTest, AFewOrderedReadsWhateverTheHistory) {
    // More documents than a plain read returns, the largest number in the first id.
    constexpr int count = 1500;
    for (int from = 0; from < count; from += 500) {
        QList<platform::firestore::Write> writes;
        for (int i = from; i < std::min(count, from + 500); ++i)
            writes.append(platform::firestore::Write::set(db->document(QStringLiteral("cte/%1").arg(i, 5, 10, QLatin1Char('0'))),
                                                          {{"nCT", i == 0 ? 2 * count : i}, {"chave CTE", "Chave CTE"}}));
        runTask(db->commit(writes));
    }
    // Cleared after seeding so that only the numbering's own requests are checked.
    sandbox().clearRecordedRequests();
    // 2 * 1500 + 1 = 3001.
    EXPECT_EQ(runTask(takeNextCteNumber(*refs)).number, 2 * count + 1);
    int queries = 0;
    for (const auto &r : sandbox().recordedRequests()) {
        const std::string route = r.value("route", std::string());
        // No collection listing is made and every query carries a limit, so the cost does not grow
        // with the number of stored documents.
        EXPECT_NE(route, "firestore.list");
        if (route != "firestore.runQuery") continue;
        ++queries;
        EXPECT_NE(r.value("body", std::string()).find("\"limit\""), std::string::npos) << r.dump();
    }
    EXPECT_EQ(queries, 2); // the documents' largest number and the markers'
}

} // namespace
