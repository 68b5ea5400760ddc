#include "platform/firestore/value.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

using platform::firestore::Value;
using platform::firestore::ValueList;
using platform::firestore::ValueMap;

TEST(ValueTest, IntegerAndDoubleStayApartOnTheWire) {
    const Value i(qint64(1500));
    const Value d(1500.0);
    EXPECT_EQ(i.toWire().dump(), R"({"integerValue":"1500"})");
    EXPECT_EQ(d.toWire().dump(), R"({"doubleValue":1500.0})");
    EXPECT_TRUE(Value::fromWire(nlohmann::json::parse(i.toWire().dump())).isInteger());
    EXPECT_TRUE(Value::fromWire(nlohmann::json::parse(d.toWire().dump())).isDouble());
}

TEST(ValueTest, RoundTripsEveryKind) {
    ValueMap inner{{"a", Value(true)}, {"b", Value::null()}};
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
    ASSERT_TRUE(Value::parseTimestamp("2024-05-07T02:28:49.176094123-03:00", &offset));
    EXPECT_EQ(offset, micros);
    EXPECT_FALSE(Value::parseTimestamp("2024-05-07 05:28", &micros));
}

TEST(ValueTest, MalformedWireIsADecodeError) {
    for (const char *bad : {R"({"integerValue":"x"})", R"({"booleanValue":"true"})", R"({"bytesValue":"@@"})",
                            R"({"stringValue":1,"nullValue":null})"}) {
        EXPECT_THROW(Value::fromWire(nlohmann::json::parse(bad)), platform::DecodeError) << bad;
    }
}
