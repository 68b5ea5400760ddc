#include "sandbox/store/database.h"

#include <QStringList>
#include <utility>
#include <sqlite3.h>

namespace sandbox {

static void check(sqlite3 *db, int rc, const char *what) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

Statement::Statement(sqlite3 *db, const char *sql) : m_db(db) {
    check(db, sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr), "prepare");
}

Statement::~Statement() {
    if (m_stmt) sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement &&other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) { other.m_stmt = nullptr; }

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
    const int rc = sqlite3_step(m_stmt);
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

void Database::open(const QString &file) {
    close();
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
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_schemas.clear();
}

void Database::exec(const char *sql) {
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
    return Statement(m_db, sql);
}

void Database::run(const char *sql, std::initializer_list<QVariant> values) {
    Statement s = prepare(sql);
    s.bindAll(values);
    s.run();
}

qint64 Database::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }
int Database::changes() const { return sqlite3_changes(m_db); }

void Database::ensureSchema(const QString &name, const char *sql) {
    if (m_schemas.contains(name)) return;
    exec(sql);
    // Inside a transaction the CREATE may still be rolled back: remember it
    // only once it is committed for sure.
    if (sqlite3_get_autocommit(m_db)) m_schemas.insert(name);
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

DbTransaction::DbTransaction(Database &db) : m_db(db) {
    m_db.exec("BEGIN IMMEDIATE");
    m_db.m_inTransaction = true;
}

DbTransaction::~DbTransaction() {
    if (!m_done) {
        m_db.m_inTransaction = false;
        m_db.m_afterCommit.clear();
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
    for (auto &f : std::exchange(m_db.m_afterCommit, {})) f();
}

} // namespace sandbox
