/*
 * Turns the microsecond create and update times into UTC date-times; dividing by 1000 drops
 * sub-millisecond precision, and 0 gives the epoch.
 */
#include "platform/firestore/document.h"

#include <QTimeZone>

namespace platform::firestore {

QDateTime Document::updateTime() const {
    return QDateTime::fromMSecsSinceEpoch(updateTimeMicros / 1000, QTimeZone::utc());
}

QDateTime Document::createTime() const {
    return QDateTime::fromMSecsSinceEpoch(createTimeMicros / 1000, QTimeZone::utc());
}

} // namespace platform::firestore
