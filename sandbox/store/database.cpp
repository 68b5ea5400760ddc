#include "sandbox/store/database.h"

#include <QFileInfo>
#include <QStringList>
#include <map>
#include <utility>
#include <sqlite3.h>

namespace sandbox {

static void check(sqlite3 *db, int rc, const char *what) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

Statement::Statement(Database &owner, sqlite3_stmt *stmt, QByteArray sql)
    : m_db(owner.m_db), m_stmt(stmt), m_owner(&owner), m_sql(std::move(sql)) {}

Statement::~Statement() {
    // Reset (which ends its write) before the gate is let go.
    if (m_stmt) m_owner->keepForReuse(m_sql, m_stmt);
}

Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)), m_owner(other.m_owner), m_sql(std::move(other.m_sql)),
      m_writing(std::move(other.m_writing)) {}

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
    check(m_db, rc, "bind");
    return *this;
}

Statement &Statement::bindAll(std::initializer_list<QVariant> values) {
    int i = 1;
    for (const QVariant &v : values) bind(i++, v);
    return *this;
}

bool Statement::next() {
    if (!m_writing.owns_lock() && !m_owner->m_inTransaction && !sqlite3_stmt_readonly(m_stmt))
        m_writing = std::unique_lock(m_owner->writeGate());
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && m_writing.owns_lock()) {
        // Done, or failed: a failed step leaves no write open either.
        sqlite3_reset(m_stmt);
        m_writing.unlock();
    }
    check(m_db, rc, "step");
    return rc == SQLITE_ROW;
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

Database::~Database() { close(); }

// One gate per file for the whole process, kept while a connection to it is open.
static std::shared_ptr<std::recursive_mutex> writeGateFor(const QString &key) {
    static std::mutex guard;
    static std::map<QString, std::weak_ptr<std::recursive_mutex>> gates;
    std::lock_guard lock(guard);
    for (auto it = gates.begin(); it != gates.end();) it = it->second.expired() ? gates.erase(it) : std::next(it);
    std::weak_ptr<std::recursive_mutex> &slot = gates[key];
    std::shared_ptr<std::recursive_mutex> gate = slot.lock();
    if (!gate) {
        gate = std::make_shared<std::recursive_mutex>();
        slot = gate;
    }
    return gate;
}

void Database::open(const QString &file) {
    close();
    m_file = QFileInfo(file).absoluteFilePath();
    m_writeGate = writeGateFor(m_file);
    const QByteArray name = file.toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        close();
        throw DatabaseError("open " + file.toStdString() + ": " + msg);
    }
    // The CLI may write while a server runs on the same folder.
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
}

void Database::close() {
    for (sqlite3_stmt *stmt : std::exchange(m_idle, {})) sqlite3_finalize(stmt);
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_schemas.clear();
}

void Database::exec(const char *sql) {
    // Fixed SQL, often a write (schemas, a transaction's own BEGIN and COMMIT).
    std::unique_lock<std::recursive_mutex> gate;
    if (!m_inTransaction) gate = std::unique_lock(*m_writeGate);
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw DatabaseError("exec: " + msg);
    }
}

Statement Database::prepare(const char *sql) {
    if (!m_db) throw DatabaseError("database is not open");
    QByteArray text(sql);
    // Taken out while in use: the same SQL prepared again meanwhile (a nested read) gets its own.
    if (sqlite3_stmt *idle = m_idle.take(text)) return Statement(*this, idle, std::move(text));
    sqlite3_stmt *stmt = nullptr;
    check(m_db, sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr), "prepare");
    return Statement(*this, stmt, std::move(text));
}

void Database::keepForReuse(const QByteArray &sql, sqlite3_stmt *stmt) {
    // Reset ends the read it may be in the middle of, so a kept statement holds no snapshot.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // A bounded set: SQL built with a varying number of placeholders would otherwise pile up.
    constexpr qsizetype kMaxKept = 128;
    if (sqlite3_db_handle(stmt) == m_db && !m_idle.contains(sql) && m_idle.size() < kMaxKept)
        m_idle.insert(sql, stmt);
    else
        sqlite3_finalize(stmt);
}

void Database::run(const char *sql, std::initializer_list<QVariant> values) {
    Statement s = prepare(sql);
    s.bindAll(values);
    s.run();
}

qint64 Database::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }
int Database::changes() const { return sqlite3_changes(m_db); }

qint64 Database::dataVersion() {
    Statement s = prepare("PRAGMA data_version");
    return s.next() ? s.integer(0) : 0;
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
    else
        f();
}

DbTransaction::DbTransaction(Database &db) : m_gate(db.writeGate()), m_db(db) {
    m_db.exec("BEGIN IMMEDIATE");
    m_db.m_inTransaction = true;
}

DbTransaction::~DbTransaction() {
    if (!m_done) {
        m_db.m_inTransaction = false;
        m_db.m_afterCommit.clear();
        for (const QString &name : std::exchange(m_db.m_uncommittedSchemas, {})) m_db.m_schemas.remove(name);
        try {
            m_db.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void DbTransaction::commit() {
    m_db.exec("COMMIT");
    m_done = true;
    m_db.m_inTransaction = false;
    m_db.m_uncommittedSchemas.clear();
    for (auto &f : std::exchange(m_db.m_afterCommit, {})) f();
    m_gate.unlock();
}

} // namespace sandbox
