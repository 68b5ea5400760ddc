#include "core/services/push_notifications.h"

#include "core/models/apps/freight_model.h"
#include "platform/errors.h"
#include "sandbox/push/push_messages.h"
#include "services_canned_server.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

using core::PushNotifications;
using testing_support::runTask;

namespace {

class PushTest : public testing_support::SandboxFixture {
protected:
    QString key() const { return platform::Settings::current().value(platform::keys::fcmServerKey); }
    sandbox::Json lastRequest() { return sandbox().recordedRequests().back(); }
};

const char *kData = R"("priority":"high","data":{"click_action":"FLUTTER_NOTIFICATION_CLICK","sound":"default","status":"done","route":"/home"})";

TEST_F(PushTest, ThreeKindsInTheirKeyOrder) {
    core::FreightModel freight = core::FreightModel::create();
    freight.protocolo = QStringLiteral("0123456789");
    freight.enderecoDestino.cidade = QStringLiteral("Curitiba");

    const QString tricky = QStringLiteral("Olá \"motorista\",\nchegou?\\ ok");
    struct Case {
        std::function<QCoro::Task<void>()> send;
        std::string body;
    } cases[] = {
        {[&] { return PushNotifications().sendNotification(tricky, QStringLiteral("tok-1"), QStringLiteral("Nova mensagem de Ana")); },
         std::string(R"({"notification":{"body":"Olá \"motorista\",\nchegou?\\ ok","title":"Nova mensagem de Ana"},)") + kData + R"(,"to":"tok-1"})"},
        {[&] { return PushNotifications().sendDriverLinkedNotification(QStringLiteral("Frete 0123456789"), QStringLiteral("tok-2")); },
         std::string(R"({"notification":{"title":"Parabéns, você foi contratado!","body":"Frete 0123456789","color":"#263A96FF","tag":"drovana"},)") + kData + R"(,"to":"tok-2"})"},
        {[&] { return PushNotifications().sendDriverRemovedNotification(freight, QStringLiteral("tok-3")); },
         std::string(R"({"notification":{"title":"Não foi dessa vez!","body":"Você foi desvinculado do frete 0123456789 com destino para Curitiba."},)") + kData + R"(,"to":"tok-3"})"},
    };
    for (const Case &c : cases) {
        runTask(c.send());
        const auto r = lastRequest();
        EXPECT_EQ(r["path"], "/fcm/send");
        EXPECT_EQ(r["status"], 200);
        EXPECT_EQ(r["body"].get<std::string>(), c.body);
        EXPECT_EQ(r["headers"]["content-type"], "application/json");
        EXPECT_EQ(r["headers"]["authorization"], "<redacted>");
    }
    // The stand-in accepted all three, so the key was right; the text survived.
    const auto sent = sandbox::push::sentMessages(sandbox().services());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(QString::fromStdString(sent[0]["notification"]["body"].get<std::string>()), tricky);
}

TEST_F(PushTest, RefusalsAndServerErrorsCompleteQuietly) {
    sandbox().injectFault({QStringLiteral("fcm"), 500});
    EXPECT_NO_THROW(runTask(PushNotifications().sendNotification(QStringLiteral("oi"), QStringLiteral("tok"), QStringLiteral("t"))));
    // The caller that tries again hears of the error.
    try {
        runTask(PushNotifications().sendNotificationOrFail(QStringLiteral("oi"), QStringLiteral("tok"), QStringLiteral("t")));
        ADD_FAILURE() << "a server error must fail the checked send";
    } catch (const platform::NetworkError &e) {
        EXPECT_EQ(e.httpStatus(), 500);
    }
    sandbox().clearFaults();
    EXPECT_NO_THROW(runTask(PushNotifications().sendNotificationOrFail(QStringLiteral("oi"), QStringLiteral("tok"), QStringLiteral("t"))));
    // An empty token is sent unchanged; the service's refusal goes unnoticed.
    EXPECT_NO_THROW(runTask(PushNotifications().sendNotification(QStringLiteral("oi"), QString(), QStringLiteral("t"))));
    EXPECT_EQ(sandbox::Json::parse(lastRequest()["body"].get<std::string>())["to"], "");

    platform::Settings settings = platform::Settings::current();
    settings.set(QString::fromLatin1(platform::keys::fcmServerKey), QStringLiteral("wrong:key"));
    platform::Settings::setCurrent(settings);
    EXPECT_NO_THROW(runTask(PushNotifications().sendNotification(QStringLiteral("oi"), QStringLiteral("tok"), QStringLiteral("t"))));
    EXPECT_EQ(lastRequest()["status"], 401);
}

TEST_F(PushTest, ConnectionFailureFailsTheSendButNeverTheBackgroundHelper) {
    const PushNotifications unreachable(QUrl(QStringLiteral("http://127.0.0.1:1/fcm/send")));
    try {
        runTask(unreachable.sendNotification(QStringLiteral("oi"), QStringLiteral("tok"), QStringLiteral("t")));
        ADD_FAILURE() << "a connection failure must fail the send";
    } catch (const platform::NetworkError &e) {
        EXPECT_FALSE(e.message().contains(key()));
    }

    testing_support::ConsoleCapture console;
    {
        // The sender is gone before the failure arrives.
        const PushNotifications push(QUrl(QStringLiteral("http://127.0.0.1:1/fcm/send")));
        PushNotifications::sendInBackground(push.sendDriverLinkedNotification(QStringLiteral("oi"), QStringLiteral("tok")));
    }
    ASSERT_TRUE(testing_support::waitUntil([&] {
        for (const QString &l : console.lines())
            if (l.contains(QLatin1String("push: send failed"))) return true;
        return false;
    }));
    for (const QString &line : console.lines()) EXPECT_FALSE(line.contains(key())) << line.toStdString();

    // A background send that succeeds reaches the service.
    PushNotifications::sendInBackground(PushNotifications().sendNotification(QStringLiteral("oi"), QStringLiteral("tok"), QStringLiteral("t")));
    EXPECT_TRUE(testing_support::waitUntil([&] { return sandbox::push::sentMessages(sandbox().services()).size() == 1; }));
}

} // namespace
