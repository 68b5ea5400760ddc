/*
 * Turns document maps and JSON into typed fields. Each accessor starts from present or isAbsent
 * and checks the value's kind. On failure it throws a DecodeError whose message is "key: problem",
 * which the header's nesting helpers then extend into a full path. Timestamps are moved into the
 * system zone, which is looked up once. Base64 images go through a small shared cache of recent
 * decodes. JSON is converted into Values with a depth limit.
 */
#include "core/utils/field_reader.h"

#include "platform/http/json_text.h"
#include "platform/http/redaction.h"

#include <QDebug>
#include <QMutex>

#include <QTimeZone>
#include <array>
#include <limits>

namespace core::fields {

// The header's nested and inDocument helpers build on this "path: problem" form: they put text
// before it and after it.
void fail(const QString &path, const QString &problem) {
    throw platform::DecodeError(path + QStringLiteral(": ") + problem);
}

namespace {

// The computer's zone, looked up once: toLocalTime asks the C library,
// which reads the zone file again on every call where TZ is not set, and
// thousands of freights hold tens of thousands of timestamps.
const QTimeZone &localZone() {
    // A function-local static is set up once, and its setup is thread-safe under C++11.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

QDateTime inLocalZone(const QDateTime &t) {
    const QTimeZone &zone = localZone();
    // If the system zone cannot be resolved, this falls back to Qt's own local-time conversion.
    return zone.isValid() ? t.toTimeZone(zone) : t.toLocalTime();
}

[[noreturn]] void wrongKind(const QString &key, const char *expected, const Value &v) {
    fail(key, QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), v.kindName()));
}

// A parsed reply is already bounded (platform::parseJson); a value built in
// the program is checked here the same way before it is descended into.
template <class Json>
Value jsonToValue(const Json &json, int depth = 1) {
    // The top value is at depth 1. Only arrays and objects are checked, since only they descend; a
    // scalar is accepted at any depth.
    if ((json.is_array() || json.is_object()) && depth > platform::kMaxJsonDepth)
        fail(QStringLiteral("reply"), QStringLiteral("nested deeper than %1 levels").arg(platform::kMaxJsonDepth));
    switch (json.type()) {
    case nlohmann::json::value_t::null: return Value::null();
    case nlohmann::json::value_t::boolean: return Value(json.template get<bool>());
    case nlohmann::json::value_t::number_integer: return Value(qint64(json.template get<std::int64_t>()));
    case nlohmann::json::value_t::number_unsigned: {
        const auto u = json.template get<std::uint64_t>();
        // Values above qint64's maximum become a double and may lose precision; 2^63 reads back as
        // 9.223372036854775808e18. Smaller values stay integers.
        if (u > std::uint64_t(std::numeric_limits<qint64>::max())) return Value(double(u));
        return Value(qint64(u));
    }
    case nlohmann::json::value_t::number_float: return Value(json.template get<double>());
    case nlohmann::json::value_t::string: return Value(QString::fromStdString(json.template get<std::string>()));
    case nlohmann::json::value_t::array: {
        ValueList list;
        for (const auto &item : json) list.append(jsonToValue(item, depth + 1));
        return Value(list);
    }
    case nlohmann::json::value_t::object: {
        ValueMap map;
        for (const auto &[k, v] : json.items()) map.insert(QString::fromStdString(k), jsonToValue(v, depth + 1));
        return Value(map);
    }
    // Any other JSON type is kept as an ordered_json copy inside Value::other.
    default: return Value::other(nlohmann::ordered_json(json));
    }
}

} // namespace

Value present(const ValueMap &map, const QString &key) {
    const auto it = map.constFind(key);
    // Missing and null both fail, but with different problem texts, so the log tells them apart.
    if (it == map.constEnd() || it->isMissing()) fail(key, QStringLiteral("missing"));
    if (it->isNull()) fail(key, QStringLiteral("null"));
    return *it;
}

bool isAbsent(const ValueMap &map, const QString &key) {
    const auto it = map.constFind(key);
    return it == map.constEnd() || it->isMissing() || it->isNull();
}

QString text(const ValueMap &map, const QString &key) {
    const Value v = present(map, key);
    if (!v.isString()) wrongKind(key, "string", v);
    return v.toString();
}

QString textOr(const ValueMap &map, const QString &key, const QString &fallback) {
    if (isAbsent(map, key)) return fallback;
    return text(map, key);
}

std::optional<QString> textOrNull(const ValueMap &map, const QString &key) {
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->isMissing()) fail(key, QStringLiteral("missing"));
    // Unlike optionalText, a null here is a valid answer, while a missing key is still an error.
    if (it->isNull()) return std::nullopt;
    return text(map, key);
}

std::optional<QString> optionalText(const ValueMap &map, const QString &key) {
    if (isAbsent(map, key)) return std::nullopt;
    return text(map, key);
}

bool boolean(const ValueMap &map, const QString &key) {
    const Value v = present(map, key);
    if (!v.isBool()) wrongKind(key, "boolean", v);
    return v.toBool();
}

qint64 integer(const ValueMap &map, const QString &key) {
    const Value v = present(map, key);
    if (!v.isInteger()) wrongKind(key, "integer", v);
    return v.toInteger();
}

int int32(const ValueMap &map, const QString &key) {
    // The range check prevents silent wrapping; 3000000000 fails with "integer out of range"
    // instead of turning negative.
    const qint64 i = integer(map, key);
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        fail(key, QStringLiteral("integer out of range"));
    return int(i);
}

double number(const ValueMap &map, const QString &key) {
    const Value v = present(map, key);
    if (!v.isNumber()) wrongKind(key, "number", v);
    return v.toDouble();
}

QDateTime dateTime(const ValueMap &map, const QString &key) {
    const Value v = present(map, key);
    if (!v.isTimestamp()) wrongKind(key, "timestamp", v);
    return inLocalZone(v.toDateTime());
}

QDateTime isoDateTime(const ValueMap &map, const QString &key) {
    const QString t = text(map, key);
    qint64 micros = 0;
    // The microseconds are read as UTC and cut to whole milliseconds: 1500 µs becomes 1 ms.
    if (Value::parseTimestamp(t, &micros)) return inLocalZone(QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::utc()));
    // ISO 8601 without a zone reads as local time.
    const QDateTime local = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (local.isValid()) return inLocalZone(local);
    // fail never returns, so the function cannot fall off its end.
    fail(key, QStringLiteral("not an ISO 8601 date-time: \"%1\"").arg(t));
}

ValueMap map(const ValueMap &m, const QString &key) {
    const Value v = present(m, key);
    if (!v.isMap()) wrongKind(key, "map", v);
    return v.toMap();
}

ValueList list(const ValueMap &map, const QString &key) {
    const Value v = present(map, key);
    if (!v.isArray()) wrongKind(key, "array", v);
    return v.toList();
}

QStringList textList(const ValueMap &map, const QString &key) {
    QStringList out;
    const ValueList items = list(map, key);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i].isString())
            wrongKind(QStringLiteral("%1[%2]").arg(key).arg(i), "string", items[i]);
        out.append(items[i].toString());
    }
    return out;
}

QStringList textListOr(const ValueMap &map, const QString &key) {
    if (isAbsent(map, key)) return {};
    return textList(map, key);
}

std::optional<QByteArray> decodeBase64(const QString &text) {
    // Empty text gives empty bytes, not nullopt, so callers read "" as "no image".
    if (text.isEmpty()) return QByteArray();
    for (const QChar c : text) {
        // Non-ASCII characters are rejected first, because toLatin1 would otherwise swap them for
        // a byte the decoder might accept.
        if (c.unicode() > 0x7f) return std::nullopt;
    }
    // With AbortOnBase64DecodingErrors, any character outside the alphabet makes the result test
    // false.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

QByteArray optionalImage(const ValueMap &map, const QString &key) {
    if (isAbsent(map, key)) return {};
    const QString encoded = text(map, key);
    // The same picture read again (a company's logo on each of its freights)
    // gives the bytes decoded last time, not a copy of its own.
    struct Recent {
        QString encoded;
        QByteArray bytes;
    };
    static QMutex mutex;
    static std::array<Recent, 8> recent;
    static size_t next = 0;
    // Only texts of 512 characters or more use the cache. Shorter ones are decoded every time,
    // since comparing them costs about as much as decoding.
    constexpr qsizetype kWorthKeeping = 512;
    if (encoded.size() >= kWorthKeeping) {
        // The lock covers the shared array both while looking up and while storing.
        const QMutexLocker lock(&mutex);
        for (const Recent &r : recent)
            if (r.encoded == encoded) return r.bytes;
    }
    const auto decoded = decodeBase64(encoded);
    if (!decoded) fail(key, QStringLiteral("not valid Base64 text"));
    if (encoded.size() >= kWorthKeeping) {
        const QMutexLocker lock(&mutex);
        // next keeps counting up, and the modulo picks the slot, so the ninth distinct picture
        // overwrites the first one stored. The lookup and the store take the lock separately, so
        // two readers can both decode the same text and store it twice.
        recent[next++ % recent.size()] = {encoded, *decoded};
    }
    return *decoded;
}

Value imageValue(const QByteArray &bytes) {
    // Empty bytes give an empty text.
    return Value(QString::fromLatin1(bytes.toBase64()));
}

void logLeftOut(const Document &document, const platform::DecodeError &error) {
    // The reason is redacted before it reaches the debug console.
    qDebug().noquote() << "records: left out" << document.path << "-" << platform::redactText(error.message());
}

// Both JSON flavours go through the same template, each starting at depth 1.
Value fromJson(const nlohmann::ordered_json &json) { return jsonToValue(json); }
Value fromJson(const nlohmann::json &json) { return jsonToValue(json); }

} // namespace core::fields
