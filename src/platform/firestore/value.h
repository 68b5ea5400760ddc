#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>
#include <variant>

namespace platform::firestore {

class Value;
using ValueMap = QMap<QString, Value>;
using ValueList = QList<Value>;

// One document field. Integer and double stay apart (readers depend on it),
// a missing key is not a null, and kinds this system does not use (reference,
// geo point) are carried unchanged as their wire JSON.
class Value {
public:
    enum class Kind { Missing, Null, Boolean, Integer, Double, Timestamp, String, Bytes, Map, Array, Other };

    struct Timestamp {
        qint64 microsSinceEpoch = 0;
        bool operator==(const Timestamp &) const = default;
    };
    struct Other {
        nlohmann::ordered_json json;
        bool operator==(const Other &o) const { return json == o.json; }
    };

    Value() = default; // missing
    Value(std::nullptr_t) : m_data(Null{}) {}
    Value(bool b) : m_data(b) {}
    Value(int i) : m_data(qint64(i)) {}
    Value(qint64 i) : m_data(i) {}
    Value(double d) : m_data(d) {}
    Value(const QString &s) : m_data(s) {}
    Value(const char *s) : m_data(QString::fromUtf8(s)) {}
    Value(const QDateTime &t);
    Value(const ValueMap &m) : m_data(m) {}
    Value(const ValueList &l) : m_data(l) {}

    static Value null() { return Value(nullptr); }
    static Value bytes(const QByteArray &b);
    static Value timestampMicros(qint64 micros);
    static Value other(const nlohmann::ordered_json &wire);

    Kind kind() const { return Kind(m_data.index()); }
    bool isMissing() const { return kind() == Kind::Missing; }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Boolean; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isTimestamp() const { return kind() == Kind::Timestamp; }
    bool isString() const { return kind() == Kind::String; }
    bool isBytes() const { return kind() == Kind::Bytes; }
    bool isMap() const { return kind() == Kind::Map; }
    bool isArray() const { return kind() == Kind::Array; }

    // Plain accessors: the stored value when the kind matches, an empty one otherwise.
    bool toBool() const;
    qint64 toInteger() const;
    double toDouble() const; // integers widen
    QString toString() const;
    QByteArray toBytes() const;
    QDateTime toDateTime() const; // UTC
    qint64 toMicros() const;
    ValueMap toMap() const;
    ValueList toList() const;
    nlohmann::ordered_json otherJson() const;

    // Member of a map value; missing when absent or when this is no map.
    Value operator[](const QString &key) const;

    // Firestore REST v1 wire form ({"integerValue": "42"}, ...).
    nlohmann::ordered_json toWire() const;
    // The service stores maps and arrays at most this deep; a deeper wire
    // value is refused before it is descended into.
    static constexpr int kMaxDepth = 20;
    static Value fromWire(const nlohmann::json &wire); // throws DecodeError
    static nlohmann::ordered_json mapToWire(const ValueMap &fields);
    static ValueMap mapFromWire(const nlohmann::json &fields);

    // RFC 3339 UTC text with microseconds, as the service writes it.
    static QString formatTimestamp(qint64 micros);
    static bool parseTimestamp(const QString &text, qint64 *micros);

    QString kindName() const;
    QString debugString() const;

    bool operator==(const Value &o) const { return m_data == o.m_data; }
    bool operator!=(const Value &o) const { return !(*this == o); }

private:
    struct Missing { bool operator==(const Missing &) const = default; };
    struct Null { bool operator==(const Null &) const = default; };
    struct Bytes { QByteArray data; bool operator==(const Bytes &) const = default; };
    std::variant<Missing, Null, bool, qint64, double, Timestamp, QString, Bytes, ValueMap, ValueList, Other> m_data;
};

} // namespace platform::firestore
