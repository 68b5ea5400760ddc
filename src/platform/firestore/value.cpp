/*
 * Implements Firestore's Value: typed accessors over the m_data variant that return a neutral
 * default for a different kind, conversion to and from the REST wire JSON, and timestamp text in
 * both directions at microsecond precision. fromWire and mapFromWire recurse through valueAt and
 * fieldsAt, which count depth as the service does and throw DecodeError on malformed input.
 * Unhandled kinds are kept as Other. Decoded field names and texts go through two interning
 * tables, a per-thread one for short texts and a shared locked one for long texts, so equal
 * strings across documents share one copy.
 */
#include "platform/firestore/value.h"

#include "platform/errors.h"
#include "platform/firestore/streamed_document.h"

#include <QDate>
#include <QMutex>
#include <QSet>
#include <QTimeZone>
#include <cmath>
#include <unordered_map>

namespace platform::firestore {

// QDateTime holds only milliseconds, so a Timestamp built here always has 000 as its last three
// digits of microseconds.
Value::Value(const QDateTime &t) : m_data(Timestamp{t.toMSecsSinceEpoch() * 1000}) {}

Value Value::bytes(const QByteArray &b) {
    Value v;
    v.m_data = Bytes{b};
    return v;
}

Value Value::timestampMicros(qint64 micros) {
    Value v;
    v.m_data = Timestamp{micros};
    return v;
}

Value Value::other(const nlohmann::ordered_json &wire) {
    Value v;
    v.m_data = Other{wire};
    return v;
}

bool Value::toBool() const { return isBool() ? std::get<bool>(m_data) : false; }
qint64 Value::toInteger() const { return isInteger() ? std::get<qint64>(m_data) : 0; }
// An integer also reads as its double; other kinds give 0.0.
double Value::toDouble() const {
    if (isDouble()) return std::get<double>(m_data);
    if (isInteger()) return double(std::get<qint64>(m_data));
    return 0.0;
}
QString Value::toString() const { return isString() ? std::get<QString>(m_data) : QString(); }
QByteArray Value::toBytes() const { return isBytes() ? std::get<Bytes>(m_data).data : QByteArray(); }
qint64 Value::toMicros() const { return isTimestamp() ? std::get<Timestamp>(m_data).microsSinceEpoch : 0; }
QDateTime Value::toDateTime() const {
    if (!isTimestamp()) return {};
    // Integer division truncates toward zero: 1999 micros gives 1 ms, and -1999 micros gives -1
    // ms.
    return QDateTime::fromMSecsSinceEpoch(std::get<Timestamp>(m_data).microsSinceEpoch / 1000, QTimeZone::utc());
}
ValueMap Value::toMap() const { return isMap() ? std::get<ValueMap>(m_data) : ValueMap(); }
ValueList Value::toList() const { return isArray() ? std::get<ValueList>(m_data) : ValueList(); }
nlohmann::ordered_json Value::otherJson() const {
    return kind() == Kind::Other ? std::get<Other>(m_data).json : nlohmann::ordered_json();
}

// A non-map value or an absent key gives a default-constructed Value instead of throwing.
Value Value::operator[](const QString &key) const {
    if (!isMap()) return {};
    const auto &m = std::get<ValueMap>(m_data);
    auto it = m.constFind(key);
    return it == m.constEnd() ? Value() : it.value();
}

QString Value::formatTimestamp(qint64 micros) {
    qint64 secs = micros / 1000000;
    qint64 frac = micros % 1000000;
    // Division truncates toward zero, so negative micros leave a negative frac. Borrowing one
    // second keeps frac in 0..999999. Example: -1 becomes secs -1 and frac 999999, the last
    // microsecond before the epoch.
    if (frac < 0) {
        frac += 1000000;
        secs -= 1;
    }
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    // The fraction always has six digits: frac 5000 prints as .005000.
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.')
        + QString::number(frac).rightJustified(6, QLatin1Char('0')) + QLatin1Char('Z');
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
static qint64 daysFromCivil(int y, int m, int d) {
    // The algorithm counts each year from March, which puts the leap day last, so year and month
    // are shifted first. Example for day 1 of month 1 of 1970: y becomes 1969, era 4, yearOfEra
    // 369, dayOfYear 306, dayOfEra 135080, and 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

bool Value::parseTimestamp(const QString &text, qint64 *micros) {
    // By hand: every streamed or fetched document has two or more of these,
    // and a regular expression with a date parser cost tens of microseconds each.
    const qsizetype n = text.size();
    qsizetype at = 0;
    // The bound check makes a read past the end a plain mismatch.
    auto digit = [&](qsizetype i) { return i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); };
    // Reads exactly count digits and advances at; fewer digits fail.
    auto number = [&](int count, int *out) {
        int v = 0;
        for (int i = 0; i < count; ++i, ++at) {
            if (!digit(at)) return false;
            v = v * 10 + (text[at].unicode() - '0');
        }
        *out = v;
        return true;
    };
    auto is = [&](char c) {
        if (at >= n || text[at] != QLatin1Char(c)) return false;
        ++at;
        return true;
    };
    int year, month, day, hour, minute, second;
    // Fixed widths: four digits for the year and two for each other part.
    if (!number(4, &year) || !is('-') || !number(2, &month) || !is('-') || !number(2, &day)) return false;
    if (!is('T') && !is('t')) return false;
    if (!number(2, &hour) || !is(':') || !number(2, &minute) || !is(':') || !number(2, &second)) return false;
    // QDate::isValid rejects a day past its month's end, such as day 30 of month 2.
    if (year < 1 || !QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59) return false;
    // Precise to microseconds; extra digits are dropped as the service does.
    qint64 fraction = 0;
    if (is('.')) {
        int digits = 0;
        for (; digit(at); ++at, ++digits)
            if (digits < 6) fraction = fraction * 10 + (text[at].unicode() - '0');
        // From 1 to 9 fraction digits are accepted, but only the first six count. Example: ".5"
        // becomes 500000 after padding, ".1234567" becomes 123456, and ten digits fail.
        if (digits < 1 || digits > 9) return false;
        for (; digits < 6; ++digits) fraction *= 10;
    }
    int offset = 0;
    if (!is('Z') && !is('z')) {
        // Without Z, an offset of the form +HH:MM or -HH:MM is required.
        const int sign = is('+') ? 1 : is('-') ? -1 : 0;
        int offsetHours, offsetMinutes;
        if (sign == 0 || !number(2, &offsetHours) || !is(':') || !number(2, &offsetMinutes)) return false;
        // The offset is subtracted to reach UTC: +02:00 gives 7200, so 02:00 in the text yields
        // 00:00 UTC.
        offset = sign * (offsetHours * 3600 + offsetMinutes * 60);
    }
    // Any trailing text fails the parse.
    if (at != n) return false;
    // micros is written only on success, so every false return leaves it unchanged.
    const qint64 secs = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    *micros = secs * 1000000 + fraction;
    return true;
}

nlohmann::ordered_json Value::toWire() const {
    using json = nlohmann::ordered_json;
    switch (kind()) {
    case Kind::Missing:
    // A Missing value written on its own becomes nullValue, whereas mapToWire leaves missing
    // fields out.
    case Kind::Null: return json{{"nullValue", nullptr}};
    case Kind::Boolean: return json{{"booleanValue", toBool()}};
    // int64 travels as decimal text; valueAt accepts either text or a number back.
    case Kind::Integer: return json{{"integerValue", std::to_string(toInteger())}};
    case Kind::Double: {
        const double d = toDouble();
        // NaN and the infinities have no JSON number form, so they are sent as the texts valueAt
        // reads back.
        if (std::isnan(d)) return json{{"doubleValue", "NaN"}};
        if (std::isinf(d)) return json{{"doubleValue", d > 0 ? "Infinity" : "-Infinity"}};
        return json{{"doubleValue", d}};
    }
    case Kind::Timestamp: return json{{"timestampValue", formatTimestamp(toMicros()).toStdString()}};
    case Kind::String: return json{{"stringValue", toString().toStdString()}};
    case Kind::Bytes: return json{{"bytesValue", toBytes().toBase64().toStdString()}};
    case Kind::Map: return json{{"mapValue", json{{"fields", mapToWire(toMap())}}}};
    case Kind::Array: {
        json values = json::array();
        for (const Value &v : std::get<ValueList>(m_data)) values.push_back(v.toWire());
        return json{{"arrayValue", json{{"values", values}}}};
    }
    // Other keeps the wire object it was read from, so an unhandled kind goes back unchanged.
    case Kind::Other: return std::get<Other>(m_data).json;
    }
    return json{{"nullValue", nullptr}};
}

nlohmann::ordered_json Value::mapToWire(const ValueMap &fields) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        // A Missing field is skipped, so the written map has no member for it.
        if (it.value().isMissing()) continue;
        out[it.key().toStdString()] = it.value().toWire();
    }
    return out;
}

// The value in a failure's text, cut short: a malformed value can be large.
static DecodeError wireError(const nlohmann::json &wire) {
    // The replace handler substitutes invalid UTF-8 instead of throwing while the error text is
    // built.
    std::string what = wire.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Example: a 300-character dump keeps its first 200 characters plus "...".
    if (what.size() > 200) what = what.substr(0, 200) + "...";
    return DecodeError(QStringLiteral("invalid Firestore value: %1").arg(QString::fromStdString(what)));
}

static ValueMap fieldsAt(const nlohmann::json &fields, int depth);
static QString sharedText(QString text);
static QString sharedShortText(std::string_view utf8);

// depth counts as the service counts it: a document's own fields are at 1 and
// each map or array goes one deeper. Checked before descending, so no reply
// can take the recursion further than the service would store.
static Value valueAt(const nlohmann::json &wire, int depth) {
    // The object must have exactly one member, its kind: {} or an object with two kinds throws.
    if (!wire.is_object() || wire.size() != 1) throw wireError(wire);
    // Taken from the object itself: the proxy items().begin() gives ends
    // with its statement, and a reference into it would dangle.
    const auto first = wire.begin();
    const std::string &key = first.key();
    const nlohmann::json &v = first.value();
    if (key == "nullValue") return Value::null();
    if (key == "booleanValue") {
        if (!v.is_boolean()) throw wireError(wire);
        return Value(v.get<bool>());
    }
    if (key == "integerValue") {
        // Proto JSON writes int64 as text, but a number is accepted too.
        if (v.is_number_integer()) return Value(qint64(v.get<std::int64_t>()));
        if (!v.is_string()) throw wireError(wire);
        bool ok = false;
        // toLongLong sets ok to false for text that is not a whole number or is out of qint64's
        // range.
        const qint64 i = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        if (!ok) throw wireError(wire);
        return Value(i);
    }
    if (key == "doubleValue") {
        // Any JSON number, integers included, converts to double.
        if (v.is_number()) return Value(v.get<double>());
        if (v.is_string()) {
            const std::string s = v.get<std::string>();
            if (s == "NaN") return Value(std::nan(""));
            if (s == "Infinity") return Value(INFINITY);
            if (s == "-Infinity") return Value(-INFINITY);
        }
        throw wireError(wire);
    }
    if (key == "timestampValue") {
        qint64 micros = 0;
        if (!v.is_string() || !Value::parseTimestamp(QString::fromStdString(v.get<std::string>()), &micros))
            throw wireError(wire);
        return Value::timestampMicros(micros);
    }
    if (key == "stringValue") {
        if (!v.is_string()) throw wireError(wire);
        // get_ref avoids copying the text before it is interned.
        return Value(detail::sharedTextValue(v.get_ref<const std::string &>()));
    }
    if (key == "bytesValue") {
        if (!v.is_string()) throw wireError(wire);
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(v.get<std::string>()),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) throw wireError(wire);
        return Value::bytes(*decoded);
    }
    // Checked before the kind's shape, so a map or array beyond the limit gets the depth error
    // even when it is also malformed.
    if ((key == "mapValue" || key == "arrayValue") && depth > Value::kMaxDepth)
        throw DecodeError(QStringLiteral("invalid Firestore value: a value contains an invalid nested entity "
                                         "(more than %1 levels)").arg(Value::kMaxDepth));
    if (key == "mapValue") {
        if (!v.is_object()) throw wireError(wire);
        // A mapValue without "fields" is an empty map. A "fields" member that is not an object
        // throws in fieldsAt, and its members are decoded one level deeper.
        return Value(fieldsAt(v.contains("fields") ? v["fields"] : nlohmann::json::object(), depth + 1));
    }
    if (key == "arrayValue") {
        if (!v.is_object()) throw wireError(wire);
        ValueList list;
        if (v.contains("values")) {
            if (!v["values"].is_array()) throw wireError(wire);
            // Each item is itself a one-member value object, decoded one level deeper.
            for (const auto &item : v["values"]) list.append(valueAt(item, depth + 1));
        }
        return Value(list);
    }
    // referenceValue, geoPointValue and anything newer travel unchanged.
    return Value::other(nlohmann::ordered_json(wire));
}

// Long texts repeat across documents (a company's logo is in every one of
// its freights and chats, a driver's picture in each of their chats): equal
// long texts that are held at the same time share one copy.
static QString sharedText(QString text) {
    constexpr qsizetype kLong = 512;
    constexpr qsizetype kKept = 1024;
    // Text shorter than 512 characters is returned as it is; only long texts are looked up.
    if (text.size() < kLong) return text;
    // The table is shared by all threads, hence the mutex.
    static QMutex mutex;
    static QSet<QString> held;
    const QMutexLocker lock(&mutex);
    // Returning the held copy makes the caller share its data instead of keeping the new one.
    if (const auto it = held.constFind(text); it != held.cend()) return *it;
    if (held.size() >= kKept) {
        // Those only this table still holds go first.
        for (auto it = held.begin(); it != held.end();) it = it->isDetached() ? held.erase(it) : std::next(it);
        // If every held text is still in use elsewhere, the table is emptied; texts already
        // returned keep their data.
        if (held.size() >= kKept) held.clear();
    }
    held.insert(text);
    return text;
}

// Field names, and short texts such as a status or a city, repeat in every
// document of a collection: each thread that decodes keeps one copy of each
// it has met, which every document it decodes shares. Bounded, since a map
// keyed by ids meets new names without end.
static QString fromUtf8(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

static QString sharedShortText(std::string_view utf8) {
    constexpr size_t kShort = 32;
    constexpr size_t kKept = 8192;
    // Texts over 32 bytes are not kept in this table.
    if (utf8.size() > kShort) return fromUtf8(utf8);
    // The table is thread_local, so no lock is needed, and each thread holds its own copies.
    thread_local std::unordered_map<std::string, QString> known;
    std::string key(utf8);
    if (const auto it = known.find(key); it != known.end()) return it->second;
    // At 8192 entries the whole table is dropped at once, not one entry at a time.
    if (known.size() >= kKept) known.clear();
    return known.emplace(std::move(key), fromUtf8(utf8)).first->second;
}

QString detail::sharedFieldName(std::string_view utf8) { return sharedShortText(utf8); }

QString detail::sharedTextValue(std::string_view utf8) {
    // Up to 32 bytes use the per-thread table. Longer texts go to sharedText, which keeps only
    // those of 512 characters or more.
    return utf8.size() <= 32 ? sharedShortText(utf8) : sharedText(fromUtf8(utf8));
}

static ValueMap fieldsAt(const nlohmann::json &fields, int depth) {
    if (!fields.is_object()) throw wireError(fields);
    ValueMap out;
    // Names use the short-text table, and each value is decoded at this map's depth.
    for (const auto &[k, v] : fields.items()) out.insert(sharedShortText(k), valueAt(v, depth));
    return out;
}

// A top-level value counts as a document field, at depth 1.
Value Value::fromWire(const nlohmann::json &wire) { return valueAt(wire, 1); }

ValueMap Value::mapFromWire(const nlohmann::json &fields) { return fieldsAt(fields, 1); }

QString Value::kindName() const {
    switch (kind()) {
    case Kind::Missing: return QStringLiteral("missing");
    case Kind::Null: return QStringLiteral("null");
    case Kind::Boolean: return QStringLiteral("boolean");
    case Kind::Integer: return QStringLiteral("integer");
    case Kind::Double: return QStringLiteral("double");
    case Kind::Timestamp: return QStringLiteral("timestamp");
    case Kind::String: return QStringLiteral("string");
    case Kind::Bytes: return QStringLiteral("bytes");
    case Kind::Map: return QStringLiteral("map");
    case Kind::Array: return QStringLiteral("array");
    case Kind::Other: return QStringLiteral("other");
    }
    return {};
}

QString Value::debugString() const {
    // Missing gets its own marker, because toWire would print it as nullValue.
    if (isMissing()) return QStringLiteral("<missing>");
    return QString::fromStdString(toWire().dump());
}

} // namespace platform::firestore
