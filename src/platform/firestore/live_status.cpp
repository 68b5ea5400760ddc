/*
 * Keeps, for each reporting source, the reason its data is late. changed() is emitted only when
 * that set of reasons actually changes.
 */
#include "platform/firestore/live_status.h"

namespace platform::firestore {

LiveStatus &LiveStatus::instance() {
    // Never destroyed: a client's stream may report while the program exits.
    static auto *status = new LiveStatus;
    return *status;
}

void LiveStatus::report(const void *source, const QString &reason) {
    const auto it = m_late.find(source);
    if (reason.isEmpty()) {
        // Going live for a source that was never late emits nothing.
        if (it == m_late.end()) return;
        m_late.erase(it);
    } else {
        // Repeating the same reason emits nothing; a different reason replaces the old one.
        if (it != m_late.end() && it->second == reason) return;
        m_late[source] = reason;
    }
    Q_EMIT changed();
}

QString LiveStatus::streamDownText() {
    return QStringLiteral("a conexão ao vivo com o servidor caiu; os dados mostrados podem estar atrasados.");
}

} // namespace platform::firestore
