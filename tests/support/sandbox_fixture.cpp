/*
 * Starts an in-process sandbox on a temporary folder for each test and points the current client
 * settings at it, then puts the earlier settings and the shared HTTP client's default timeout back
 * afterwards. SetUp saves both before startOnFolder builds the sandbox's settings on top of the
 * saved ones, which lets restartSandbox bring the sandbox up again on the same folder and port.
 * TearDown lets requests end before the sandbox goes away, so late replies still meet it. The
 * remaining helpers build the sandbox's REST URLs and sign up accounts through the shared HTTP
 * client.
 */
#include "sandbox_fixture.h"

#include "task_runner.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QUrlQuery>
#include <stdexcept>

namespace testing_support {

// The probe listens on a port the system picks and closes when it goes out of scope at return, so
// the port had a listener only during this call.
quint16 closedLocalPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) throw std::runtime_error("no loopback port to borrow");
    return probe.serverPort();
}

void configureClientSettings(const sandbox::Sandbox &box, platform::Settings &settings) {
    for (const auto &[key, value] : box.clientSettings()) settings.set(key, value);
    // Set after the sandbox's own client settings, so these two values win if that list holds the
    // same keys.
    settings.set(QString::fromLatin1(platform::keys::sandboxDataDir), box.dataDir());
    settings.set(QString::fromLatin1(platform::keys::sandboxPort), QString::number(box.port()));
}

void SandboxFixture::SetUp() {
    m_previous = platform::Settings::current();
    // The in-process sandbox answers as slowly as the build and the machine
    // run: a request's time limit follows the tests' time scale.
    auto &http = platform::HttpClient::shared();
    m_previousTimeout = http.defaultTimeout();
    http.setDefaultTimeout(scaled(std::chrono::seconds(30)));
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    startOnFolder();
}

void SandboxFixture::TearDown() {
    settleRequests();
    // Objects queued with deleteLater are destroyed now, while the sandbox and the test's settings
    // still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_sandbox.reset();
    platform::Settings::setCurrent(m_previous);
    platform::HttpClient::shared().setDefaultTimeout(m_previousTimeout);
    m_dir.reset();
}

void SandboxFixture::settleRequests() {
    // What the test left running ends on its own against this sandbox: a
    // screen's work that goes on after the screen is gone is a fault to see,
    // not one to hide by aborting it. Only what never ends is aborted, so
    // that it cannot reach the next test's sandbox.
    if (waitUntilAnswered([] { return true; })) return;
    ADD_FAILURE() << platform::HttpClient::shared().requestsInFlight()
                  << " requests were still running, or streams waiting, when the test ended";
    platform::HttpClient::shared().abortAll();
}

void SandboxFixture::startOnFolder(quint16 port) {
    m_sandbox = std::make_unique<sandbox::Sandbox>();
    QString error;
    if (!m_sandbox->start(m_dir->path(), port, &error)) throw std::runtime_error("sandbox: " + error.toStdString());
    // Built from the settings saved in SetUp each time, so a restart starts from the same base and
    // only the sandbox's own values change.
    platform::Settings settings = m_previous;
    configureClientSettings(*m_sandbox, settings);
    platform::Settings::setCurrent(settings);
}

void SandboxFixture::restartSandbox() {
    // Read before the reset, since the port can no longer be asked for once the sandbox is
    // destroyed.
    const quint16 port = m_sandbox->port();
    m_sandbox.reset();
    startOnFolder(port);
}

QUrl SandboxFixture::documentsUrl(const QString &path, const QString &suffix) const {
    QString encoded;
    // An empty path adds nothing; "users/a b" becomes "/users/a%20b", the slashes between segments
    // kept and each segment encoded alone.
    if (!path.isEmpty())
        for (const QString &seg : path.split(QLatin1Char('/')))
            encoded += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(seg));
    return QUrl(baseUrl().toString() + QStringLiteral("/v1/projects/%1/databases/(default)/documents").arg(projectId()) +
                    encoded + suffix,
                QUrl::StrictMode);
}

QUrl SandboxFixture::accountsUrl(const QString &method) const {
    QUrl url(baseUrl().toString() + QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:") + method);
    url.setQuery(QStringLiteral("key=") + apiKey());
    return url;
}

QUrl SandboxFixture::tokenUrl() const {
    QUrl url(baseUrl().toString() + QStringLiteral("/securetoken.googleapis.com/v1/token"));
    url.setQuery(QStringLiteral("key=") + apiKey());
    return url;
}

platform::HttpHeaders SandboxFixture::bearer(const QString &idToken) {
    return {{"Authorization", "Bearer " + idToken.toUtf8()}};
}

SandboxAccount SandboxFixture::createAccount(const QString &email, const QString &password) {
    nlohmann::ordered_json body = {{"email", email.toStdString()}, {"password", password.toStdString()}, {"returnSecureToken", true}};
    // runTask drives the request on the event loop and rethrows its failure; any status but 200
    // then throws with the reply body.
    const platform::HttpResponse r = runTask(platform::HttpClient::shared().postJson(accountsUrl(QStringLiteral("signUp")), body));
    if (r.status != 200) throw std::runtime_error("sign-up failed: " + r.body.toStdString());
    const auto j = r.json();
    SandboxAccount a;
    a.localId = QString::fromStdString(j["localId"].get<std::string>());
    a.email = QString::fromStdString(j["email"].get<std::string>());
    // The password comes from the argument, since the sign-up reply is not read for one.
    a.password = password;
    a.idToken = QString::fromStdString(j["idToken"].get<std::string>());
    a.refreshToken = QString::fromStdString(j["refreshToken"].get<std::string>());
    return a;
}

} // namespace testing_support
