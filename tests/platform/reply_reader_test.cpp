// The one-pass reader of REST replies against the plain one (parseJson, then
// decodeDocument): the same documents, or the same refusal, for every reply.

#include "platform/errors.h"
#include "platform/firestore/connection.h"
#include "platform/firestore/reply_reader.h"
#include "platform/http/json_text.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::firestore;

namespace {

// Each "document" member of a runQuery-like array, decoded; or the error's text.
QString decodedPlainly(const detail::Connection &c, const QByteArray &text) {
    // A discarded value marks text that is not JSON, so malformed text yields "not JSON" instead
    // of a thrown error.
    const nlohmann::json j = parseJson(text);
    if (j.is_discarded()) return QStringLiteral("not JSON");
    QStringList out;
    try {
        for (const auto &e : j) {
            // Entries without a document, such as the closing one with "done", are skipped.
            if (!e.contains("document")) continue;
            const Document d = c.decodeDocument(e.at("document"));
            // Each document becomes one line of path, update time in microseconds and field dump,
            // so both readers are compared only on what they decoded.
            out << d.path + QLatin1Char(' ') + QString::number(d.updateTimeMicros) + QLatin1Char(' ') +
                       Value(d.fields).debugString();
        }
    } catch (const PlatformError &e) {
        // The first PlatformError ends the whole decode, so a refusal compares as its message
        // text.
        return QStringLiteral("error: ") + e.message();
    }
    return out.join(QLatin1Char('\n'));
}

QString decodedInOnePass(const detail::Connection &c, const QByteArray &text, bool *onePass) {
    // An empty optional means the one-pass reader left this text to the plain reader; the flag
    // records which one handled it.
    std::optional<detail::DocumentsReply> reply = detail::readDocumentsReply(text);
    *onePass = reply.has_value();
    // For texts left to the plain reader, both sides run the same code and match by construction,
    // so only the flag is really tested for them.
    if (!reply) return decodedPlainly(c, text);
    QStringList out;
    try {
        for (const auto &e : reply->json) {
            if (!e.contains("document")) continue;
            // Passing the reply lets decodeDocument work from the one-pass reader's result; the
            // rest of the loop matches decodedPlainly.
            const Document d = c.decodeDocument(e.at("document"), &*reply);
            out << d.path + QLatin1Char(' ') + QString::number(d.updateTimeMicros) + QLatin1Char(' ') +
                       Value(d.fields).debugString();
        }
    } catch (const PlatformError &e) {
        return QStringLiteral("error: ") + e.message();
    }
    return out.join(QLatin1Char('\n'));
}

// Builds a runQuery-like array of one document and a closing "done" entry, with fields pasted in
// as raw text, so broken fields make the whole reply broken JSON.
QByteArray reply(const QByteArray &fields) {
    return R"([{"document":{"name":"projects/p/databases/(default)/documents/c/d","fields":)" + fields +
           R"(,"createTime":"2024-01-02T03:04:05.000001Z","updateTime":"2024-01-02T03:04:05.000002Z"},"readTime":"2024-01-02T03:04:06Z"},{"readTime":"2024-01-02T03:04:06Z","done":true}])";
}

} // namespace

TEST(ReplyReader, ReadsEveryReplyAsThePlainReaderDoes) {
    detail::Connection c;
    c.projectId = QStringLiteral("p");
    // Wraps a null in 25 levels of mapValue under field x; the case list expects the one-pass
    // reader to leave this to the plain one.
    const QByteArray deep = [] {
        QByteArray v = R"({"nullValue":null})";
        for (int i = 0; i < 25; ++i) v = R"({"mapValue":{"fields":{"m":)" + v + "}}}";
        return "{\"x\":" + v + "}";
    }();
    const struct {
        QByteArray text;
        bool onePass; // read by the one-pass reader, not left to the plain one
    } cases[] = {
        {reply(R"({"s":{"stringValue":"a \"quoted\" \\ text ç"},"i":{"integerValue":"-42"},"n":{"integerValue":7},)"
               R"("d":{"doubleValue":2.5},"di":{"doubleValue":3},"nan":{"doubleValue":"NaN"},"b":{"booleanValue":true},)"
               R"("z":{"nullValue":null},"t":{"timestampValue":"2024-05-06T07:08:09.123456Z"},"y":{"bytesValue":"AAH/"},)"
               R"("r":{"referenceValue":"projects/p/databases/(default)/documents/a/b"}})"),
         true},
        {reply(R"({"m":{"mapValue":{"fields":{"a":{"arrayValue":{"values":[{"integerValue":"1"},{"mapValue":{}}]}}}}},)"
               R"("e":{"arrayValue":{}},"em":{"mapValue":{}}})"),
         true},
        {reply("{}"), true},
        // Left to the plain reader: shapes it reads its own way, and refusals.
        {reply(R"({"g":{"geoPointValue":{"latitude":-25.4,"longitude":-49.2}}})"), false},
        {reply(R"({"m":{"mapValue":{"fields":{},"other":1}}})"), false},
        {reply(R"({"two":{"stringValue":"a","integerValue":"1"}})"), false},
        {reply(R"({"bad":{"integerValue":"x"}})"), false},
        {reply(R"({"bad":{"timestampValue":"ontem"}})"), false},
        {reply(R"({"bad":{"stringValue":5}})"), false},
        {reply(R"({"bad":{}})"), false},
        {reply(R"({"bad":"plain"})"), false},
        {reply(deep), false},
        {reply(R"({"s":{"stringValue":"a"})"), false},
        {reply(R"("not an object")"), true},
    };
    // Each case is checked twice: both readers give the same output, and the expected reader did
    // the work.
    for (const auto &t : cases) {
        bool onePass = false;
        const QString got = decodedInOnePass(c, t.text, &onePass);
        EXPECT_EQ(got, decodedPlainly(c, t.text)) << t.text.toStdString();
        EXPECT_EQ(onePass, t.onePass) << t.text.toStdString();
    }
}
