#pragma once

#include <functional>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sandbox {

class Database;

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
    Statement(Database &owner, sqlite3_stmt *stmt, QByteArray sql);

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    Database *m_owner; // keeps it, reset, for the next prepare of the same SQL
    QByteArray m_sql;
    // A write outside a transaction holds the write gate until it is done.
    std::unique_lock<std::recursive_mutex> m_writing;
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (creating) the file in WAL mode.
    void open(const QString &file);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // The file opened, as an absolute path.
    const QString &file() const { return m_file; }

    void exec(const char *sql); // fixed SQL only, no outside input
    Statement prepare(const char *sql);
    // Runs a one-off statement with bound values.
    void run(const char *sql, std::initializer_list<QVariant> values = {});
    qint64 lastInsertId() const;
    int changes() const;
    // Changes whenever another connection (this process's or another's) has
    // committed to the file since the last call; this one's own commits
    // leave it as it is.
    qint64 dataVersion();

    // Creates a stand-in's tables once per connection (CREATE TABLE IF NOT EXISTS ...);
    // true when it ran the SQL this time.
    bool ensureSchema(const QString &name, const char *sql);
    bool inTransaction() const { return m_inTransaction; }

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

    // Every connection of this process to one file shares it: a writer takes
    // it before SQLite's own lock, so writers on several threads queue here
    // instead of in SQLite's busy handler, which sleeps in whole
    // milliseconds. DbTransaction and writes outside one take it themselves;
    // hold it to make a read and the write that follows one step.
    std::recursive_mutex &writeGate() { return *m_writeGate; }

private:
    friend class DbTransaction;
    friend class Statement;
    void keepForReuse(const QByteArray &sql, sqlite3_stmt *stmt);

    sqlite3 *m_db = nullptr;
    QString m_file;
    // Compiling SQL costs more than running most of it: statements come back
    // here when done, ready for the next prepare of the same text.
    QHash<QByteArray, sqlite3_stmt *> m_idle;
    QSet<QString> m_schemas;
    QSet<QString> m_uncommittedSchemas; // made by the open transaction
    bool m_inTransaction = false;
    std::vector<std::function<void()>> m_afterCommit;
    std::shared_ptr<std::recursive_mutex> m_writeGate = std::make_shared<std::recursive_mutex>();
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left without commit().
class DbTransaction {
public:
    explicit DbTransaction(Database &db);
    ~DbTransaction();
    void commit();

private:
    std::unique_lock<std::recursive_mutex> m_gate;
    Database &m_db;
    bool m_done = false;
};

} // namespace sandbox
