// Hostile and malformed input: the sandbox answers with a 4xx and keeps serving.
#include "sandbox_test_helpers.h"

#include "sandbox/firestore/values.h"
#include "sandbox/server/http_parser.h"
#include "sandbox/server/request_log.h"
#include "sandbox/server/services.h"
#include "sandbox/store/database.h"

#include <QLabel>
#include <QSemaphore>
#include <QTcpSocket>
#include <QTimer>
#include <atomic>
#include <random>

using namespace sandbox_tests;
using testing_support::SandboxFixture;

namespace {

// One parsed reply. status stays 0 when the connection fails or no blank line ends the headers.
struct RawReply {
    int status = 0;
    QByteArray body;
    bool closedByServer = false;
};

// Sends bytes as they are and reads one reply (status line, headers, a
// Content-Length body); then waits a moment for the server to close when asked.
RawReply exchange(quint16 port, const QByteArray &bytes, bool waitForClose = false) {
    // A failed connect returns this zeroed reply, which any expectation of a real status rejects.
    RawReply reply;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) return reply;
    socket.write(bytes);
    QByteArray in;
    qsizetype headEnd = -1;
    qsizetype length = -1;
    // Reading goes on while bytes are still buffered after the server closed, so a reply sent just
    // before a close is not lost.
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
        // With nothing buffered, a 15 s silence ends the loop with whatever arrived.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(15000)) break;
        in += socket.readAll();
        // Headers are searched once. Each line keeps its '\r' after the split on '\n', and
        // trimmed() removes it. mid(15) skips the 15 characters of "content-length:".
        if (headEnd < 0 && (headEnd = in.indexOf("\r\n\r\n")) >= 0) {
            for (const QByteArray &line : in.left(headEnd).split('\n'))
                if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        }
        // The reply is complete at headEnd + 4 + length: a blank line at 100 and length 20 need
        // 124 bytes. Without Content-Length, length stays -1 and counts as 0.
        if (headEnd >= 0 && in.size() >= headEnd + 4 + std::max<qsizetype>(length, 0)) break;
    }
    if (headEnd >= 0) {
        // mid(9, 3) takes the three digits after "HTTP/1.1 ".
        reply.status = in.mid(9, 3).toInt();
        // A length of -1 makes mid take everything to the end.
        reply.body = in.mid(headEnd + 4, length);
    }
    if (waitForClose) {
        socket.readAll();
        // Counts as closed if the socket is already unconnected or disconnects within 5 s.
        reply.closedByServer = socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(5000);
    }
    return reply;
}

// Each extra header must end in "\r\n", since they go in before Content-Length. The length counts
// the body's bytes.
QByteArray rawPost(const QString &target, const QByteArray &body, const QByteArray &extraHeaders = {}) {
    return "POST " + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extraHeaders +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A Firestore value nested depth maps deep, as text: built as JSON, its
// copies would recurse as deep and overflow an instrumented build's stack.
std::string nestedMaps(int depth) {
    // Each level opens three braces closed by "}}}". Depth 2 gives
    // {"mapValue":{"fields":{"a":{"mapValue":{"fields":{"a":{"stringValue":"x"}}}}}}}.
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += R"({"mapValue":{"fields":{"a":)";
        close += "}}}";
    }
    return open + R"({"stringValue":"x"})" + close;
}

class HostileInputTest : public SandboxFixture {
protected:
    // The suffix is appended directly: ":commit" gives ".../documents:commit", and "/c/d" gives a
    // document path.
    QString documentsPath(const QString &suffix = {}) const {
        return QStringLiteral("/v1/projects/%1/databases/(default)/documents").arg(projectId()) + suffix;
    }
    QByteArray authHeader() {
        // The account is made on first use and its token reused, so a test creates at most one.
        if (m_token.isEmpty()) m_token = createAccount().idToken;
        return "Authorization: Bearer " + m_token.toUtf8() + "\r\n";
    }
    QByteArray commitOf(const Json &fields) { return commitOfText(fields.dump()); }
    // A commit of one document whose one field v holds the value's text.
    QByteArray commitOfValue(const std::string &value) { return commitOfText(R"({"v":)" + value + "}"); }
    // Takes raw text so a value can be sent without ever being built as a Json tree.
    QByteArray commitOfText(const std::string &fields) {
        // Dumped as a JSON string, so the name arrives quoted and escaped.
        const Json name = "projects/" + projectId().toStdString() + "/databases/(default)/documents/c/d";
        const std::string body = R"({"writes":[{"update":{"name":)" + name.dump() + R"(,"fields":)" + fields + "}}]}";
        return rawPost(documentsPath(":commit"), QByteArray::fromStdString(body), authHeader());
    }
    QByteArray runQueryOf(const Json &query) {
        return rawPost(documentsPath(":runQuery"), QByteArray::fromStdString(Json{{"structuredQuery", query}}.dump()), authHeader());
    }
    // The sandbox still signs in: it is alive and answering.
    void expectAlive(const char *after) {
        // The first call creates the account. Later calls get EMAIL_EXISTS, which also shows the
        // server answered.
        const auto r = sandbox_tests::post(accountsUrl("signUp"), {{"email", "vivo@example.com"}, {"password", "senha-forte-1"}});
        EXPECT_TRUE(r.status == 200 || errorMessage(r) == "EMAIL_EXISTS") << "after " << after;
    }

    QString m_token;
};

TEST_F(HostileInputTest, EveryHostileRequestGetsA4xxAndTheServerKeepsServing) {
    // The duration is the only timing input. The 408 case needs the server to answer before
    // exchange's 15 s read wait runs out.
    sandbox().setHttpLimits({}, std::chrono::milliseconds(300));
    const QString signUp = "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=" + apiKey();
    // 120 000 bytes of nesting. Without a credential, the expected status is each route's own
    // refusal.
    const QByteArray deepArrays = QByteArray(60000, '[') + QByteArray(60000, ']');
    const Json from = Json::array({{{"collectionId", "c"}}});
    struct Case {
        const char *name;
        QByteArray request;
        int status;
    };
    // 21 maps are refused while 20 are stored below, which places the limit at 20. The 20 MB case
    // declares 20971520 bytes but sends 1 MiB, so 413 must come from the header. The last request
    // has an explicit length of 15 so its zero bytes are kept.
    const Case cases[] = {
        {"60 000 nested arrays, no credential, identity route", rawPost(signUp, deepArrays), 400},
        {"60 000 nested arrays, no credential, Firestore", rawPost(documentsPath(":commit"), deepArrays), 403},
        {"60 000 nested arrays, no credential, unknown route", rawPost("/nothing", deepArrays), 404},
        {"a value 2 000 maps deep", commitOfValue(nestedMaps(2000)), 400},
        {"a value 21 maps deep", commitOfValue(nestedMaps(21)), 400},
        {"a document over 1 MiB", commitOf({{"s", {{"stringValue", std::string(1048576, 'x')}}}}), 400},
        {"a field name over 1 500 bytes", commitOf({{std::string(1501, 'f'), {{"nullValue", nullptr}}}}), 400},
        {"limit as a word", runQueryOf({{"from", from}, {"limit", "abc"}}), 400},
        {"limit as a wrapper object", runQueryOf({{"from", from}, {"limit", {{"value", 1}}}}), 400},
        {"a document id that is not UTF-8", "GET " + documentsPath("/c/%FF%FE").toUtf8() + " HTTP/1.1\r\n" + authHeader() + "\r\n", 400},
        {"a 20 MB body", "POST " + signUp.toUtf8() + " HTTP/1.1\r\nContent-Length: 20971520\r\n\r\n" + QByteArray(1 << 20, 'a'), 413},
        {"a short body with a long Content-Length", "POST " + signUp.toUtf8() + " HTTP/1.1\r\nContent-Length: 1000\r\n\r\n{}", 408},
        {"a header block without end", "GET / HTTP/1.1\r\nX: " + QByteArray(100000, 'h'), 431},
        {"not HTTP at all", QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400},
    };
    // Each case uses its own connection. expectAlive then ties any server failure to the case that
    // caused it.
    for (const Case &c : cases) {
        const RawReply r = exchange(sandbox().port(), c.request);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body.left(300).toStdString();
        // 404 is exempt, since the unknown route need not answer in the service's error shape.
        if (r.status >= 400 && r.status != 404) {
            EXPECT_TRUE(r.body.contains("\"error\"")) << c.name << ": the service's envelope";
        }
        expectAlive(c.name);
    }
    // A value at the depth limit is stored.
    EXPECT_EQ(exchange(sandbox().port(), commitOfValue(nestedMaps(20))).status, 200);
    // None of it reached the log unparsed-and-whole.
    for (const Json &row : sandbox().recordedRequests()) EXPECT_LT(row["body"].get<std::string>().size(), 70000u);
}

TEST_F(HostileInputTest, TwoInvalidIdsNeverNameTheSameDocument) {
    // %C3 is a lone UTF-8 lead byte, and %FF%FE and %FE%FF are never valid UTF-8. Each is refused
    // with 400, so none becomes a document name another id could share.
    for (const char *id : {"%FF%FE", "%FE%FF", "%C3"}) {
        const QByteArray req = "PATCH " + documentsPath("/c/").toUtf8() + id + " HTTP/1.1\r\n" + authHeader() +
                               "Content-Length: 2\r\n\r\n{}";
        EXPECT_EQ(exchange(sandbox().port(), req).status, 400) << id;
    }
}

TEST_F(HostileInputTest, ConnectionsCloseWhenTheClientAsksOrSpeaksHttp10AndStayOpenOtherwise) {
    struct Case {
        const char *request;
        bool closes;
    };
    // HTTP/1.0 closes even when it asks for keep-alive. HTTP/1.1 closes only on "Connection:
    // close".
    const Case cases[] = {
        {"GET /nothing HTTP/1.0\r\n\r\n", true},
        {"GET /nothing HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
        {"GET /nothing HTTP/1.1\r\nConnection: close\r\n\r\n", true},
        {"GET /nothing HTTP/1.1\r\n\r\n", false},
    };
    for (const Case &c : cases) {
        const RawReply r = exchange(sandbox().port(), c.request, c.closes);
        EXPECT_EQ(r.status, 404) << c.request;
        if (c.closes) { EXPECT_TRUE(r.closedByServer) << c.request; }
    }
    // Two pipelined requests on one connection: two replies, in order.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sandbox().port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // The second request asks to close, so the server ends the connection after /b and the read
    // loop stops.
    socket.write("GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\nConnection: close\r\n\r\n");
    QByteArray all;
    while (socket.waitForReadyRead(5000)) all += socket.readAll();
    all += socket.readAll();
    // Both requests get their own 404, and /a's message comes before /b's.
    EXPECT_EQ(all.count("HTTP/1.1 404"), 2);
    EXPECT_LT(all.indexOf("/a was not found"), all.indexOf("/b was not found"));
}

// Random bytes and random JSON: a fixed seed and a fixed count, so every run
// tries the same inputs however fast the machine is.
TEST_F(HostileInputTest, RandomInputNeverCrashesAndIsRefusedWithA4xx) {
    // With a fixed seed, every run makes the same edits and piece sizes.
    std::mt19937 random(20240518);
    // The request reader, fed mutated requests in random pieces.
    const QByteArray valid = "POST /v1/x?y=1 HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello"
                             "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = valid;
        // 0 to 5 edits, each overwriting a byte, inserting up to 19 copies of a random byte, or
        // removing up to 19 bytes.
        const int edits = int(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = qsizetype(random() % bytes.size());
            switch (random() % 3) {
            case 0: bytes[at] = char(random() % 256); break;
            case 1: bytes.insert(at, QByteArray(int(random() % 20), char(random() % 256))); break;
            default: bytes.remove(at, qsizetype(random() % 20));
            }
            // An empty buffer would make the next modulo by bytes.size() divide by zero, so it
            // becomes "x".
            if (bytes.isEmpty()) bytes = "x";
        }
        // A fresh parser each round, so one round's leftovers never reach the next.
        sandbox::HttpRequestParser parser(sandbox::HttpLimits{4096, 4096});
        auto state = sandbox::HttpRequestParser::State::NeedMore;
        for (qsizetype at = 0; at < bytes.size() && state != sandbox::HttpRequestParser::State::Failed;) {
            // Pieces of 1 to 40 bytes put split points anywhere, including inside the header
            // terminator and chunk lines.
            const qsizetype n = 1 + qsizetype(random() % 40);
            state = parser.feed(bytes.mid(at, n));
            at += n;
            // One piece can finish more than one request, so take() and advance() repeat until the
            // parser needs more or fails.
            while (state == sandbox::HttpRequestParser::State::Complete) {
                const auto r = parser.take();
                EXPECT_LE(r.body.size(), 4096);
                state = parser.advance();
            }
        }
        // A round ending in NeedMore is accepted, since truncated input may simply wait for more
        // bytes.
        if (state == sandbox::HttpRequestParser::State::Failed) {
            const int s = parser.errorStatus();
            // 4xx, or the protocol's own codes for what it does not implement.
            EXPECT_TRUE((s >= 400 && s < 500) || s == 501 || s == 505) << s;
        }
    }

    // Random JSON as Firestore values (commit) and as structured queries.
    const std::vector<std::string> keys = {"nullValue", "booleanValue", "integerValue", "doubleValue", "timestampValue",
                                           "stringValue", "bytesValue", "referenceValue", "geoPointValue", "arrayValue",
                                           "mapValue", "values", "fields", "latitude", "from", "collectionId", "where",
                                           "fieldFilter", "compositeFilter", "unaryFilter", "filters", "field", "fieldPath",
                                           "op", "value", "orderBy", "direction", "limit", "offset", "startAt", "endAt",
                                           "select", "allDescendants", "before", "x"};
    std::function<Json(int)> randomJson = [&](int depth) -> Json {
        // Past depth 24 only the six scalar cases remain, so the recursion ends. Below that,
        // arrays get 0 to 2 items and objects 1 to 3 keys, where a repeated key overwrites.
        switch (depth > 24 ? random() % 6 : random() % 9) {
        case 0: return nullptr;
        case 1: return bool(random() % 2);
        case 2: return int(random() % 2000) - 1000;
        case 3: return double(random() % 1000) / 7.0;
        case 4: return std::vector<std::string>{"", "EQUAL", "IN", "AND", "NaN", "2024-01-01T00:00:00Z", "a.b", "`x`", "abc", "c"}[random() % 10];
        case 5: return keys[random() % keys.size()];
        case 6: {
            Json a = Json::array();
            for (int i = int(random() % 3); i > 0; --i) a.push_back(randomJson(depth + 1));
            return a;
        }
        default: {
            Json o = Json::object();
            for (int i = 1 + int(random() % 3); i > 0; --i) o[keys[random() % keys.size()]] = randomJson(depth + 1);
            return o;
        }
        }
    };
    // The header is built once, so the 400 requests share one account.
    const QByteArray auth = authHeader();
    QTcpSocket socket;
    for (int round = 0; round < 400; ++round) {
        // Even rounds send the value as a commit's fields, odd rounds as a structured query.
        const bool query = round % 2 == 1;
        const Json j = randomJson(0);
        const QByteArray request = query ? runQueryOf(j) : commitOf(j);
        const RawReply r = exchange(sandbox().port(), request);
        // Any 5xx fails, as does a 0 from a server that stopped answering.
        EXPECT_TRUE(r.status == 200 || (r.status >= 400 && r.status < 500))
            << r.status << " for " << j.dump() << ": " << r.body.left(300).toStdString();
    }
    expectAlive("random input");
}

TEST_F(HostileInputTest, TheRequestLogKeepsItsBoundInRowsAndDays) {
    // Limits of 50 rows and 7 days.
    sandbox::request_log::setLimits(sandbox().services().db(), {50, 7});
    const auto lookUp = [&](const QByteArray &mark) {
        // The reply is ignored: only the logged query string n=... matters.
        exchange(sandbox().port(), rawPost("/identitytoolkit.googleapis.com/v1/accounts:lookup?n=" + mark, "{}"));
    };
    for (int i = 0; i < 120; ++i) lookUp(QByteArray::number(i));
    Json log = sandbox().recordedRequests();
    ASSERT_EQ(log.size(), 50u);
    // Of the 120 requests only the last 50 remain, from n=70 to n=119.
    EXPECT_EQ(log.back()["query"], "n=119");
    EXPECT_EQ(log.front()["query"], "n=70");

    // 8 days is past the 7-day bound, so once the next request is logged it is the only row left.
    sandbox().advanceClock(std::chrono::hours(24 * 8));
    lookUp("later");
    log = sandbox().recordedRequests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["query"], "n=later");
}

// The window's event loop runs while the sandbox is inside a 10 MB commit:
// the commit waits on the sandbox's thread until a timer of this thread lets it go.
TEST_F(HostileInputTest, TheWindowKeepsAnsweringWhileTheSandboxHandlesALargeCommit) {
    QSemaphore release;
    std::atomic<bool> entered{false};
    std::atomic<bool> releasedInTime{false};
    // The observer runs on the sandbox's thread and blocks the Firestore request for up to 10 s.
    // Only the timer on this thread can release it.
    sandbox().setRequestObserver([&](const QString &route) {
        if (route != QLatin1String("firestore")) return;
        entered = true;
        // releasedInTime is true only if this thread's event loop ran during the block.
        releasedInTime = release.tryAcquire(1, 10000);
    });
    QLabel window(QStringLiteral("janela"));
    window.show();
    QTimer tick;
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, &window, [&] {
        window.setText(QString::number(++ticks));
        // The semaphore is released at most once: after the block began, with no permit yet given
        // and none taken.
        if (entered && release.available() == 0 && !releasedInTime) release.release();
    });
    tick.start(5);

    // 10 documents of 1 000 000 characters each, about 10 MB in one commit.
    Json writes = Json::array();
    for (int i = 0; i < 10; ++i)
        writes.push_back({{"update", {{"name", "projects/" + projectId().toStdString() + "/databases/(default)/documents/big/d" + std::to_string(i)},
                                      {"fields", {{"s", {{"stringValue", std::string(1000000, char('a' + i))}}}}}}}});
    const std::string token = createAccount().idToken.toStdString();
    // The timer can only fire if this call keeps the event loop running while it waits for the
    // reply.
    const auto r = sandbox_tests::post(documentsUrl({}, ":commit"), {{"writes", writes}}, bearer(QString::fromStdString(token)));
    // Cleared before the checks, so later requests in teardown are not held.
    sandbox().setRequestObserver({});
    EXPECT_TRUE(releasedInTime) << "the window's loop did not run while the sandbox held the commit";
    ASSERT_EQ(r.status, 200) << r.body.left(300).toStdString();
    EXPECT_EQ(r.json()["writeResults"].size(), 10u);
    EXPECT_GT(ticks, 0);
}

} // namespace
