// CT-e and MDF-e numbering in the shared "cte" and "mdfe" collections,
// against the sandbox database, including two issuers at once.

#include "core/cte/document_numbering.h"
#include "core/database/references.h"
#include "platform/auth/firebase_auth.h"
#include "platform/errors.h"
#include "platform/firestore/firestore.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <vector>

using namespace core::fiscal;
using platform::firestore::Document;
using platform::firestore::Firestore;
using platform::firestore::ValueMap;
using testing_support::runTask;

namespace {

TEST(NumberDocumentIdTest, LocalTimeWithMicrosecondsWhenAny) {
    const qint64 ms = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)).toMSecsSinceEpoch();
    EXPECT_EQ(numberDocumentId(ms * 1000), QStringLiteral("2024-03-05 14:07:09.123"));
    EXPECT_EQ(numberDocumentId(ms * 1000 + 456), QStringLiteral("2024-03-05 14:07:09.123456"));
    EXPECT_EQ(numberDocumentId(ms * 1000 + 7), QStringLiteral("2024-03-05 14:07:09.123007"));
}

class NumberingTest : public testing_support::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        auth = std::make_unique<platform::auth::FirebaseAuth>(apiKey(), std::make_shared<platform::auth::MemoryTokenStore>());
        runTask(auth->signUp("empresa@example.com", "senha-forte-1"));
        db = std::make_unique<Firestore>(projectId(), Firestore::tokensFrom(*auth));
        refs = std::make_unique<FiredartRefs>(*db);
    }
    void TearDown() override {
        refs.reset();
        db.reset();
        auth.reset();
        SandboxFixture::TearDown();
    }
    void store(const QString &path, const ValueMap &fields) { runTask(db->document(path).set(fields)); }
    QList<Document> all(const QString &collection) { return runTask(db->collection(collection).query().get()); }

    std::unique_ptr<platform::auth::FirebaseAuth> auth;
    std::unique_ptr<Firestore> db;
    std::unique_ptr<FiredartRefs> refs;
};

TEST_F(NumberingTest, FirstCteNumberIsOneAndIsStored) {
    EXPECT_EQ(runTask(takeNextCteNumber(*refs)), 1);
    const QList<Document> docs = all(QStringLiteral("cte"));
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].fields, (ValueMap{{"nCT", 1}, {"chave CTE", "Chave CTE"}}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$"))
                    .match(docs[0].id).hasMatch())
        << docs[0].id.toStdString();
}

TEST_F(NumberingTest, NextCteNumberFollowsTheLargest) {
    store(QStringLiteral("cte/a"), {{"nCT", 3}, {"chave CTE", "Chave CTE"}});
    store(QStringLiteral("cte/b"), {{"nCT", 10}, {"chave CTE", "Chave CTE"}});
    store(QStringLiteral("cte/c"), {{"nCT", 7}, {"chave CTE", "Chave CTE"}});
    EXPECT_EQ(runTask(takeNextCteNumber(*refs)), 11);
    EXPECT_EQ(all(QStringLiteral("cte")).size(), 4);
    EXPECT_EQ(runTask(takeNextCteNumber(*refs)), 12);
}

TEST_F(NumberingTest, MdfeNumberAndCodeTakeTheirOwnMaxima) {
    const MdfeNumber first = runTask(takeNextMdfeNumber(*refs));
    EXPECT_EQ(first.number, 1);
    EXPECT_GE(first.code, 1000000);
    QList<Document> docs = all(QStringLiteral("mdfe"));
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].fields, (ValueMap{{"cMDFe", first.code}, {"nMDFe", 1}})); // the first has no "chave MDFe"

    store(QStringLiteral("mdfe/x"), {{"cMDFe", 900000000}, {"nMDFe", 2}, {"chave MDFe", "Chave MDFe"}});
    store(QStringLiteral("mdfe/y"), {{"cMDFe", 100}, {"nMDFe", 5}, {"chave MDFe", "Chave MDFe"}});
    const MdfeNumber next = runTask(takeNextMdfeNumber(*refs));
    EXPECT_EQ(next.number, 6);
    EXPECT_EQ(next.code, 900000001);
    docs = all(QStringLiteral("mdfe"));
    ASSERT_EQ(docs.size(), 4);
    bool found = false;
    for (const Document &d : docs)
        if (d["nMDFe"].toInteger() == 6) {
            found = true;
            EXPECT_EQ(d.fields, (ValueMap{{"cMDFe", 900000001}, {"nMDFe", 6}, {"chave MDFe", "Chave MDFe"}}));
        }
    EXPECT_TRUE(found);
}

TEST_F(NumberingTest, ABrokenStoredNumberStopsWithoutWriting) {
    store(QStringLiteral("cte/a"), {{"nCT", 3}});
    store(QStringLiteral("cte/b"), {{"nCT", "4"}});
    EXPECT_THROW(runTask(takeNextCteNumber(*refs)), platform::DecodeError);
    store(QStringLiteral("mdfe/a"), {{"nMDFe", 3}});
    EXPECT_THROW(runTask(takeNextMdfeNumber(*refs)), platform::DecodeError);
    EXPECT_EQ(all(QStringLiteral("cte")).size(), 2);
    EXPECT_EQ(all(QStringLiteral("mdfe")).size(), 1);
}

QCoro::Task<QList<int>> takeAtOnce(const FiredartRefs &refs, int count) {
    std::vector<QCoro::Task<int>> running;
    for (int i = 0; i < count; ++i) running.push_back(takeNextCteNumber(refs)); // tasks start at once
    QList<int> numbers;
    for (auto &task : running) numbers.append(co_await task);
    co_return numbers;
}

TEST_F(NumberingTest, IssuersAtTheSameTimeNeverShareANumber) {
    store(QStringLiteral("cte/a"), {{"nCT", 40}, {"chave CTE", "Chave CTE"}});
    const QList<int> numbers = runTask(takeAtOnce(*refs, 4), std::chrono::seconds(60));
    EXPECT_EQ(QSet<int>(numbers.begin(), numbers.end()), (QSet<int>{41, 42, 43, 44}));
    QSet<qint64> stored;
    for (const Document &d : all(QStringLiteral("cte"))) stored.insert(d["nCT"].toInteger());
    EXPECT_EQ(stored, (QSet<qint64>{40, 41, 42, 43, 44}));
}

} // namespace
