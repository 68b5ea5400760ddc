#pragma once

#include "sandbox/store/credentials.h"
#include "sandbox/store/database.h"

#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

namespace sandbox {

namespace firestore {
struct StoredDocument;
}

// What every handler may use: the data folder's database and credentials,
// the project, and the sandbox clock.
class Services {
public:
    // Services on other connections to the same folder share clockOffset, so
    // moving the clock on one moves it for all. writer: who the writes made
    // here are logged as (a fresh one when empty); the connections of one
    // sandbox share it, since they tell their listeners themselves.
    Services(Database &db, const Credentials &credentials, QString projectId,
             std::shared_ptr<std::atomic<qint64>> clockOffset = nullptr, QString writer = {});

    Database &db() { return m_db; }
    const Credentials &credentials() const { return m_credentials; }
    const QString &projectId() const { return m_projectId; }

    // "http://127.0.0.1:<port>" once listening.
    QUrl baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QUrl &url) { m_baseUrl = url; }

    // Wall clock plus an offset tests can move forward.
    qint64 nowMicros() const;
    qint64 nowSeconds() const { return nowMicros() / 1000000; }
    void advanceClock(qint64 micros) { *m_clockOffsetMicros += micros; }
    const std::shared_ptr<std::atomic<qint64>> &clockOffset() const { return m_clockOffsetMicros; }
    const QString &writer() const { return m_writer; }
    // A write time later than every earlier one, even across restarts and
    // across connections to the folder.
    qint64 nextWriteMicros();

    int idTokenLifetimeSeconds();
    void setIdTokenLifetimeSeconds(int seconds);

    // Told of every document written or deleted, by its path below the
    // documents root, with what it holds now (null once deleted); an empty
    // path means every document (after a reset). Called inside the writer's
    // transaction: act once it has committed (Database::afterCommit).
    using DocumentObserver =
        std::function<void(const QString &path, const std::shared_ptr<const firestore::StoredDocument> &now)>;
    void setDocumentObserver(DocumentObserver observer) { m_documentObserver = std::move(observer); }
    void documentChanged(const QString &path, std::shared_ptr<const firestore::StoredDocument> now = nullptr) {
        if (m_documentObserver) m_documentObserver(path, now);
    }

private:
    Database &m_db;
    const Credentials &m_credentials;
    QString m_projectId;
    QUrl m_baseUrl;
    std::shared_ptr<std::atomic<qint64>> m_clockOffsetMicros;
    QString m_writer;
    DocumentObserver m_documentObserver;
};

// RFC 3339 UTC with 0, 3 or 6 fractional digits, as the Google APIs print times.
QString formatTimestamp(qint64 micros);
// Accepts any RFC 3339 time (offset or Z, up to 9 fractional digits, extra
// precision rounded down); false when it is not one.
bool parseTimestamp(const QString &text, qint64 *micros);

} // namespace sandbox
