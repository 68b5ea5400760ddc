#pragma once

#include "platform/errors.h"
#include "platform/firestore/document.h"
#include "platform/firestore/value.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace models_fixtures {

using platform::firestore::Document;
using platform::firestore::Value;
using platform::firestore::ValueList;
using platform::firestore::ValueMap;

inline Document document(const QString &collection, const QString &id, const ValueMap &fields) {
    Document d;
    d.id = id;
    d.path = collection + QLatin1Char('/') + id;
    d.fields = fields;
    return d;
}

// The map as it comes back from the service: through the wire JSON text.
inline ValueMap throughWire(const ValueMap &map) {
    return Value::mapFromWire(nlohmann::json::parse(Value::mapToWire(map).dump()));
}

// The decode error a reader throws, or "" when it reads.
template <class F>
QString decodeError(F &&read) {
    try {
        read();
    } catch (const platform::DecodeError &e) {
        return e.message();
    }
    return {};
}

// Sets (or, with a missing value, removes) the value at a dotted path.
inline void setPath(ValueMap &map, const QString &path, const Value &value) {
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        if (value.isMissing()) map.remove(path);
        else map.insert(path, value);
        return;
    }
    const QString head = path.left(dot);
    ValueMap inner = map.value(head).toMap();
    setPath(inner, path.mid(dot + 1), value);
    map.insert(head, inner);
}

// Whole seconds, so a date-time survives the millisecond timestamps unchanged.
inline QDateTime at(int year, int month, int day, int h = 0, int m = 0) {
    return QDateTime(QDate(year, month, day), QTime(h, m));
}

inline QStringList sortedKeys(const QStringList &keys) {
    QStringList k = keys;
    k.sort();
    return k;
}

struct MutationCase {
    const char *path;
    Value value;           // missing removes the key
    const char *errorPath; // "" when the record must still read
};

inline void PrintTo(const MutationCase &c, std::ostream *os) { *os << c.path << " = " << c.value.debugString().toStdString(); }

} // namespace models_fixtures
