// The store's connection: statements reused across prepares, tables made
// inside transactions that may roll back, commits shared between threads.
#include "sandbox/store/database.h"

#include "support/task_runner.h"

#include <QTemporaryDir>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using sandbox::Database;
using sandbox::DbTransaction;

namespace {

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_db.open(m_dir.filePath(QStringLiteral("store.sqlite3")));
        m_db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
    }
    QStringList values(const char *sql = "SELECT v FROM t ORDER BY k") {
        QStringList out;
        auto s = m_db.prepare(sql);
        while (s.next()) out << s.text(0);
        return out;
    }

    QTemporaryDir m_dir;
    Database m_db;
};

} // namespace

TEST_F(DatabaseTest, AReusedStatementStartsAfreshAndTheSameSqlCanBeOpenTwice) {
    m_db.run("INSERT INTO t (k, v) VALUES (?, ?)", {1, QStringLiteral("um")});
    m_db.run("INSERT INTO t (k, v) VALUES (?, ?)", {2, QStringLiteral("dois")});
    {
        // Left after its first row: the next prepare must not go on from there.
        auto s = m_db.prepare("SELECT v FROM t ORDER BY k");
        ASSERT_TRUE(s.next());
    }
    EXPECT_EQ(values(), QStringList({"um", "dois"}));

    // The same SQL nested inside its own open read.
    auto outer = m_db.prepare("SELECT v FROM t ORDER BY k");
    ASSERT_TRUE(outer.next());
    EXPECT_EQ(values(), QStringList({"um", "dois"}));
    ASSERT_TRUE(outer.next());
    EXPECT_EQ(outer.text(0), "dois");

    // Bindings do not carry over: unbound, k is NULL (a new row) and so is v;
    // the last ones again would clash on k.
    m_db.run("INSERT INTO t (k, v) VALUES (?, ?)", {3, QStringLiteral("três")});
    EXPECT_NO_THROW(m_db.run("INSERT INTO t (k, v) VALUES (?, ?)", {}));
    EXPECT_EQ(values("SELECT coalesce(v, 'nulo') FROM t ORDER BY k"), QStringList({"um", "dois", "três", "nulo"}));
}

TEST_F(DatabaseTest, AKeptStatementHoldsNoReadOpenAgainstAnotherConnection) {
    m_db.run("INSERT INTO t (k, v) VALUES (1, 'um')");
    {
        auto s = m_db.prepare("SELECT v FROM t");
        ASSERT_TRUE(s.next()); // left mid-read, then kept
    }
    Database other;
    other.open(m_dir.filePath(QStringLiteral("store.sqlite3")));
    other.run("INSERT INTO t (k, v) VALUES (2, 'dois')");
    EXPECT_EQ(values(), QStringList({"um", "dois"})) << "a kept statement read an old snapshot";
}

TEST_F(DatabaseTest, ATableMadeInARolledBackTransactionIsMadeAgain) {
    constexpr const char *schema = "CREATE TABLE IF NOT EXISTS extra (x INTEGER)";
    {
        DbTransaction tx(m_db);
        m_db.ensureSchema(QStringLiteral("extra"), schema);
        m_db.ensureSchema(QStringLiteral("extra"), schema);
        m_db.run("INSERT INTO extra (x) VALUES (1)");
    } // rolled back: the table is gone
    m_db.ensureSchema(QStringLiteral("extra"), schema);
    EXPECT_NO_THROW(m_db.run("INSERT INTO extra (x) VALUES (2)"));

    DbTransaction tx(m_db);
    m_db.ensureSchema(QStringLiteral("more"), "CREATE TABLE IF NOT EXISTS more (y INTEGER)");
    tx.commit();
    m_db.ensureSchema(QStringLiteral("more"), "CREATE TABLE IF NOT EXISTS more (y INTEGER)");
    EXPECT_NO_THROW(m_db.run("INSERT INTO more (y) VALUES (1)"));
}

TEST_F(DatabaseTest, EachConnectionKeepsItsOwnLastWriteAndSeesTheOthersCommits) {
    // Connections of one process write through one SQLite connection: what
    // each reports of its last write must still be its own.
    Database other;
    other.open(m_dir.filePath(QStringLiteral("store.sqlite3")));
    const qint64 seen = m_db.dataVersion();
    m_db.run("INSERT INTO t (k, v) VALUES (7, 'sete')");
    other.run("INSERT INTO t (k, v) VALUES (8, 'oito')");
    other.run("UPDATE t SET v = v || '!'");
    EXPECT_EQ(m_db.lastInsertId(), 7);
    EXPECT_EQ(m_db.changes(), 1);
    EXPECT_EQ(other.lastInsertId(), 8);
    EXPECT_EQ(other.changes(), 2);
    EXPECT_NE(m_db.dataVersion(), seen) << "another connection's commit went unseen";
    EXPECT_EQ(values(), QStringList({"sete!", "oito!"}));
}

TEST_F(DatabaseTest, AWriterThatDoesNotShareCommitsIsToldWhatTheSharedCommitItMetDid) {
    // A commit that fails at COMMIT, as a full disk would: a deferred
    // foreign key a request's transaction left broken.
    m_db.exec("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
    m_db.exec("CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
    const auto insert = [](Database &db) { db.run("INSERT INTO t (k, v) VALUES (1, 'seeded')"); };
    // The writers that serve no request: seeding, the peers, Listen's own thread.
    const std::vector<std::pair<const char *, std::function<void(Database &)>>> writes = {
        {"a statement", insert},
        {"fixed SQL", [](Database &db) { db.exec("INSERT INTO t (k, v) VALUES (1, 'seeded')"); }},
        {"statements under the gate", [&](Database &db) {
             std::lock_guard gate(db.writeGate());
             insert(db);
             db.run("UPDATE t SET v = v || '!'");
             db.run("UPDATE t SET v = rtrim(v, '!')");
         }},
        {"a transaction", [&](Database &db) {
             DbTransaction tx(db);
             insert(db);
             tx.commit();
         }},
    };
    for (const auto &[how, write] : writes) {
        SCOPED_TRACE(how);
        m_db.run("DELETE FROM t");
        Database requestDb, otherDb;
        requestDb.open(m_db.file());
        otherDb.open(m_db.file());
        std::promise<void> held, release;
        std::shared_future<void> heldNow = held.get_future().share();
        QString requestError;
        bool requestOk = true;
        // A request's turn ends while another writer waits: its commit is left open for that one.
        std::thread request([&] {
            Database::ShareCommits sharing;
            {
                std::unique_lock gate(requestDb.writeGate());
                held.set_value();
                release.get_future().wait();
                DbTransaction tx(requestDb);
                requestDb.run("INSERT INTO child (p) VALUES (99)");
                tx.commit();
            }
            requestOk = Database::awaitSharedCommits(&requestError);
        });
        bool threw = false;
        std::thread other([&] {
            heldNow.wait();
            try {
                write(otherDb);
            } catch (const sandbox::DatabaseError &) {
                threw = true;
            }
        });
        heldNow.wait();
        const bool queued = testing_support::waitUntil([&] { return m_db.writeGate().waiting() == 1; });
        release.set_value();
        request.join();
        other.join();
        ASSERT_TRUE(queued);

        EXPECT_FALSE(requestOk) << "the request's write was lost unseen";
        EXPECT_TRUE(requestError.contains(QLatin1String("FOREIGN KEY"))) << requestError.toStdString();
        EXPECT_EQ(values("SELECT p FROM child"), QStringList());
        // Told it failed, or stored: never reported made and lost.
        const bool stored = values() == QStringList({"seeded"});
        EXPECT_NE(threw, stored) << "threw " << threw << ", stored " << stored;
    }
}
