#include "sandbox/store/database.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>
#include <sqlite3.h>

namespace sandbox {

static void check(sqlite3 *db, int rc, const char *what) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// One SQLite connection and the statements it keeps.
struct DbConnection {
    sqlite3 *db = nullptr;
    // Compiling SQL costs more than running most of it: statements come back
    // here when done, ready for the next prepare of the same text.
    QHash<QByteArray, sqlite3_stmt *> idle;

    ~DbConnection() { close(); }
    void open(const QString &file) {
        const QByteArray name = file.toUtf8();
        const int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            close();
            throw DatabaseError("open " + file.toStdString() + ": " + msg);
        }
        // The CLI may write while a server runs on the same folder.
        sqlite3_busy_timeout(db, 5000);
        for (const char *sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
            char *err = nullptr;
            if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
                const std::string msg = err ? err : "failed";
                sqlite3_free(err);
                close();
                throw DatabaseError("open " + file.toStdString() + ": " + msg);
            }
        }
    }
    void close() {
        for (sqlite3_stmt *stmt : std::exchange(idle, {})) sqlite3_finalize(stmt);
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }
    // Fixed SQL; false and the message in *error when it fails.
    bool exec(const char *sql, std::string *error) {
        char *err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        if (rc == SQLITE_OK) return true;
        *error = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        return false;
    }
    void keep(const QByteArray &sql, sqlite3_stmt *stmt) {
        // Reset ends the read it may be in the middle of, so a kept statement holds no snapshot.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        // A bounded set: SQL built with a varying number of placeholders would otherwise pile up.
        constexpr qsizetype kMaxKept = 128;
        if (sqlite3_db_handle(stmt) == db && !idle.contains(sql) && idle.size() < kMaxKept)
            idle.insert(sql, stmt);
        else
            sqlite3_finalize(stmt);
    }
};

// What the threads that shared one SQLite transaction learn of its commit.
struct WriteGate::Batch {
    bool done = false;
    bool ok = true;
    std::string error;
};

struct WriteGate::State {
    std::mutex mutex; // guards owner, depth, waiting and the batches' outcome
    std::condition_variable free;
    std::condition_variable ended;
    std::thread::id owner;
    int depth = 0;
    int waiting = 0;

    // The rest belongs to the holder of the gate.
    DbConnection writer;
    std::shared_ptr<Batch> open;         // the SQLite transaction left open, if any
    int turns = 0;                        // turns it has lasted
    int transactions = 0;                 // DbTransactions open in the current turn
    std::vector<std::function<void()>> callbacks; // of the commits inside it, in order

    // Commits one is not held up for long: its first waiter's answer waits
    // for the last one's turn.
    static constexpr int kMaxTurns = 16;

    bool othersWaiting() {
        std::lock_guard l(mutex);
        return waiting > 0;
    }

    // Commits the open transaction, if any, and runs the callbacks of the
    // commits in it; the threads waiting on it learn how it went.
    void commitOpen() {
        if (!open) return;
        const std::shared_ptr<Batch> batch = std::exchange(open, nullptr);
        turns = 0;
        std::vector<std::function<void()>> run = std::exchange(callbacks, {});
        std::string error;
        // A failure SQLite answered by rolling everything back leaves no transaction.
        bool ok = !sqlite3_get_autocommit(writer.db);
        if (!ok) error = "the shared transaction was rolled back";
        else if (!writer.exec("COMMIT", &error)) {
            ok = false;
            std::string ignored;
            if (!sqlite3_get_autocommit(writer.db)) writer.exec("ROLLBACK", &ignored);
        }
        if (ok) {
            for (auto &f : run) {
                try {
                    f();
                } catch (const std::exception &e) {
                    qWarning().noquote() << "sandbox: after a commit:" << e.what();
                }
            }
        }
        run.clear();
        std::lock_guard l(mutex);
        batch->done = true;
        batch->ok = ok;
        batch->error = error;
        ended.notify_all();
    }
};

namespace {

// Per thread: whether its commits may be shared, the shared commits its
// writes are waiting for, and why one failed since it last asked.
thread_local bool t_sharing = false;
thread_local std::vector<std::pair<WriteGate *, std::shared_ptr<void>>> t_pending;
thread_local std::optional<std::string> t_failed;

} // namespace

WriteGate::WriteGate(std::unique_ptr<State> state) : m_state(std::move(state)) {}

WriteGate::~WriteGate() {
    // The last connection to the file is closing: nothing may stay uncommitted.
    if (m_state && m_state->open && m_state->writer.db) m_state->commitOpen();
}

bool WriteGate::heldHere() const {
    std::lock_guard l(m_state->mutex);
    return m_state->depth > 0 && m_state->owner == std::this_thread::get_id();
}

void WriteGate::lock() { take(false); }

void WriteGate::take(bool joinShared) {
    State &s = *m_state;
    {
        std::unique_lock l(s.mutex);
        const auto me = std::this_thread::get_id();
        if (s.depth > 0 && s.owner == me) {
            ++s.depth;
            return;
        }
        ++s.waiting;
        s.free.wait(l, [&] { return s.depth == 0; });
        --s.waiting;
        s.owner = me;
        s.depth = 1;
    }
    if (!s.open) return;
    // SQLite ended it on a failure: told as one, before anything here runs
    // outside a transaction and lands on its own.
    if (sqlite3_get_autocommit(s.writer.db)) s.commitOpen();
    // Nobody waits for a shared commit on behalf of a writer that does not
    // share: outside a DbTransaction, whose commit() tells how the shared
    // one went, it would be told its writes were made when the commit that
    // held them failed (and Listen would be told of them). Committed first,
    // they are SQLite's own commits, failing where they are made.
    else if (!t_sharing && !joinShared) s.commitOpen();
}

int WriteGate::waiting() const {
    std::lock_guard l(m_state->mutex);
    return m_state->waiting;
}

void WriteGate::unlock() {
    State &s = *m_state;
    {
        std::lock_guard l(s.mutex);
        if (s.depth > 1) {
            --s.depth;
            return;
        }
    }
    // The end of a turn. What it wrote into an open transaction is durable
    // at that transaction's commit: now, or, while others wait to write,
    // at the end of one of their turns.
    if (s.open) {
        std::shared_ptr<Batch> batch = s.open;
        if (t_sharing && s.turns + 1 < State::kMaxTurns && s.othersWaiting())
            ++s.turns;
        else
            s.commitOpen();
        if (t_sharing) t_pending.emplace_back(this, std::move(batch));
    }
    std::lock_guard l(s.mutex);
    s.depth = 0;
    s.owner = {};
    s.free.notify_one();
}

void WriteGate::awaitPending(WriteGate *gate) {
    for (auto it = t_pending.begin(); it != t_pending.end();) {
        if (gate && it->first != gate) {
            ++it;
            continue;
        }
        State &s = *it->first->m_state;
        const auto *batch = static_cast<const Batch *>(it->second.get());
        std::unique_lock l(s.mutex);
        s.ended.wait(l, [&] { return batch->done; });
        if (!batch->ok && !t_failed) t_failed = batch->error;
        l.unlock();
        it = t_pending.erase(it);
    }
}

Database::ShareCommits::ShareCommits(bool share) : m_was(std::exchange(t_sharing, share)), m_share(share) {}

Database::ShareCommits::~ShareCommits() {
    t_sharing = m_was;
    if (m_was || !m_share) return;
    // Never left behind: a later read on this thread would wait for them anyway.
    WriteGate::awaitPending(nullptr);
    t_failed.reset();
}

bool Database::awaitSharedCommits(QString *error) {
    WriteGate::awaitPending(nullptr);
    if (!t_failed) return true;
    if (error) *error = QString::fromStdString(*t_failed);
    t_failed.reset();
    return false;
}

Statement::Statement(Database &owner, DbConnection &connection, sqlite3_stmt *stmt, QByteArray sql,
                     std::unique_lock<WriteGate> writing)
    : m_connection(&connection), m_stmt(stmt), m_owner(&owner), m_sql(std::move(sql)), m_writing(std::move(writing)) {}

Statement::~Statement() {
    // Reset (which ends its write) before the gate is let go.
    giveBack();
}

void Statement::giveBack() {
    if (std::exchange(m_reading, false)) m_owner->ownReadDone();
    if (m_stmt) m_connection->keep(m_sql, std::exchange(m_stmt, nullptr));
    if (m_writing.owns_lock()) m_writing.unlock();
}

Statement::Statement(Statement &&other) noexcept
    : m_connection(other.m_connection), m_stmt(std::exchange(other.m_stmt, nullptr)), m_owner(other.m_owner),
      m_sql(std::move(other.m_sql)), m_writing(std::move(other.m_writing)), m_reading(std::exchange(other.m_reading, false)) {}

Statement &Statement::bind(int index, const QVariant &value) {
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        }
    }
    check(m_connection->db, rc, "bind");
    return *this;
}

Statement &Statement::bindAll(std::initializer_list<QVariant> values) {
    int i = 1;
    for (const QVariant &v : values) bind(i++, v);
    return *this;
}

bool Statement::next() {
    if (!m_stmt) return false; // done, and given back with the gate
    sqlite3 *db = m_connection->db;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        if (!m_writing.owns_lock() && !std::exchange(m_reading, true)) ++m_owner->m_ownReading;
        return true;
    }
    if (std::exchange(m_reading, false)) m_owner->ownReadDone();
    if (!sqlite3_stmt_readonly(m_stmt)) {
        m_owner->m_changes = sqlite3_changes(db);
        m_owner->m_lastInsertId = sqlite3_last_insert_rowid(db);
        if (m_owner->m_ownReading > 0) m_owner->m_ownStale = true;
    }
    std::string failed;
    if (rc != SQLITE_DONE) failed = sqlite3_errmsg(db);
    // Done, or failed: on the writer connection, the gate goes with it.
    if (m_writing.owns_lock()) giveBack();
    if (!failed.empty()) throw DatabaseError("step: " + failed);
    return false;
}

void Statement::run() {
    while (next()) {
    }
}

qint64 Statement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
double Statement::real(int column) const { return sqlite3_column_double(m_stmt, column); }
bool Statement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

QString Statement::text(int column) const {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QByteArray Statement::blob(int column) const {
    const void *p = sqlite3_column_blob(m_stmt, column);
    return p ? QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

// One gate per file for the whole process, kept while a connection to it is
// open; it opens the file's writer connection.
std::shared_ptr<WriteGate> WriteGate::forFile(const QString &file) {
    static std::mutex guard;
    static std::map<QString, std::weak_ptr<WriteGate>> gates;
    std::lock_guard lock(guard);
    for (auto it = gates.begin(); it != gates.end();) it = it->second.expired() ? gates.erase(it) : std::next(it);
    std::weak_ptr<WriteGate> &slot = gates[file];
    std::shared_ptr<WriteGate> gate = slot.lock();
    if (!gate) {
        auto state = std::make_unique<State>();
        state->writer.open(file);
        gate = std::shared_ptr<WriteGate>(new WriteGate(std::move(state)));
        slot = gate;
    }
    return gate;
}

std::shared_ptr<WriteGate> WriteGate::detached() {
    return std::shared_ptr<WriteGate>(new WriteGate(std::make_unique<State>()));
}

Database::Database() : m_writeGate(WriteGate::detached()) {}

Database::~Database() { close(); }

void Database::open(const QString &file) {
    close();
    m_file = QFileInfo(file).absoluteFilePath();
    auto own = std::make_unique<DbConnection>();
    own->open(m_file);
    m_writeGate = WriteGate::forFile(m_file);
    m_own = std::move(own);
    exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
}

void Database::close() {
    m_own.reset();
    m_schemas.clear();
    // The file's writer connection closes with the last connection to it.
    if (m_writeGate->m_state->writer.db) m_writeGate = WriteGate::detached();
}

void Database::exec(const char *sql) {
    if (!m_own) throw DatabaseError("database is not open");
    // Fixed SQL, often a write (schemas, a transaction's own BEGIN and COMMIT).
    std::unique_lock<WriteGate> gate(*m_writeGate);
    std::string error;
    if (!m_writeGate->m_state->writer.exec(sql, &error)) throw DatabaseError("exec: " + error);
    if (m_ownReading > 0) m_ownStale = true;
}

void Database::ownReadDone() {
    if (--m_ownReading == 0) m_ownStale = false;
}

Statement Database::prepareOn(DbConnection &connection, const char *sql, std::unique_lock<WriteGate> writing) {
    QByteArray text(sql);
    // Taken out while in use: the same SQL prepared again meanwhile (a nested read) gets its own.
    if (sqlite3_stmt *idle = connection.idle.take(text)) return Statement(*this, connection, idle, std::move(text), std::move(writing));
    sqlite3_stmt *stmt = nullptr;
    check(connection.db, sqlite3_prepare_v2(connection.db, sql, -1, &stmt, nullptr), "prepare");
    return Statement(*this, connection, stmt, std::move(text), std::move(writing));
}

Statement Database::prepare(const char *sql) {
    if (!m_own) throw DatabaseError("database is not open");
    WriteGate &gate = *m_writeGate;
    // Whoever holds the gate reads through the writer connection too: it
    // sees what it and the others sharing the open transaction wrote.
    if (gate.heldHere()) return prepareOn(gate.m_state->writer, sql, std::unique_lock(gate));
    // This thread's own writes first, so that it reads them.
    if (!t_pending.empty()) WriteGate::awaitPending(&gate);
    if (m_ownStale) return prepareOn(gate.m_state->writer, sql, std::unique_lock(gate));
    Statement s = prepareOn(*m_own, sql, {});
    if (sqlite3_stmt_readonly(s.m_stmt)) return s;
    s.giveBack();
    return prepareOn(gate.m_state->writer, sql, std::unique_lock(gate));
}

void Database::run(const char *sql, std::initializer_list<QVariant> values) {
    Statement s = prepare(sql);
    s.bindAll(values);
    s.run();
}

qint64 Database::dataVersion() {
    Statement s = prepare("PRAGMA data_version");
    return s.next() ? s.integer(0) : 0;
}

bool Database::inTransaction() const {
    return m_inTransaction || (m_writeGate->heldHere() && m_writeGate->m_state->open);
}

bool Database::ensureSchema(const QString &name, const char *sql) {
    if (m_schemas.contains(name)) return false;
    exec(sql);
    // Inside a transaction the CREATE may still be rolled back: a rollback
    // forgets it again.
    m_schemas.insert(name);
    if (m_inTransaction) m_uncommittedSchemas.insert(name);
    return true;
}

void Database::clearAllTables(const QSet<QString> &keep) {
    QStringList tables;
    {
        Statement s = prepare("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
        while (s.next()) tables.append(s.text(0));
    }
    DbTransaction tx(*this);
    for (const QString &t : tables) {
        if (keep.contains(t)) continue;
        // Table names come from sqlite_master, never from outside input.
        QString quoted = t;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        exec(("DELETE FROM \"" + quoted + "\"").toUtf8().constData());
    }
    tx.commit();
}

QString Database::meta(const QString &key, const QString &fallback) {
    Statement s = prepare("SELECT value FROM meta WHERE key = ?");
    s.bind(1, key);
    return s.next() ? s.text(0) : fallback;
}

void Database::setMeta(const QString &key, const QString &value) {
    run("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value", {key, value});
}

void Database::afterCommit(std::function<void()> f) {
    if (m_inTransaction)
        m_afterCommit.push_back(std::move(f));
    else if (m_writeGate->heldHere() && m_writeGate->m_state->open)
        m_writeGate->m_state->callbacks.push_back(std::move(f));
    else
        f();
}

WriteGate &DbTransaction::joined(WriteGate &gate) {
    gate.take(/*joinShared=*/true);
    return gate;
}

DbTransaction::DbTransaction(Database &db) : m_gate(joined(db.writeGate()), std::adopt_lock), m_db(db) {
    if (!m_db.m_own) throw DatabaseError("database is not open");
    WriteGate::State &s = *m_db.m_writeGate->m_state;
    std::string error;
    if (!s.open) {
        if (!s.writer.exec("BEGIN IMMEDIATE", &error)) throw DatabaseError("exec: " + error);
        s.open = std::make_shared<WriteGate::Batch>();
    }
    if (!s.writer.exec("SAVEPOINT tx", &error)) throw DatabaseError("exec: " + error);
    ++s.transactions;
    m_wasInTransaction = std::exchange(m_db.m_inTransaction, true);
    if (!m_wasInTransaction) ++m_db.m_transactionSerial;
}

DbTransaction::~DbTransaction() {
    if (m_done) return;
    WriteGate::State &s = *m_db.m_writeGate->m_state;
    --s.transactions;
    m_db.m_inTransaction = m_wasInTransaction;
    if (!m_wasInTransaction) {
        m_db.m_afterCommit.clear();
        for (const QString &name : std::exchange(m_db.m_uncommittedSchemas, {})) m_db.m_schemas.remove(name);
    }
    std::string ignored;
    if (!sqlite3_get_autocommit(s.writer.db)) {
        s.writer.exec("ROLLBACK TO tx", &ignored);
        s.writer.exec("RELEASE tx", &ignored);
    }
    // A transaction of its own ends here; one left open for others goes on without this one's writes.
    if (s.transactions == 0 && !t_sharing) s.commitOpen();
}

void DbTransaction::commit() {
    WriteGate::State &s = *m_db.m_writeGate->m_state;
    m_db.exec("RELEASE tx");
    m_done = true;
    --s.transactions;
    m_db.m_inTransaction = m_wasInTransaction;
    if (m_wasInTransaction) return; // the outer one's commit is this one's
    m_db.m_uncommittedSchemas.clear();
    for (auto &f : std::exchange(m_db.m_afterCommit, {})) s.callbacks.push_back(std::move(f));
    if (s.transactions == 0 && !t_sharing) {
        const std::shared_ptr<WriteGate::Batch> batch = s.open;
        s.commitOpen();
        if (batch && !batch->ok) throw DatabaseError("commit: " + batch->error);
    }
    m_gate.unlock();
}

} // namespace sandbox
