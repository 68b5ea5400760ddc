#pragma once

#include <functional>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sandbox {

class Database;
class WriteGate;
struct DbConnection;

struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A prepared statement; values are always bound, never spliced into SQL.
class Statement {
public:
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement(Statement &&other) noexcept;

    // Binds positional parameters (1-based) from the values given:
    // null QVariant, bool, integer types, double, QString, QByteArray (blob).
    Statement &bind(int index, const QVariant &value);
    Statement &bindAll(std::initializer_list<QVariant> values);
    // Steps once; true while a row is available.
    bool next();
    // Runs to the end (for writes).
    void run();

    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    bool isNull(int column) const;

private:
    friend class Database;
    Statement(Database &owner, DbConnection &connection, sqlite3_stmt *stmt, QByteArray sql,
              std::unique_lock<WriteGate> writing);
    void giveBack();

    DbConnection *m_connection; // keeps it, reset, for the next prepare of the same SQL
    sqlite3_stmt *m_stmt = nullptr;
    Database *m_owner;
    QByteArray m_sql;
    // A statement on the writer connection holds the write gate until it is done.
    std::unique_lock<WriteGate> m_writing;
    bool m_reading = false; // a read begun on the own connection, not done
};

// The writers of one file in this process, and their connection. Whoever
// holds the gate writes, and reads, through that one connection: it keeps
// its page cache, where connections taking turns would each find theirs
// stale. A recursive lock, taken by DbTransaction, by writes outside one,
// and by whoever must make a read and the write that follows one step.
//
// Commits are shared between threads serving clients (Database::ShareCommits):
// when such a thread ends its turn while others wait for the gate, the
// SQLite transaction is left open for them, each of their transactions a
// savepoint inside it, and the last of them commits for all. Their answers
// wait for that commit (Database::awaitSharedCommits). A thread that does
// not share joins it only with a DbTransaction, whose commit() throws when
// the shared commit fails; for any other write it commits the open one first.
class WriteGate {
public:
    void lock();
    void unlock();
    bool heldHere() const;
    // Threads waiting for the gate now (to see a queue form).
    int waiting() const;

private:
    friend class Database;
    friend class DbTransaction;
    friend class Statement;
    struct Batch;
    struct State;
    explicit WriteGate(std::unique_ptr<State> state);
    // lock(); a thread that does not share commits joins a shared one left
    // open only when joinShared (a DbTransaction, whose commit() tells).
    void take(bool joinShared);
    // Waits for the shared commits this thread's writes through gate (every
    // gate when null) are in.
    static void awaitPending(WriteGate *gate);
    // The file's gate and writer connection, shared while a connection to
    // it is open; or one of no file, for a connection not opened yet.
    static std::shared_ptr<WriteGate> forFile(const QString &file);
    static std::shared_ptr<WriteGate> detached();
    std::unique_ptr<State> m_state;

public:
    ~WriteGate();
};

class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (creating) the file in WAL mode.
    void open(const QString &file);
    void close();
    bool isOpen() const { return m_own != nullptr; }
    // The file opened, as an absolute path.
    const QString &file() const { return m_file; }

    void exec(const char *sql); // fixed SQL only, no outside input
    Statement prepare(const char *sql);
    // Runs a one-off statement with bound values.
    void run(const char *sql, std::initializer_list<QVariant> values = {});
    // Of the last write statement this object ran.
    qint64 lastInsertId() const { return m_lastInsertId; }
    int changes() const { return m_changes; }
    // Changes whenever the file has had a commit since the last call: this
    // process's writes, made through one connection, count as well.
    qint64 dataVersion();

    // Creates a stand-in's tables once per connection (CREATE TABLE IF NOT EXISTS ...);
    // true when it ran the SQL this time.
    bool ensureSchema(const QString &name, const char *sql);
    // In a DbTransaction, or holding the gate while a shared commit is open:
    // either way, what is written now is visible to others only later.
    bool inTransaction() const;
    // Counts the outermost DbTransactions begun on this object: what is kept
    // for "the open transaction" must be for this one.
    quint64 transactionSerial() const { return m_transactionSerial; }

    // Empties every table except the ones named here.
    void clearAllTables(const QSet<QString> &keep);

    // A small key-value table for the stand-ins' settings.
    QString meta(const QString &key, const QString &fallback = {});
    void setMeta(const QString &key, const QString &value);

    // Runs f once what this connection wrote is visible to the others: at
    // the commit of the open DbTransaction (never, if it rolls back), or now.
    // Callbacks of a commit run before the next writer of this process
    // starts, so what they post is in the order of the commits.
    void afterCommit(std::function<void()> f);

    // Every connection of this process to one file shares it (WriteGate):
    // writers on several threads queue here instead of in SQLite's busy
    // handler, which sleeps in whole milliseconds.
    WriteGate &writeGate() { return *m_writeGate; }

    // While one lives, commits this thread makes may be shared with other
    // threads' (WriteGate) and be durable only later: the thread must call
    // awaitSharedCommits before it tells anyone they were made. Reads on
    // this thread wait for them first, so it always reads its own writes.
    // ShareCommits(false) turns it off again for a while: what is committed
    // then is durable at once, with whatever shared commit it joined.
    class ShareCommits {
    public:
        explicit ShareCommits(bool share = true);
        ~ShareCommits();
        ShareCommits(const ShareCommits &) = delete;
        ShareCommits &operator=(const ShareCommits &) = delete;

    private:
        bool m_was;
        bool m_share;
    };
    // Waits until every commit this thread shared is durable; false (and
    // why in *error) when one failed, and with it what this thread wrote.
    static bool awaitSharedCommits(QString *error = nullptr);

private:
    friend class DbTransaction;
    friend class Statement;
    friend class WriteGate;
    Statement prepareOn(DbConnection &connection, const char *sql, std::unique_lock<WriteGate> writing);
    void ownReadDone();

    std::unique_ptr<DbConnection> m_own; // reads outside the gate
    QString m_file;
    QSet<QString> m_schemas;
    QSet<QString> m_uncommittedSchemas; // made by the open transaction
    bool m_inTransaction = false;
    std::vector<std::function<void()>> m_afterCommit;
    qint64 m_lastInsertId = 0;
    int m_changes = 0;
    // Reads left open on the own connection hold the snapshot they began
    // in: once this object has written since, its reads go through the
    // writer connection until they are all done.
    int m_ownReading = 0;
    bool m_ownStale = false;
    quint64 m_transactionSerial = 0;
    std::shared_ptr<WriteGate> m_writeGate;
};

// A transaction, rolled back when left without commit(): its own SQLite
// transaction (BEGIN IMMEDIATE ... COMMIT), or a savepoint of a shared one.
class DbTransaction {
public:
    explicit DbTransaction(Database &db);
    ~DbTransaction();
    void commit();

private:
    static WriteGate &joined(WriteGate &gate);
    std::unique_lock<WriteGate> m_gate;
    Database &m_db;
    bool m_done = false;
    bool m_wasInTransaction = false;
};

} // namespace sandbox
