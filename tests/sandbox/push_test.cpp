/*
 * Exercises the sandbox's push endpoint at /fcm/send over HTTP. It checks that a bad Authorization
 * header gets 401 and records nothing, and that an accepted message is recorded and answered with
 * the per-message success and failure counts. A missing token still gets HTTP 200, with the error
 * inside the results, while an unparseable body gets 400.
 */
#include "sandbox/push/push_messages.h"
#include "sandbox_test_helpers.h"

#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

class PushStandInTest : public testing_support::SandboxFixture {
protected:
    // Posts to /fcm/send on the sandbox's base URL with the given Authorization header value.
    platform::HttpResponse send(const Json &body, const QByteArray &authorization) {
        return post(QUrl(baseUrl().toString() + QStringLiteral("/fcm/send")), body, {{"Authorization", authorization}});
    }
    // The accepted header is "key=" followed by the sandbox's push server key.
    QByteArray goodKey() { return "key=" + sandbox().credentials().pushServerKey().toUtf8(); }
};

TEST_F(PushStandInTest, ChecksTheServerKey) {
    const Json message = {{"notification", {{"title", "t"}}}, {"to", "tok"}};
    // A wrong key, another scheme and an empty header are all refused with 401.
    for (const QByteArray &bad : {QByteArray("key=wrong"), QByteArray("Bearer x"), QByteArray()})
        EXPECT_EQ(send(message, bad).status, 401) << bad.toStdString();
    EXPECT_TRUE(sandbox::push::sentMessages(sandbox().services()).empty());
}

TEST_F(PushStandInTest, RecordsTheMessageAndAnswersTheLegacyShape) {
    // The body has quotes and a newline, so the recorded notification must come back equal after
    // JSON escaping.
    const Json message = {{"notification", {{"body", "Olá \"a\"\nb"}, {"title", "T"}}},
                          {"priority", "high"},
                          {"data", {{"route", "/home"}}},
                          {"to", "tok-1"}};
    const auto r = send(message, goodKey());
    ASSERT_EQ(r.status, 200);
    const Json j = r.json();
    EXPECT_EQ(j["success"], 1);
    EXPECT_EQ(j["failure"], 0);
    EXPECT_TRUE(j["multicast_id"].is_number_integer());
    EXPECT_TRUE(j["results"][0]["message_id"].is_string());

    const Json sent = sandbox::push::sentMessages(sandbox().services());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["to"], "tok-1");
    // The recorded notification must match the one sent, field for field.
    EXPECT_EQ(sent[0]["notification"], message["notification"]);
    EXPECT_EQ(sent[0]["data"]["route"], "/home");

    // No token: the service's per-message error, still HTTP 200.
    const Json missing = send({{"notification", {{"title", "t"}}}, {"to", ""}}, goodKey()).json();
    EXPECT_EQ(missing["failure"], 1);
    EXPECT_EQ(missing["results"][0]["error"], "MissingRegistration");
    // A body that is not JSON is refused with 400 even with a valid key.
    EXPECT_EQ(raw("POST", QUrl(baseUrl().toString() + QStringLiteral("/fcm/send")), "{not json", "application/json",
                  {{"Authorization", goodKey()}}).status,
              400);
}

} // namespace
