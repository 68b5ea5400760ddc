/*
 * Checks client values in the proto JSON form of Firestore values and rewrites each into one
 * canonical form. It also sizes, orders and compares those canonical values, converts plain JSON
 * into them, and reads and edits nested field maps by path. normalizeValue and normalizeFields
 * start a recursion through normalizeAt and normalizeFieldsAt. A Place is passed down that
 * recursion, carrying the path text for messages, the nesting depth and the top-level field name.
 * Every check leaves by throwing through invalid and fail. The sizing, ordering and comparing
 * functions expect a normalized value: an object with exactly one kind key and integerValue held
 * as decimal text.
 */
#include "sandbox/firestore/values.h"

#include "sandbox/server/services.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace sandbox::firestore {

// Every failure here leaves as an exception carrying the service's error envelope, so callers
// never see a partial result or an error code.
void fail(int status, const char *canonical, const QString &message) {
    throw HttpError(Response::googleError(status, QString::fromLatin1(canonical), message));
}

void invalid(const QString &message) { fail(400, "INVALID_ARGUMENT", message); }

namespace {

double toDouble(const Json &v, const QString &where) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (s == "Infinity") return std::numeric_limits<double>::infinity();
        if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
        bool ok = false;
        const double d = QString::fromStdString(s).toDouble(&ok);
        if (ok) return d;
    }
    invalid(QStringLiteral("Invalid value at '%1' (TYPE_DOUBLE)").arg(where));
}

Json doubleJson(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    return Json(d);
}

} // namespace

namespace {
// Where a value sits: its path for the texts that name it, how deep it is,
// the document field it belongs to and whether a map holds it.
struct Place {
    QString where;
    // The document's own fields are level 1; each map or array adds one level below its holder.
    int depth = 1;
    // The top-level field that holds this value, named in the size and nesting messages however
    // deep the value sits.
    QString property;
    // Set once inside any map, so that a failure below reports only an invalid nested entity.
    bool inMap = false;
};
Json normalizeAt(const Json &value, const Place &place);
Json normalizeFieldsAt(const Json &fields, const Place &place);
} // namespace

// A lone value is its own property, so a failure inside it names where.
Json normalizeValue(const Json &value, const QString &where) { return normalizeAt(value, {where, 1, where, false}); }
// The property starts empty because normalizeFieldsAt fills in each field's name while depth is 1.
Json normalizeFields(const Json &fields, const QString &where) { return normalizeFieldsAt(fields, {where, 1, {}, false}); }

namespace {

// The property is cut to 200 characters in the message.
[[noreturn]] void nestedEntity(const Place &place) {
    invalid(QStringLiteral("Property %1 contains an invalid nested entity.").arg(place.property.left(200)));
}

// The service names the document field, and, inside a map, only says the
// entity is invalid.
void checkValueBytes(qsizetype bytes, const Place &place) {
    // bytes is the UTF-8 length of a string or the decoded length of a bytes value, so 1 048 487
    // passes and 1 048 488 fails.
    if (bytes <= kMaxValueBytes) return;
    if (place.inMap) nestedEntity(place);
    invalid(QStringLiteral("The value of property \"%1\" is longer than %2 bytes.").arg(place.property.left(200)).arg(kMaxValueBytes));
}

// Dispatches on the single kind key, checks its payload and builds a fresh object, so no stray
// keys survive. at extends where with the kind, for example "x.stringValue", for the messages that
// name the payload.
Json normalizeAt(const Json &value, const Place &place) {
    const QString &where = place.where;
    if (!value.is_object() || value.size() != 1)
        invalid(QStringLiteral("Invalid value at '%1': a Value holds exactly one of its kinds.").arg(where));
    const std::string kind = value.begin().key();
    // Only maps and arrays nest: a plain value inside the deepest one is fine.
    if (place.depth > kMaxValueDepth && (kind == "mapValue" || kind == "arrayValue")) nestedEntity(place);
    const Json &v = value.begin().value();
    const QString at = where + QLatin1Char('.') + QString::fromStdString(kind);
    Json out;
    if (kind == "nullValue") {
        // Null is accepted as JSON null, the enum name or its number 0, and is always written back
        // as null.
        if (!(v.is_null() || v == "NULL_VALUE" || v == 0)) invalid(QStringLiteral("Invalid value at '%1' (type.googleapis.com/google.protobuf.NullValue)").arg(at));
        out[kind] = nullptr;
    } else if (kind == "booleanValue") {
        if (!v.is_boolean()) invalid(QStringLiteral("Invalid value at '%1' (TYPE_BOOL)").arg(at));
        out[kind] = v;
    } else if (kind == "integerValue") {
        bool ok = false;
        qint64 n = 0;
        if (v.is_number_integer()) {
            ok = true;
            // An unsigned JSON number above the qint64 maximum is refused rather than wrapped into
            // a negative value.
            n = v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max()) ? (ok = false, 0) : v.get<qint64>();
        } else if (v.is_string()) {
            // Text goes through toLongLong, which clears ok on stray characters or overflow.
            n = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        }
        if (!ok) invalid(QStringLiteral("Invalid value at '%1' (TYPE_INT64)").arg(at));
        // Written back as decimal text, so 7 and "007" both become "7".
        out[kind] = std::to_string(n);
    } else if (kind == "doubleValue") {
        // A text such as "2.5" is stored as the JSON number 2.5.
        out[kind] = doubleJson(toDouble(v, at));
    } else if (kind == "timestampValue") {
        qint64 micros = 0;
        if (!v.is_string() || !parseTimestamp(QString::fromStdString(v.get<std::string>()), &micros))
            invalid(QStringLiteral("Invalid value at '%1' (type.googleapis.com/google.protobuf.Timestamp)").arg(at));
        // The timestamp is re-emitted from its microseconds, so every accepted spelling of one
        // instant comes out as one text.
        out[kind] = formatTimestamp(micros).toStdString();
    } else if (kind == "stringValue") {
        if (!v.is_string()) invalid(QStringLiteral("Invalid value at '%1' (TYPE_STRING)").arg(at));
        checkValueBytes(qsizetype(v.get_ref<const std::string &>().size()), place);
        out[kind] = v;
    } else if (kind == "bytesValue") {
        if (!v.is_string()) invalid(QStringLiteral("Invalid value at '%1' (TYPE_BYTES)").arg(at));
        const QByteArray text = QByteArray::fromStdString(v.get<std::string>());
        // The standard alphabet is tried first, then the URL-safe one. The result is always
        // re-encoded in the standard alphabet, which is the only one valueToProto decodes.
        auto r = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!r) r = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!r) invalid(QStringLiteral("Invalid value at '%1' (TYPE_BYTES)").arg(at));
        checkValueBytes(r.decoded.size(), place);
        out[kind] = r.decoded.toBase64().toStdString();
    } else if (kind == "referenceValue") {
        // rfind with position 0 only tests whether the text begins with "projects/".
        if (!v.is_string() || v.get<std::string>().rfind("projects/", 0) != 0)
            invalid(QStringLiteral("Invalid value at '%1': a reference is a document name.").arg(at));
        out[kind] = v;
    } else if (kind == "geoPointValue") {
        if (!v.is_object()) invalid(QStringLiteral("Invalid value at '%1' (type.googleapis.com/google.type.LatLng)").arg(at));
        Json g = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            // Only latitude and longitude may appear; an absent one becomes 0.0 below.
            if (it.key() != "latitude" && it.key() != "longitude")
                invalid(QStringLiteral("Invalid JSON payload received. Unknown name \"%1\" at '%2'").arg(QString::fromStdString(it.key()), at));
        }
        g["latitude"] = v.contains("latitude") ? toDouble(v["latitude"], at + QStringLiteral(".latitude")) : 0.0;
        g["longitude"] = v.contains("longitude") ? toDouble(v["longitude"], at + QStringLiteral(".longitude")) : 0.0;
        out[kind] = g;
    } else if (kind == "arrayValue") {
        if (!v.is_object()) invalid(QStringLiteral("Invalid value at '%1' (type.googleapis.com/google.firestore.v1.ArrayValue)").arg(at));
        Json arr = Json::object();
        // An absent or null values list gives an empty array. An empty list is also written
        // without values, so {} and {"values":[]} normalize alike.
        if (v.contains("values") && !v["values"].is_null()) {
            if (!v["values"].is_array()) invalid(QStringLiteral("Invalid value at '%1.values'").arg(at));
            Json values = Json::array();
            int i = 0;
            for (const Json &e : v["values"]) {
                // Each element is one level deeper and keeps the holder's property and inMap, with
                // a path like "f.arrayValue.values[0]".
                Json n = normalizeAt(e, {at + QStringLiteral(".values[%1]").arg(i++), place.depth + 1, place.property, place.inMap});
                // Only an element that is itself an array is refused; an array inside a map inside
                // an array passes this check.
                if (n.contains("arrayValue")) invalid(QStringLiteral("Cannot convert an array value in an array value."));
                values.push_back(std::move(n));
            }
            if (!values.empty()) arr["values"] = std::move(values);
        }
        out[kind] = arr;
    } else if (kind == "mapValue") {
        if (!v.is_object()) invalid(QStringLiteral("Invalid value at '%1' (type.googleapis.com/google.firestore.v1.MapValue)").arg(at));
        Json map = Json::object();
        if (v.contains("fields") && !v["fields"].is_null()) {
            // Map fields go one level deeper and are marked inMap, so an oversized string inside
            // reports a nested entity instead of naming the property.
            Json f = normalizeFieldsAt(v["fields"], {at + QStringLiteral(".fields"), place.depth + 1, place.property, true});
            // Empty fields are dropped, so {} and {"fields":{}} normalize alike.
            if (!f.empty()) map["fields"] = std::move(f);
        }
        out[kind] = map;
    } else {
        // Unlike the other messages, this one names where rather than at.
        invalid(QStringLiteral("Invalid JSON payload received. Unknown name \"%1\" at '%2': Cannot find field.")
                    .arg(QString::fromStdString(kind), where));
    }
    return out;
}

// Null gives an empty map. Each name is checked before its value is normalized.
Json normalizeFieldsAt(const Json &fields, const Place &place) {
    const QString &where = place.where;
    if (fields.is_null()) return Json::object();
    if (!fields.is_object()) invalid(QStringLiteral("Invalid value at '%1': expected a map of fields.").arg(where));
    Json out = Json::object();
    // At depth 1 each name becomes the property of everything beneath it; deeper maps keep the
    // property they were given.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        if (name.isEmpty()) invalid(QStringLiteral("Invalid field name at '%1': a field name may not be empty.").arg(where));
        // "__name__" is refused as reserved. "____" has only 4 characters and passes.
        if (name.size() > 4 && name.startsWith(QLatin1String("__")) && name.endsWith(QLatin1String("__")))
            invalid(QStringLiteral("Field name \"%1\" is reserved.").arg(name));
        // The limit counts UTF-8 bytes of the name, not characters.
        if (it.key().size() > size_t(kMaxFieldNameBytes))
            invalid(QStringLiteral("Field name at '%1' is longer than %2 bytes.").arg(where).arg(kMaxFieldNameBytes));
        // A document's own field names the property of everything inside it.
        out[it.key()] = normalizeAt(it.value(), {where + QStringLiteral(".") + name, place.depth,
                                                 place.depth == 1 ? name : place.property, place.inMap});
    }
    return out;
}

} // namespace

// Each segment's UTF-8 bytes plus 1, plus 16. For example, "fretes/abc" gives 16 + 7 + 4 = 27.
static qint64 nameSize(const QStringList &segments) {
    qint64 n = 16;
    for (const QString &seg : segments) n += seg.toUtf8().size() + 1;
    return n;
}

// Sizes by kind, for example 8 for any number and the length plus 1 for a string, so "hi" counts
// 3. It expects the normalized form.
static qint64 valueSize(const Json &v) {
    const std::string kind = v.begin().key();
    const Json &x = v.begin().value();
    if (kind == "nullValue" || kind == "booleanValue") return 1;
    if (kind == "integerValue" || kind == "doubleValue" || kind == "timestampValue") return 8;
    if (kind == "geoPointValue") return 16;
    if (kind == "stringValue") return qint64(x.get_ref<const std::string &>().size()) + 1;
    // Bytes count their decoded length, not the base64 text.
    if (kind == "bytesValue") return QByteArray::fromBase64(QByteArray::fromStdString(x.get<std::string>())).size();
    if (kind == "referenceValue") {
        const QString name = QString::fromStdString(x.get<std::string>());
        const qsizetype at = name.indexOf(QLatin1String("/documents/"));
        // Only the segments after "/documents/" (11 characters) count, sized as a document name.
        // For example, ".../documents/a/b" gives 16 + 2 + 2 = 20; with no such marker the result
        // is 16.
        return nameSize(at < 0 ? QStringList() : name.mid(at + 11).split(QLatin1Char('/')));
    }
    // An array counts only its elements, with nothing added for the array itself.
    if (kind == "arrayValue") {
        qint64 n = 0;
        if (x.contains("values"))
            for (const Json &e : x["values"]) n += valueSize(e);
        return n;
    }
    // A map is sized as a document's fields; a map without fields counts 0.
    return x.contains("fields") ? fieldsSize(x["fields"]) : 0;
}

// For {"n": integerValue} this gives 1 + 1 + 8 = 10.
qint64 fieldsSize(const Json &fields) {
    qint64 n = 0;
    for (auto it = fields.begin(); it != fields.end(); ++it) n += qint64(it.key().size()) + 1 + valueSize(it.value());
    return n;
}

// Path "c/d" holding that field gives 20 + 10 + 32 = 62.
qint64 documentSize(const QString &path, const Json &fields) {
    return nameSize(path.split(QLatin1Char('/'))) + fieldsSize(fields) + 32;
}

// Integers and doubles share rank 2, so they are ordered against each other by value. Any kind not
// listed, in practice mapValue, ranks 9.
int typeOrder(const Json &v) {
    const std::string k = v.begin().key();
    if (k == "nullValue") return 0;
    if (k == "booleanValue") return 1;
    if (k == "integerValue" || k == "doubleValue") return 2;
    if (k == "timestampValue") return 3;
    if (k == "stringValue") return 4;
    if (k == "bytesValue") return 5;
    if (k == "referenceValue") return 6;
    if (k == "geoPointValue") return 7;
    if (k == "arrayValue") return 8;
    return 9;
}

bool isNumber(const Json &v) { return v.contains("integerValue") || v.contains("doubleValue"); }

// The value is read from the normalized form. A doubleValue text other than "NaN" and "Infinity"
// can only be "-Infinity" there, so it is read as minus infinity without a test.
static long double numberOf(const Json &v) {
    if (v.contains("integerValue")) return (long double)std::stoll(v["integerValue"].get<std::string>());
    const Json &d = v["doubleValue"];
    if (d.is_string()) {
        if (d == "NaN") return std::numeric_limits<long double>::quiet_NaN();
        return d == "Infinity" ? std::numeric_limits<long double>::infinity() : -std::numeric_limits<long double>::infinity();
    }
    return (long double)d.get<double>();
}

bool isNaN(const Json &v) { return v.contains("doubleValue") && std::isnan(numberOf(v)); }

template <class T>
static int cmp(const T &a, const T &b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A function-local static, so a reference to it can stand in for an array value that has no values
// list.
static const Json &emptyArray() {
    static const Json e = Json::array();
    return e;
}

// Kinds are compared by rank first. Within a rank, the comparison suits the kind.
int compareValues(const Json &a, const Json &b) {
    const int ta = typeOrder(a), tb = typeOrder(b);
    if (ta != tb) return cmp(ta, tb);
    const Json &va = a.begin().value();
    const Json &vb = b.begin().value();
    switch (ta) {
    case 0: return 0;
    case 1: return cmp(va.get<bool>(), vb.get<bool>());
    case 2: {
        const long double x = numberOf(a), y = numberOf(b);
        const bool nx = std::isnan(x), ny = std::isnan(y);
        // NaN sorts below every number and compares equal to NaN here; valuesEqual treats it
        // separately.
        if (nx || ny) return nx && ny ? 0 : (nx ? -1 : 1);
        return cmp(x, y);
    }
    case 3: {
        qint64 x = 0, y = 0;
        // The parse results are ignored because normalized timestamps always parse.
        parseTimestamp(QString::fromStdString(va.get<std::string>()), &x);
        parseTimestamp(QString::fromStdString(vb.get<std::string>()), &y);
        return cmp(x, y);
    }
    case 4: return cmp(va.get<std::string>(), vb.get<std::string>()); // UTF-8 byte order
    case 5:
        // Bytes are compared after decoding, not as base64 text.
        return cmp(QByteArray::fromBase64(QByteArray::fromStdString(va.get<std::string>())),
                   QByteArray::fromBase64(QByteArray::fromStdString(vb.get<std::string>())));
    case 6: {
        // References are compared segment by segment, then by segment count, so "a/b" sorts before
        // "a/b/c".
        const QStringList x = QString::fromStdString(va.get<std::string>()).split(QLatin1Char('/'));
        const QStringList y = QString::fromStdString(vb.get<std::string>()).split(QLatin1Char('/'));
        for (int i = 0; i < std::min(x.size(), y.size()); ++i)
            if (int c = cmp(x[i].toStdString(), y[i].toStdString())) return c;
        return cmp(x.size(), y.size());
    }
    case 7: {
        if (int c = cmp(va["latitude"].get<double>(), vb["latitude"].get<double>())) return c;
        return cmp(va["longitude"].get<double>(), vb["longitude"].get<double>());
    }
    case 8: {
        // A missing values list counts as empty. Elements are compared in turn, then by length.
        const Json &x = va.contains("values") ? va["values"] : emptyArray();
        const Json &y = vb.contains("values") ? vb["values"] : emptyArray();
        for (size_t i = 0; i < std::min(x.size(), y.size()); ++i)
            if (int c = compareValues(x[i], y[i])) return c;
        return cmp(x.size(), y.size());
    }
    default: {
        // Keys are sorted, then compared pair by pair: key first, then value. {a:2} sorts before
        // {b:1} because "a" < "b", and {a:1} sorts before {a:1,b:0} because it is shorter.
        const Json x = va.value("fields", Json::object()), y = vb.value("fields", Json::object());
        std::vector<std::string> kx, ky;
        for (auto it = x.begin(); it != x.end(); ++it) kx.push_back(it.key());
        for (auto it = y.begin(); it != y.end(); ++it) ky.push_back(it.key());
        std::sort(kx.begin(), kx.end());
        std::sort(ky.begin(), ky.end());
        for (size_t i = 0; i < std::min(kx.size(), ky.size()); ++i) {
            if (int c = cmp(kx[i], ky[i])) return c;
            if (int c = compareValues(x[kx[i]], y[ky[i]])) return c;
        }
        return cmp(kx.size(), ky.size());
    }
    }
}

// The first byte is the type rank, so kinds keep compareValues' order. The rest of the key depends
// on the kind.
std::optional<QByteArray> orderKey(const Json &v) {
    const int type = typeOrder(v);
    QByteArray key(1, char(type));
    const auto append64 = [&key](quint64 u) {
        for (int shift = 56; shift >= 0; shift -= 8) key.append(char((u >> shift) & 0xff));
    };
    const Json &x = v.begin().value();
    switch (type) {
    case 0: return key;
    // Booleans add one byte, 0 for false and 1 for true.
    case 1: return key.append(char(x.get<bool>() ? 1 : 0));
    case 2: {
        const long double n = numberOf(v);
        if (std::isnan(n)) return key.append('\0'); // NaN comes before every number
        const double d = n == 0 ? 0.0 : double(n);   // -0 equals 0
        // An integer that changes when turned into a double, for example 2^53 + 1, has no key.
        if ((long double)d != n) return std::nullopt;
        quint64 bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        // IEEE 754 bits in order: negatives reversed, positives above them.
        bits = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
        key.append('\1');
        append64(bits);
        return key;
    }
    case 3: {
        qint64 micros = 0;
        parseTimestamp(QString::fromStdString(x.get<std::string>()), &micros);
        // Flipping the sign bit puts signed microseconds in unsigned order: -1 becomes 0x7FFF… and
        // 0 becomes 0x8000….
        append64(quint64(micros) ^ (quint64(1) << 63));
        return key;
    }
    // A string's key is its raw UTF-8 bytes, and a bytes value's key is its decoded bytes, so a
    // prefix sorts first, as in compareValues.
    case 4: return key.append(QByteArray::fromStdString(x.get<std::string>()));
    case 5: return key.append(QByteArray::fromBase64(QByteArray::fromStdString(x.get<std::string>())));
    // References, geo points, arrays and maps have no key.
    default: return std::nullopt;
    }
}

// Unlike compareValues, a NaN equals nothing here, not even another NaN.
bool valuesEqual(const Json &a, const Json &b) {
    if (isNaN(a) || isNaN(b)) return false;
    return compareValues(a, b) == 0;
}

// Plain JSON integers become integerValue text from dump(), floats become doubleValue and objects
// become maps. Containers past the depth limit are refused. For example, [] gives
// {"arrayValue":{}} and [1] gives one integerValue "1".
static Json plainToValueAt(const Json &p, int depth) {
    if (depth > kMaxValueDepth && (p.is_array() || p.is_object()))
        invalid(QStringLiteral("A value contains an invalid nested entity."));
    if (p.is_null()) return {{"nullValue", nullptr}};
    if (p.is_boolean()) return {{"booleanValue", p}};
    if (p.is_number_integer()) return {{"integerValue", p.dump()}};
    if (p.is_number_float()) return {{"doubleValue", p}};
    if (p.is_string()) return {{"stringValue", p}};
    if (p.is_array()) {
        Json values = Json::array();
        for (const Json &e : p) values.push_back(plainToValueAt(e, depth + 1));
        return {{"arrayValue", values.empty() ? Json::object() : Json{{"values", values}}}};
    }
    Json fields = Json::object();
    for (auto it = p.begin(); it != p.end(); ++it) fields[it.key()] = plainToValueAt(it.value(), depth + 1);
    return {{"mapValue", fields.empty() ? Json::object() : Json{{"fields", fields}}}};
}

Json plainToValue(const Json &p) { return plainToValueAt(p, 1); }

// A back-quote opens quoting only at the start of a segment that was not quoted before. Inside
// quotes a backslash takes the next character literally. After the closing quote only a dot or the
// end may follow. Unquoted segments use ASCII letters, digits and '_', and may not start with a
// digit. "a.`x y`.b1" gives ["a","x y","b1"], while "1a", "a..b" and "``" throw.
QStringList parseFieldPath(const QString &path) {
    QStringList out;
    QString current;
    bool quoted = false, wasQuoted = false;
    for (int i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < path.size()) current += path.at(++i);
            else if (c == QLatin1Char('`')) quoted = false;
            else current += c;
        } else if (c == QLatin1Char('`') && current.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == QLatin1Char('.')) {
            if (current.isEmpty()) invalid(QStringLiteral("Invalid field path: \"%1\".").arg(path));
            out.append(current);
            current.clear();
            wasQuoted = false;
        } else {
            const bool simple = c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetterOrNumber());
            if (wasQuoted || !simple || (current.isEmpty() && c.isDigit()))
                invalid(QStringLiteral("Invalid property path \"%1\". Field names that are not simple must be quoted with back-quotes.").arg(path));
            current += c;
        }
    }
    if (quoted || current.isEmpty()) invalid(QStringLiteral("Invalid field path: \"%1\".").arg(path));
    out.append(current);
    return out;
}

// Descends through each level's mapValue.fields. Returns a pointer into fields, or null as soon as
// a step is missing or an inner value is not a map. An empty path gives null.
const Json *findField(const Json &fields, const QStringList &path) {
    const Json *map = &fields;
    for (int i = 0; i < path.size(); ++i) {
        auto it = map->find(path[i].toStdString());
        if (it == map->end()) return nullptr;
        if (i == path.size() - 1) return &*it;
        auto mv = it->find("mapValue");
        if (mv == it->end()) return nullptr;
        auto f = mv->find("fields");
        if (f == mv->end()) return nullptr;
        map = &*f;
    }
    return nullptr;
}

// The path needs at least one segment. Any missing or non-map value along it is replaced by an
// empty map; for example, setting "a.b" where a holds an integer turns a into a map.
void setField(Json &fields, const QStringList &path, const Json &value) {
    Json *map = &fields;
    for (int i = 0; i < path.size() - 1; ++i) {
        Json &child = (*map)[path[i].toStdString()];
        if (!child.is_object() || !child.contains("mapValue")) child = {{"mapValue", Json::object()}};
        Json &mv = child["mapValue"];
        if (!mv.contains("fields")) mv["fields"] = Json::object();
        map = &mv["fields"];
    }
    (*map)[path.last().toStdString()] = value;
}

// Does nothing if a step along the path is missing; maps emptied by the removal are left in place.
void removeField(Json &fields, const QStringList &path) {
    Json *map = &fields;
    for (int i = 0; i < path.size() - 1; ++i) {
        auto it = map->find(path[i].toStdString());
        if (it == map->end() || !it->contains("mapValue") || !(*it)["mapValue"].contains("fields")) return;
        map = &(*it)["mapValue"]["fields"];
    }
    map->erase(path.last().toStdString());
}

// Builds a new map holding only the paths found, at their original nesting. Paths that are not
// present are skipped without error.
Json maskFields(const Json &fields, const QList<QStringList> &paths) {
    Json out = Json::object();
    for (const QStringList &p : paths)
        if (const Json *v = findField(fields, p)) setField(out, p, *v);
    return out;
}

} // namespace sandbox::firestore
