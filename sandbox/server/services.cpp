/*
 * Gives handlers the shared database, credentials, project id and a sandbox clock that tests can
 * move. Write times come from a single upsert on the meta table, so they keep rising across
 * connections and restarts. RFC 3339 text is converted to and from microseconds.
 */
#include "sandbox/server/services.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>
#include <chrono>

namespace sandbox {

Services::Services(Database &db, const Credentials &credentials, QString projectId,
                   std::shared_ptr<std::atomic<qint64>> clockOffset, QString writer)
    : m_db(db), m_credentials(credentials), m_projectId(std::move(projectId)),
      m_clockOffsetMicros(clockOffset ? std::move(clockOffset) : std::make_shared<std::atomic<qint64>>(0)),
      m_writer(writer.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : std::move(writer)) {}

qint64 Services::nowMicros() const {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count() + m_clockOffsetMicros->load();
}

qint64 Services::nextWriteMicros() {
    // One statement, so two connections never take the same time.
    Statement s = m_db.prepare("INSERT INTO meta(key, value) VALUES('lastWriteMicros', ?1) ON CONFLICT(key) DO UPDATE"
                               " SET value = max(?1, CAST(value AS INTEGER) + 1) RETURNING CAST(value AS INTEGER)");
    // The stored value becomes max(now, last + 1): with last at 1000 and now at 900, the result is
    // 1001.
    s.bind(1, nowMicros());
    if (!s.next()) throw DatabaseError("no write time");
    const qint64 t = s.integer(0);
    s.run();
    return t;
}

int Services::idTokenLifetimeSeconds() {
    // Reads 3600 when the value was never set; a stored value that is not a number reads as 0.
    return m_db.meta(QStringLiteral("idTokenLifetimeSeconds"), QStringLiteral("3600")).toInt();
}

void Services::setIdTokenLifetimeSeconds(int seconds) {
    m_db.setMeta(QStringLiteral("idTokenLifetimeSeconds"), QString::number(seconds));
}

QString formatTimestamp(qint64 micros) {
    qint64 secs = micros / 1000000;
    qint64 frac = micros % 1000000;
    // Division truncates toward zero, so negative times borrow a second: -1 gives secs -1 and frac
    // 999999, printed as 1969-12-31T23:59:59.999999Z.
    if (frac < 0) {
        frac += 1000000;
        secs -= 1;
    }
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    QString out = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (frac != 0) {
        // Whole milliseconds print three digits, so 1500000 gives .500; other fractions print six.
        if (frac % 1000 == 0) out += QStringLiteral(".%1").arg(frac / 1000, 3, 10, QLatin1Char('0'));
        else out += QStringLiteral(".%1").arg(frac, 6, 10, QLatin1Char('0'));
    }
    return out + QLatin1Char('Z');
}

bool parseTimestamp(const QString &text, qint64 *micros) {
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return false;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // QDate and QTime reject values such as February 30 or hour 24, so those texts fail.
    if (!date.isValid() || !time.isValid()) return false;
    qint64 secs = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    if (m.captured(8).isEmpty()) {
        const int off = (m.captured(10).toInt() * 60 + m.captured(11).toInt()) * 60;
        // A positive offset is ahead of UTC, so it is subtracted: 10:00:00+02:00 becomes
        // 08:00:00Z.
        secs += m.captured(9) == QLatin1String("+") ? -off : off;
    }
    // Pads or cuts the fraction to six digits: .5 gives 500000, and .123456789 gives 123456.
    const QString frac = (m.captured(7) + QStringLiteral("000000")).left(6);
    if (micros) *micros = secs * 1000000 + frac.toLongLong();
    return true;
}

} // namespace sandbox
