// Stored values go to the gRPC messages directly; the protobuf library's own
// reading of their JSON is the reference they must match.

#include "sandbox/firestore/values.h"
#include "sandbox/firestore/wire_document.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/json_util.h>

#include <gtest/gtest.h>

using sandbox::Json;
namespace v1 = google::firestore::v1;

namespace {

// Byte for byte, maps in key order.
std::string bytesOf(const google::protobuf::Message &m) {
    std::string out;
    {
        // Scoped so the coded stream is destroyed, flushing its buffer into out, before out is
        // returned.
        google::protobuf::io::StringOutputStream stream(&out);
        google::protobuf::io::CodedOutputStream coded(&stream);
        // Deterministic mode orders map entries, so equal messages give equal bytes whichever map
        // order they were built in.
        coded.SetSerializationDeterministic(true);
        m.SerializeToCodedStream(&coded);
    }
    return out;
}

// Containers levels deep; an array cannot hold an array, so with arrays
// every other level is a map.
Json nested(int levels, bool arrays) {
    // This innermost value gets wrapped once per level. For nested(2, true), step 0 makes an array
    // of it and 1, and step 1 puts that array under "n" in a map beside a null "m".
    Json v = {{"stringValue", "fundo"}};
    for (int i = 0; i < levels; ++i)
        v = arrays && i % 2 == 0 ? Json{{"arrayValue", {{"values", Json::array({v, {{"integerValue", "1"}}})}}}}
                                 : Json{{"mapValue", {{"fields", {{"n", v}, {"m", {{"nullValue", nullptr}}}}}}}};
    return v;
}

} // namespace

TEST(WireDocumentTest, StoredValuesEncodeAsTheirJsonReads) {
    // Values as a client may write them. They include both int64 extremes, the smallest double,
    // NaN and -Infinity as strings, timestamps at several precisions and with an offset, and
    // strings with non-ASCII and escaped characters.
    const std::vector<Json> asWritten = {
        {{"nullValue", nullptr}},
        {{"booleanValue", true}},
        {{"booleanValue", false}},
        {{"integerValue", "0"}},
        {{"integerValue", "-9223372036854775808"}},
        {{"integerValue", "9223372036854775807"}},
        {{"doubleValue", 0.0}},
        {{"doubleValue", -2.5}},
        {{"doubleValue", 5e-324}},
        {{"doubleValue", "NaN"}},
        {{"doubleValue", "-Infinity"}},
        {{"timestampValue", "2024-05-07T05:28:49.176094Z"}},
        {{"timestampValue", "2024-05-07T05:28:49.176Z"}},
        {{"timestampValue", "2024-05-07T05:28:49Z"}},
        {{"timestampValue", "1969-12-31T23:59:59.999999Z"}},
        {{"timestampValue", "0001-01-01T00:00:00Z"}},
        {{"timestampValue", "2024-05-07T02:28:49.5-03:00"}},
        {{"stringValue", ""}},
        {{"stringValue", "São Paulo — \"ç\" \\ 😀\n"}},
        {{"bytesValue", ""}},
        {{"bytesValue", "AP8QIGE="}},
        {{"referenceValue", "projects/p/databases/(default)/documents/fretes/f1"}},
        {{"geoPointValue", {{"latitude", 0.0}, {"longitude", -46.6}}}},
        {{"mapValue", Json::object()}},
        {{"mapValue", {{"fields", {{"uf", {{"stringValue", "PR"}}}, {"a.b c", {{"integerValue", "3"}}}}}}}},
        {{"arrayValue", Json::object()}},
        {{"arrayValue", {{"values", Json::array({{{"integerValue", "1"}}, {{"doubleValue", 1.0}}, {{"nullValue", nullptr}}})}}}},
        // A document's own field is at depth 1: the innermost container at 20.
        nested(20, false),
        nested(20, true),
    };
    for (const Json &written : asWritten) {
        // Both encoders below work from the stored form, not the written one.
        const Json stored = sandbox::firestore::normalizeValue(written, QStringLiteral("v"));
        v1::Value direct;
        sandbox::firestore::valueToProto(stored, &direct);
        v1::Value reference;
        // The protobuf JSON parser must accept the stored form; its message is the reference the
        // direct encoding must equal byte for byte.
        ASSERT_TRUE(google::protobuf::util::JsonStringToMessage(stored.dump(), &reference).ok()) << stored.dump();
        EXPECT_EQ(bytesOf(direct), bytesOf(reference)) << stored.dump();
        // From the stored text, unparsed, the same.
        v1::MapValue fromText;
        // Two fields carrying the same value check that the text path fills more than one map
        // entry.
        sandbox::firestore::fieldsTextToProto(QByteArray::fromStdString(Json{{"a", stored}, {"v", stored}}.dump()),
                                              fromText.mutable_fields());
        v1::MapValue parsed;
        (*parsed.mutable_fields())["a"] = direct;
        (*parsed.mutable_fields())["v"] = direct;
        EXPECT_EQ(bytesOf(fromText), bytesOf(parsed)) << stored.dump();
    }
}

TEST(WireDocumentTest, AValueTheWireHasNoFieldForIsRefused) {
    // Each case has an unknown kind, no kind, a non-numeric integer, or two kinds at once. Each
    // must throw from both the value path and the text path.
    for (const Json &odd : {Json{{"textValue", "x"}}, Json::object(), Json{{"integerValue", "1x"}},
                            Json{{"stringValue", "a"}, {"booleanValue", true}}}) {
        v1::Value out;
        EXPECT_THROW(sandbox::firestore::valueToProto(odd, &out), std::runtime_error) << odd.dump();
        v1::MapValue fields;
        EXPECT_THROW(sandbox::firestore::fieldsTextToProto(QByteArray::fromStdString(Json{{"f", odd}}.dump()),
                                                           fields.mutable_fields()),
                     std::runtime_error)
            << odd.dump();
    }
}
