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

// The service's order of values: null < booleans < numbers < timestamps <
// texts < bytes < references < geo points < arrays < maps.
int compareValues(const Json &a, const Json &b);
// Equality as filters see it: 1 equals 1.0, NaN equals nothing.
bool valuesEqual(const Json &a, const Json &b);
int typeOrder(const Json &value);
bool isNumber(const Json &value);
bool isNaN(const Json &value);

// Plain JSON as Firestore fields.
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
