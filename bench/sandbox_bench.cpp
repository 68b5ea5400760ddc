// The sandbox's Firestore under load, in-process on a temporary folder:
//   1. REST writes per second with no Listen stream open, then with 50 open,
//      each on a filtered query of a collection that also holds 50
//      documents of 100 kB (a write must reach every stream's target);
//   2. REST reads and writes per second from one client, then from 16 at once.
// Run: build/bench/sandbox_bench [--seconds N]

#include "support/raw_listen.h"
#include "support/sandbox_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

class SandboxBench : public testing_support::SandboxFixture {
public:
    void TestBody() override {}
    using SandboxFixture::createAccount;
    using SandboxFixture::documentsUrl;
    using SandboxFixture::projectId;
    using SandboxFixture::sandbox;
    using SandboxFixture::SetUp;
    using SandboxFixture::TearDown;
};

// Clients with a connection of their own each, one request in flight each,
// for a while; requests answered per second in all.
double perSecond(int clients, double seconds, const std::function<QNetworkReply *(QNetworkAccessManager &, int client, int n)> &ask) {
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    int answered = 0;
    int failed = 0;
    bool running = true;
    QElapsedTimer clock;
    std::function<void(int, int)> next = [&](int client, int n) {
        QNetworkReply *reply = ask(*managers[size_t(client)], client, n);
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, client, n] {
            reply->deleteLater();
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) ++answered;
            else ++failed;
            if (running) next(client, n + 1);
        });
    };
    for (int c = 0; c < clients; ++c) managers.push_back(std::make_unique<QNetworkAccessManager>());
    // Each connection opened first, outside the timing.
    for (int c = 0; c < clients; ++c) next(c, 0);
    testing_support::waitUntil([&] { return answered + failed >= clients; });
    answered = 0;
    clock.start();
    testing_support::waitUntil([&] { return clock.elapsed() >= seconds * 1000; }, std::chrono::seconds(600));
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    const int counted = answered;
    running = false;
    testing_support::waitUntil([&] { return true; }, std::chrono::milliseconds(1));
    if (failed) std::printf("  (%d requests failed)\n", failed);
    managers.clear();
    return counted / elapsed;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    double seconds = 5;
    if (const int i = args.indexOf(QStringLiteral("--seconds")); i >= 0 && i + 1 < args.size())
        seconds = args.at(i + 1).toDouble();

    SandboxBench b;
    b.SetUp();
    const QString token = b.createAccount().idToken;
    const QByteArray bearer = "Bearer " + token.toUtf8();

    // 50 documents of 100 kB that no stream's filter takes.
    sandbox::Json docs = sandbox::Json::array();
    const std::string big(100 * 1024, 'x');
    for (int i = 0; i < 50; ++i)
        docs.push_back({{"path", QStringLiteral("c/big%1").arg(i).toStdString()}, {"data", {{"kind", "big"}, {"s", big}}}});
    // The documents each client reads and writes.
    for (int i = 0; i < 16; ++i)
        docs.push_back({{"path", QStringLiteral("c/w%1").arg(i).toStdString()}, {"data", {{"kind", "small"}, {"n", 0}}}});
    b.sandbox().seed(sandbox::Json{{"documents", docs}});

    const auto write = [&](QNetworkAccessManager &m, int client, int n) {
        QNetworkRequest r(b.documentsUrl(QStringLiteral("c/w%1").arg(client)));
        r.setRawHeader("Authorization", bearer);
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QByteArray body = QStringLiteral(R"({"fields":{"kind":{"stringValue":"small"},"n":{"integerValue":"%1"}}})")
                                    .arg(n)
                                    .toUtf8();
        return m.sendCustomRequest(r, "PATCH", body);
    };
    const auto read = [&](QNetworkAccessManager &m, int client, int) {
        QNetworkRequest r(b.documentsUrl(QStringLiteral("c/w%1").arg(client)));
        r.setRawHeader("Authorization", bearer);
        return m.get(r);
    };

    // Untimed first: the first writes after the seeding run slower (the
    // folder's log tables fill, the file grows), which would flatter the
    // ratio below or spoil it by chance.
    perSecond(1, seconds / 2, write);
    const double none = perSecond(1, seconds, write);
    std::printf("REST writes, no Listen stream open:      %.0f/s\n", none);
    {
        const std::string small = R"({"fieldFilter":{"field":{"fieldPath":"kind"},"op":"EQUAL","value":{"stringValue":"small"}}})";
        std::vector<std::unique_ptr<testing_support::RawListen>> streams;
        for (int i = 0; i < 50; ++i) {
            streams.push_back(std::make_unique<testing_support::RawListen>(
                "127.0.0.1:" + std::to_string(b.sandbox().startListen()), b.projectId().toStdString(), token.toStdString()));
            streams.back()->addQuery(1, {}, "c", small);
        }
        for (auto &s : streams) s->waitForCount(3);
        const double fifty = perSecond(1, seconds, write);
        std::printf("REST writes, 50 Listen streams open:     %.0f/s (%.2f of none)\n", fifty, fifty / none);
        size_t received = 0;
        for (auto &s : streams) received += s->responses().size();
        std::printf("  (%zu Listen messages received by the streams)\n", received);
    }
    const double reads1 = perSecond(1, seconds, read);
    const double reads16 = perSecond(16, seconds, read);
    std::printf("REST reads, 1 client:                    %.0f/s\n", reads1);
    std::printf("REST reads, 16 clients at once:          %.0f/s (%.2f of one)\n", reads16, reads16 / reads1);
    const double writes1 = perSecond(1, seconds, write);
    const double writes16 = perSecond(16, seconds, write);
    std::printf("REST writes, 1 client:                   %.0f/s\n", writes1);
    std::printf("REST writes, 16 clients at once:         %.0f/s (%.2f of one)\n", writes16, writes16 / writes1);
    b.TearDown();
    return 0;
}
