#pragma once

#include "platform/firestore/watch.h"
#include "platform/http/http_client.h"
#include "platform/settings/settings.h"
#include "sandbox/sandbox.h"
#include "task_runner.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace testing_support {

// Points every client setting (origins, project, keys) at a sandbox.
void configureClientSettings(const sandbox::Sandbox &box, platform::Settings &settings);

// A loopback port nobody listens on: a service pointed there is away.
quint16 closedLocalPort();

// Waits until requested() holds, no HTTP request is left in flight and no
// live stream waits for its first answer: the replies have reached their
// callers, which applied them before returning to the event loop.
template <class Pred>
bool waitUntilAnswered(Pred requested, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return waitUntil([&] {
        return requested() && platform::HttpClient::shared().requestsInFlight() == 0 &&
               platform::firestore::detail::Watch::listenersWaiting() == 0;
    }, timeout);
}

struct SandboxAccount {
    QString localId;
    QString email;
    QString password;
    QString idToken;
    QString refreshToken;
};

// A sandbox in-process on a temporary folder, serving real HTTP on loopback.
// SetUp starts it and makes platform::Settings::current() point every client
// at it; TearDown puts the previous settings back.
class SandboxFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    sandbox::Sandbox &sandbox() { return *m_sandbox; }
    QUrl baseUrl() const { return m_sandbox->baseUrl(); }
    QString projectId() const { return m_sandbox->projectId(); }
    QString apiKey() const { return m_sandbox->credentials().firebaseApiKey(); }
    QString dataDir() const { return m_dir->path(); }

    // Lets what is still running end (TearDown does it too). A fixture that
    // tears down clients of its own calls it first, after closing its
    // screens, so late work meets the clients it was started with.
    void settleRequests();

    // Stops the sandbox and starts it again on the same folder and port, as
    // a separate server started again would be (ports the sandbox picks
    // itself may change; the settings follow them).
    void restartSandbox();

    // .../v1/projects/P/databases/(default)/documents[/path][suffix]; each
    // path segment is percent-encoded on its own.
    QUrl documentsUrl(const QString &path = {}, const QString &suffix = {}) const;
    // .../identitytoolkit.googleapis.com/v1/accounts:<method>?key=<api key>
    QUrl accountsUrl(const QString &method) const;
    // .../securetoken.googleapis.com/v1/token?key=<api key>
    QUrl tokenUrl() const;
    static platform::HttpHeaders bearer(const QString &idToken);

    // Signs up over HTTP and returns the account with its tokens.
    SandboxAccount createAccount(const QString &email = QStringLiteral("usuario@example.com"),
                                 const QString &password = QStringLiteral("senha-forte-1"));

private:
    void startOnFolder(quint16 port = 0);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<sandbox::Sandbox> m_sandbox;
    platform::Settings m_previous;
    std::chrono::milliseconds m_previousTimeout{0};
};

} // namespace testing_support
