#pragma once

#include "sandbox/server/route.h"

namespace sandbox::firestore {

// Firestore's error envelope, thrown as an HttpError.
[[noreturn]] void fail(int status, const char *canonical, const QString &message);
[[noreturn]] void invalid(const QString &message); // 400 INVALID_ARGUMENT

// Checks a Value of the proto JSON mapping and rewrites it in the one form
// the service answers with: integerValue as a decimal text, doubleValue as a
// JSON float (or "NaN"/"Infinity"/"-Infinity"), timestamps in UTC "Z" form,
// nullValue as null. Throws 400 naming where for anything else.
Json normalizeValue(const Json &value, const QString &where);
Json normalizeFields(const Json &fields, const QString &where);

// The service's limits: maps and arrays nest at most 20 deep (a document's
// own fields are level 1), a string or bytes value has at most 1 MiB - 89
// bytes, a field name at most 1 500 bytes, a document at most 1 MiB counted
// as the service counts storage.
constexpr int kMaxValueDepth = 20;
constexpr qsizetype kMaxValueBytes = 1048487;
constexpr int kMaxFieldNameBytes = 1500;
constexpr qint64 kMaxDocumentBytes = 1048576;
// A normalized fields map's size: name + 1 and the value's size for each field.
qint64 fieldsSize(const Json &fields);
// The stored size of a document: its name's segments (+1 each, +16), its fields, +32.
qint64 documentSize(const QString &path, const Json &fields);

// The service's order of values: null < booleans < numbers < timestamps <
// texts < bytes < references < geo points < arrays < maps.
int compareValues(const Json &a, const Json &b);
// Equality as filters see it: 1 equals 1.0, NaN equals nothing.
bool valuesEqual(const Json &a, const Json &b);
int typeOrder(const Json &value);
// Bytes whose order (bytewise, then by length) is compareValues' order, for
// nulls, booleans, numbers, timestamps, texts and bytes; nullopt for the
// other kinds and for an integer a double cannot hold exactly.
std::optional<QByteArray> orderKey(const Json &value);
bool isNumber(const Json &value);
bool isNaN(const Json &value);

// Plain JSON as Firestore fields; throws 400 beyond the depth limit.
Json plainToValue(const Json &plain);

// "a.b", "`x y`.c", "`a\`b`" as segments; throws 400 when malformed.
QStringList parseFieldPath(const QString &path);
// The value at a path of a fields map (name -> Value), or null.
const Json *findField(const Json &fields, const QStringList &path);
void setField(Json &fields, const QStringList &path, const Json &value);
void removeField(Json &fields, const QStringList &path);
// Only the given paths of a fields map.
Json maskFields(const Json &fields, const QList<QStringList> &paths);

} // namespace sandbox::firestore
