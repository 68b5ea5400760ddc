/*
 * Gives home-module tests their own auth and database clients against an in-process sandbox
 * server, plus helpers that seed the sandbox, read it back and count what it was asked. SetUp
 * makes the auth client over an in-memory token store, the database client over that auth's
 * tokens, and the references over the database. TearDown first restores any HTTP timeout changed
 * by loseNextAnswer, then releases these in the reverse order. The free functions build sample
 * models with only the fields a test varies set. The fault helpers add sandbox faults that delay
 * or fail requests, and workspaceOf keeps the navigator it builds in `screens`.
 */
#pragma once

// Clients of their own against an in-process sandbox, with seeding helpers,
// for the workspace, chat and login tests.

#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "app/modules/home/submodules/warehouses/repository/warehouse_repository.h"
#include "core/database/references.h"
#include "watched_screens.h"
#include "sample_account.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/notification_model.h"
#include "core/models/apps/user_model.h"
#include "core/models/chats/chat_model.h"
#include "core/models/chats/message_model.h"
#include "core/models_samples.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "platform/http/http_client.h"
#include "sandbox/server/faults.h"
#include "platform/settings/settings.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"
#include "support/toast_text.h"

#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <optional>

namespace home_testing {

using namespace core;
using platform::firestore::Document;
using platform::firestore::Value;
using platform::firestore::ValueList;
using platform::firestore::ValueMap;
using testing_support::runTask;
using testing_support::toastText;
using testing_support::waitUntil;

using sample_account::kCompanyId;
// A company id other than kCompanyId, for data a test places under a second company.
inline const QString kOtherCompanyId = QStringLiteral("99888777000166");

// Starts from the sample freight and sets only the owner company, the responsible driver and the
// publication time; every other field keeps its sample value.
inline FreightModel freightOf(const QString &companyId, const QString &driverId, const QDateTime &published) {
    FreightModel f = models_fixtures::sampleFreight();
    f.idEmpresa = companyId;
    f.idMotoristaResponsavel = driverId;
    f.statusFrete.publicado.modificadoEm = published;
    return f;
}

// With the default token, two drivers made without one share the token "token-1".
inline ValueMap driverNamed(const QString &name, const QString &token = QStringLiteral("token-1")) {
    ValueMap d = models_fixtures::driverMap();
    d.insert("nome", name);
    d.insert("firebase_messaging_token", token);
    return d;
}

inline UserModel userWithEmail(const QString &email) {
    UserModel u = UserModel::create();
    u.email = email;
    u.nome = QStringLiteral("Ana Souza");
    u.cnpjEmpresa = QStringLiteral("11.222.333/0001-81");
    return u;
}

// Names and token follow the ids: chatBetween("c1", "m2") gives "Empresa c1", "Motorista m2" and
// "token-m2". The last-message time is the same for every chat made here.
inline ChatModel chatBetween(const QString &companyId, const QString &driverId) {
    ChatModel c = ChatModel::create();
    c.idEmpresa = companyId;
    c.nomeEmpresa = QStringLiteral("Empresa ") + companyId;
    c.idMotorista = driverId;
    c.nomeMotorista = QStringLiteral("Motorista ") + driverId;
    c.driverFirebaseMessagingToken = QStringLiteral("token-") + driverId;
    c.ultimaMensagemEnviadaEm = models_fixtures::at(2024, 5, 1, 10);
    return c;
}

// Both authors are fixed whichever side wrote the message; byCompany only sets the flag saying
// which side did, and the message is always marked sent.
inline MessageModel messageOf(bool byCompany, const QString &text, const QDateTime &sentAt, bool seen = false) {
    MessageModel m;
    m.mensagem = text;
    m.empresa = AuthorModel{QStringLiteral("usuario-1"), QStringLiteral("Ana Souza"), QString()};
    m.motorista = AuthorModel{QStringLiteral("motorista-1"), QStringLiteral("João"), QStringLiteral("token-joao")};
    m.visualizado = seen;
    m.enviado = true;
    m.enviadoEm = sentAt;
    m.mensagemEnviadaPelaEmpresa = byCompany;
    return m;
}

// Title, sender and send time are fixed; only the type, the recipient and the generating object's
// id vary.
inline NotificationModel notificationOf(const QString &tipo, const QString &to, const QString &objectId) {
    NotificationModel n = NotificationModel::create();
    n.tipo = tipo;
    n.titulo = QStringLiteral("Aviso");
    n.enviadoEm = models_fixtures::at(2024, 5, 2, 8);
    n.enviadoPor = QStringLiteral("motorista-1");
    n.enviadoPara = to;
    n.idObjetoGeradorNotificacao = objectId;
    return n;
}

class HomeSandboxTest : public testing_support::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        platform::Settings s = platform::Settings::current();
        // The stream polling interval is set to 20 ms in the current settings before any client is
        // made.
        s.set(platform::keys::streamPollMs, "20");
        platform::Settings::setCurrent(s);
        // Each test gets a new in-memory token store, so no sign-in carries over from one test to
        // the next.
        auth = std::make_unique<platform::auth::FirebaseAuth>(apiKey(), std::make_shared<platform::auth::MemoryTokenStore>());
        db = std::make_unique<platform::firestore::Firestore>(projectId(),
                                                              platform::firestore::Firestore::tokensFrom(*auth));
        refs = std::make_unique<FiredartRefs>(*db);
    }
    void TearDown() override {
        // The shared HTTP client outlives the test, so a timeout shortened by loseNextAnswer is
        // restored first. refs is built over *db and db over *auth's tokens, which is why they are
        // released in the reverse order.
        answersArriveAgain();
        screens.reset();
        refs.reset();
        db.reset();
        auth.reset();
        SandboxFixture::TearDown();
    }

    // The next request of the route is served, but its answer comes after the
    // client stopped waiting for it: the write is made and its answer lost.
    void loseNextAnswer(const QString &route) {
        auto &http = platform::HttpClient::shared();
        // The timeout is saved only on the first call, so a second call before answersArriveAgain
        // still restores the original value rather than 1500 ms.
        if (!m_savedTimeout) m_savedTimeout = http.defaultTimeout();
        http.setDefaultTimeout(std::chrono::milliseconds(1500));
        // The client gives up after 1500 ms while the answer is held for 4000 ms, so it stops
        // waiting about 2500 ms before the sandbox answers. A remaining count of 1 limits this to
        // the next matching request.
        sandbox().injectFault(sandbox::Fault{.route = route, .delayMs = 4000, .remaining = 1});
    }
    // Lets the next `through` commits pass and fails those after them.
    void failCommitsAfter(int through, int status = 503, int remaining = -1) {
        const QString commitPath = QStringLiteral("/v1/projects/%1/databases/(default)/documents:commit").arg(projectId());
        // Two faults on different keys: one matches the commit path, has no status and counts down
        // `through` commits; the other matches the route name and answers with `status`. For
        // example, failCommitsAfter(2) lets two commits through and answers 503 to later ones, and
        // with through 0 only the failing fault is added.
        if (through > 0) sandbox().injectFault(sandbox::Fault{.route = commitPath, .remaining = through});
        sandbox().injectFault(sandbox::Fault{.route = "firestore.commit", .status = status, .remaining = remaining});
    }
    void answersArriveAgain() {
        // Only the timeout is restored; a delay fault that has not been used yet stays in the
        // sandbox.
        if (m_savedTimeout) platform::HttpClient::shared().setDefaultTimeout(*m_savedTimeout);
        m_savedTimeout.reset();
    }

    void seedAccount(const QString &email, const QString &password, const QString &localId = {}) {
        sandbox::Json account{{"email", email.toStdString()}, {"password", password.toStdString()}};
        // The localId key is left out of the account when localId is empty.
        if (!localId.isEmpty()) account["localId"] = localId.toStdString();
        sandbox().seed(sandbox::Json{{"accounts", sandbox::Json::array({account})}});
    }
    void seedDocument(const QString &path, const ValueMap &fields) {
        sandbox().seed(sandbox::Json{
            {"documents", sandbox::Json::array({sandbox::Json{{"path", path.toStdString()},
                                                              {"fields", Value::mapToWire(fields)}}})}});
    }
    // Seeds and signs the test's client in.
    void signInAs(const QString &email, const QString &password = QStringLiteral("senha-forte-1"),
                  const QString &localId = {}) {
        seedAccount(email, password, localId);
        // The account is seeded before the sign-in so the sandbox knows it; runTask waits for the
        // sign-in to finish.
        runTask(auth->signIn(email, password));
    }
    // These go through the test's own client, so they show what the sandbox stores rather than
    // what a screen shows.
    Document read(const QString &path) { return runTask(db->document(path).get()); }
    bool exists(const QString &path) { return runTask(db->document(path).exists()); }
    QList<Document> list(const QString &path) { return runTask(db->collection(path).get()); }

    int requestsTo(const QString &route) {
        int n = 0;
        for (const auto &r : sandbox().recordedRequests())
            if (QString::fromStdString(r.value("route", "")) == route) ++n;
        return n;
    }
    // The database requests after the first `count` of every kind, for a failure's message.
    std::string databaseRequestsSince(int count) {
        std::string out;
        const auto all = sandbox().recordedRequests();
        // Skips the first `count` recorded requests of any kind, then keeps those whose route
        // starts with "firestore" (rfind at position 0 is a prefix test), written as "route path;
        // ". A count past the end gives an empty string.
        for (size_t i = size_t(count); i < all.size(); ++i) {
            const std::string route = all[i].value("route", std::string());
            if (route.rfind("firestore", 0) == 0) out += route + " " + all[i].value("path", std::string()) + "; ";
        }
        return out;
    }
    // Requests of one document (its path, as "fretes/f-1"), whatever their kind.
    int readsOf(const QString &documentPath) {
        int n = 0;
        for (const auto &r : sandbox().recordedRequests())
            if (QString::fromStdString(r.value("path", "")).endsWith("/documents/" + documentPath)) ++n;
        return n;
    }
    // Requests of the database, whatever their kind.
    int databaseRequests() {
        int n = 0;
        for (const auto &r : sandbox().recordedRequests())
            if (QString::fromStdString(r.value("route", "")).startsWith("firestore")) ++n;
        return n;
    }

    // A workspace over the controllers given; those not given (but the home
    // and freight state, which each test makes its own way) are made over the
    // fixture's clients. Its navigator is `screens`: the program's openers,
    // but those a test replaces.
    Workspace workspaceOf(Workspace given) {
        // Each missing controller is made over a new repository on the fixture's refs; controllers
        // that are given are kept as they are.
        if (!given.warehouses)
            given.warehouses = std::make_shared<WarehouseController>(std::make_shared<WarehouseRepository>(*refs));
        if (!given.chats) given.chats = std::make_shared<ChatController>(std::make_shared<ChatRepository>(*refs));
        if (!given.complaints)
            given.complaints = std::make_shared<ComplaintsController>(std::make_shared<ComplaintsRepository>(*refs));
        screens = WatchedScreens::over(std::move(given));
        return screens->workspace();
    }

    std::unique_ptr<platform::auth::FirebaseAuth> auth;
    std::unique_ptr<platform::firestore::Firestore> db;
    std::unique_ptr<FiredartRefs> refs;
    std::shared_ptr<WatchedScreens> screens;

private:
    // Empty unless loseNextAnswer shortened the timeout; it holds the timeout from before the
    // first shortening.
    std::optional<std::chrono::milliseconds> m_savedTimeout;
};

} // namespace home_testing
