/*
 * These tests cover the firestore Value type. toWire writes each kind into the service's JSON form
 * under one key per kind, and fromWire reads it back. Integers travel as strings and doubles as
 * numbers, so the two never merge. Timestamps are parsed from and formatted to RFC 3339 text at
 * microsecond precision. Unrecognised kinds are kept as Other and written back unchanged.
 * Malformed or overly nested input raises DecodeError instead of producing a value.
 */
#include "platform/firestore/value.h"
#include "platform/errors.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using platform::firestore::Value;
using platform::firestore::ValueList;
using platform::firestore::ValueMap;

TEST(ValueTest, IntegerAndDoubleStayApartOnTheWire) {
    const Value i(qint64(1500));
    const Value d(1500.0);
    EXPECT_EQ(i.toWire().dump(), R"({"integerValue":"1500"})");
    EXPECT_EQ(d.toWire().dump(), R"({"doubleValue":1500.0})");
    // Dumping and reparsing makes fromWire see the JSON exactly as text would give it. The kind
    // must then come from the key alone, not from a number type left inside the json object.
    EXPECT_TRUE(Value::fromWire(nlohmann::json::parse(i.toWire().dump())).isInteger());
    EXPECT_TRUE(Value::fromWire(nlohmann::json::parse(d.toWire().dump())).isDouble());
}

TEST(ValueTest, RoundTripsEveryKind) {
    ValueMap inner{{"a", Value(true)}, {"b", Value::null()}};
    // The bytes entry holds a zero byte and 0xff, which must survive whatever text encoding toWire
    // gives bytes.
    const Value v(ValueMap{
        {"s", Value("texto")},
        {"t", Value::timestampMicros(1700000000123456)},
        {"bytes", Value::bytes(QByteArray("\x00\x01\xff", 3))},
        {"list", Value(ValueList{Value(1), Value(2.5), Value("x")})},
        {"map", Value(inner)},
    });
    const auto wire = nlohmann::json::parse(v.toWire().dump());
    EXPECT_EQ(Value::fromWire(wire), v);
}

TEST(ValueTest, UnknownKindsTravelUnchanged) {
    const auto wire = nlohmann::json::parse(R"({"geoPointValue":{"latitude":-25.4,"longitude":-49.2}})");
    const Value v = Value::fromWire(wire);
    EXPECT_EQ(v.kind(), Value::Kind::Other);
    EXPECT_EQ(nlohmann::json::parse(v.toWire().dump()), wire);
}

TEST(ValueTest, TimestampsKeepMicrosecondsAndAcceptOffsets) {
    qint64 micros = 0;
    ASSERT_TRUE(Value::parseTimestamp("2024-05-07T05:28:49.176094Z", &micros));
    EXPECT_EQ(Value::formatTimestamp(micros), "2024-05-07T05:28:49.176094Z");
    qint64 offset = 0;
    // Nine fractional digits are accepted but cut to six. 02:28:49.176094123-03:00 is
    // 05:28:49.176094 UTC, so it equals the first parse.
    ASSERT_TRUE(Value::parseTimestamp("2024-05-07T02:28:49.176094123-03:00", &offset));
    EXPECT_EQ(offset, micros);
    EXPECT_FALSE(Value::parseTimestamp("2024-05-07 05:28", &micros));

    // Expected microseconds come from QDateTime in UTC as milliseconds times 1000, so the cases
    // below add any sub-second part by hand.
    auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
    };
    struct Case {
        const char *text;
        qint64 micros;
    };
    // The cases cover the epoch and one microsecond before it (-1), the years 0001 and 9999, a
    // leap day, a lowercase z and t, and a positive offset that crosses back into the previous
    // year. They also cover a single fractional digit, which means 100000 microseconds.
    const Case good[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59.999999Z", -1},
        {"0001-01-01T00:00:00Z", utc(1, 1, 1, 0, 0, 0)},
        {"9999-12-31T23:59:59.999999999Z", utc(9999, 12, 31, 23, 59, 59) + 999999},
        {"2000-02-29T12:00:00.5z", utc(2000, 2, 29, 12, 0, 0) + 500000},
        {"1900-03-01t00:00:00Z", utc(1900, 3, 1, 0, 0, 0)},
        {"2024-01-01T00:30:00+01:00", utc(2023, 12, 31, 23, 30, 0)},
        {"2024-05-07T05:28:49.1Z", utc(2024, 5, 7, 5, 28, 49) + 100000},
    };
    for (const Case &c : good) {
        qint64 got = 0;
        EXPECT_TRUE(Value::parseTimestamp(QString::fromLatin1(c.text), &got)) << c.text;
        EXPECT_EQ(got, c.micros) << c.text;
    }
    // These are refused: impossible dates and times, year 0000, a missing zone, an empty or
    // ten-digit fraction, an unpadded month, trailing text, an offset without a colon, full-width
    // digits and the empty string.
    for (const char *bad : {"2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-05-07T24:00:00Z", "2024-05-07T05:60:00Z",
                            "0000-01-01T00:00:00Z", "2024-05-07T05:28:49", "2024-05-07T05:28:49.Z",
                            "2024-05-07T05:28:49.1234567890Z", "2024-5-07T05:28:49Z", "2024-05-07T05:28:49Zx",
                            "2024-05-07T05:28:49+0300", "２０２４-05-07T05:28:49Z", ""}) {
        EXPECT_FALSE(Value::parseTimestamp(QString::fromUtf8(bad), &micros)) << bad;
    }
}

TEST(ValueTest, MalformedWireIsADecodeError) {
    // Each reply has a known key whose value has the wrong JSON type or encoding, or it has two
    // kind keys at once.
    for (const char *bad : {R"({"integerValue":"x"})", R"({"booleanValue":"true"})", R"({"bytesValue":"@@"})",
                            R"({"stringValue":1,"nullValue":null})"}) {
        EXPECT_THROW(Value::fromWire(nlohmann::json::parse(bad)), platform::DecodeError) << bad;
    }
}

// Maps and arrays nest as deep as the service stores them and no deeper; the
// check comes before the descent, so a hostile reply cannot exhaust the stack.
TEST(ValueTest, NestingIsBoundedAsTheServiceBoundsIt) {
    // Wraps an integer value in depth layers of map or array; depth 0 gives the bare integer.
    auto nested = [](int depth, bool arrays) {
        nlohmann::json v = {{"integerValue", "1"}};
        for (int i = 0; i < depth; ++i)
            v = arrays ? nlohmann::json{{"arrayValue", {{"values", nlohmann::json::array({v})}}}}
                       : nlohmann::json{{"mapValue", {{"fields", {{"a", v}}}}}};
        return v;
    };
    for (const bool arrays : {false, true}) {
        SCOPED_TRACE(arrays ? "arrays" : "maps");
        // kMaxDepth layers under a top-level field are accepted and one more is refused. 1000
        // layers through fromWire must fail as DecodeError, not by overflowing the stack.
        EXPECT_NO_THROW(Value::mapFromWire({{"f", nested(Value::kMaxDepth, arrays)}}));
        EXPECT_THROW(Value::mapFromWire({{"f", nested(Value::kMaxDepth + 1, arrays)}}), platform::DecodeError);
        EXPECT_THROW(Value::fromWire(nested(1000, arrays)), platform::DecodeError);
    }
}
