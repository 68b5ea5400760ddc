#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <chrono>
#include <nlohmann/json.hpp>

class QNetworkAccessManager;

namespace platform {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status < 300; }
    QByteArray header(const QByteArray &name) const; // case-insensitive
    // The body as JSON with keys in the order received; throws NetworkError when it is not JSON.
    nlohmann::ordered_json json() const;
};

struct MultipartPart {
    QByteArray name;
    QByteArray data;
    QString fileName;        // set for a file part
    QByteArray contentType;  // empty: text/plain for fields, application/octet-stream for files
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    QByteArray contentType; // always sent explicitly when there is a body
    std::chrono::milliseconds timeout{0}; // 0: the configured default
};

// The program's only QNetworkAccessManager, behind coroutine calls. A reply
// with any HTTP status is returned; only a failure to get a reply at all
// (no connection, TLS failure, timeout, a refused request) throws
// NetworkError; a request this client aborted throws RequestCancelled.
//
// The manager runs a thread of its own, so it must be gone before
// QApplication: shutdown() aborts what is in flight and deletes it, and every
// later request fails at once instead of opening a connection.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // The process-wide client, made on first use on the UI thread.
    static HttpClient &shared();

    // Aborts every request in flight, again for any that a caller starts while
    // its failure is handled, until none is left. The client stays usable.
    void abortAll();
    // abortAll(), then deletes the manager; every later send() throws. Once
    // per run, before QApplication goes.
    void shutdown();
    bool isShutDown() const { return m_manager == nullptr; }
    int requestsInFlight() const;

    QCoro::Task<HttpResponse> send(HttpRequest request);

    QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> postJson(QUrl url, nlohmann::ordered_json body, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> patchJson(QUrl url, nlohmann::ordered_json body, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> postForm(QUrl url, QList<QPair<QString, QString>> fields, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> postMultipart(QUrl url, QList<MultipartPart> parts, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> deleteResource(QUrl url, HttpHeaders headers = {});

    void setDefaultTimeout(std::chrono::milliseconds timeout) { m_defaultTimeout = timeout; }
    std::chrono::milliseconds defaultTimeout() const { return m_defaultTimeout; }
    QNetworkAccessManager *manager() const { return m_manager; }

    // Prints each request and reply status to the debug console (redacted).
    static void setVerbose(bool verbose);

private:
    QNetworkAccessManager *m_manager;
    std::chrono::milliseconds m_defaultTimeout{30000};
};

// JSON text of an ordered body, as sent on the wire.
QByteArray toJsonBytes(const nlohmann::ordered_json &body);

} // namespace platform
