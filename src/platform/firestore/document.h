#pragma once

#include "platform/firestore/value.h"

#include <QString>

namespace platform::firestore {

// One stored document as the service returned it.
struct Document {
    QString id;   // last path segment
    QString path; // relative to the database root: "fretes/abc" or "empresas/1/galpoes/x"
    ValueMap fields;
    qint64 createTimeMicros = 0;
    qint64 updateTimeMicros = 0;

    Value operator[](const QString &key) const { return fields.value(key); }
    bool contains(const QString &key) const { return fields.contains(key); }
    QDateTime updateTime() const;
    QDateTime createTime() const;
};

} // namespace platform::firestore
