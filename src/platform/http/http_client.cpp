/*
 * Puts one QNetworkAccessManager behind coroutine calls: each helper builds an HttpRequest and
 * hands it to send, which starts the reply, awaits it and turns it into an HttpResponse or an
 * exception. abortAll marks each reply it aborts with a property that send reads to throw
 * RequestCancelled rather than NetworkError. shutdown aborts everything and deletes the manager;
 * send checks the manager before starting and a QPointer after awaiting, so a request made during
 * or after shutdown fails rather than reading a deleted reply. The verbose flag is process-wide
 * and logs redacted URLs and headers.
 */
#include "platform/http/http_client.h"

#include "platform/errors.h"
#include "platform/http/json_text.h"
#include "platform/http/redaction.h"
#include "platform/settings/settings.h"

#include <QCoroNetworkReply>
#include <QDebug>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <utility>

namespace platform {

// Process-wide, shared by every client and set only through setVerbose.
static bool g_verbose = false;
// Set on a reply this client aborts, so its caller hears "cancelled" and a
// transfer timeout (which Qt also ends with OperationCanceledError) stays a timeout.
static const char *const kAbortedByClient = "drovana.abortedByClient";

void HttpClient::setVerbose(bool verbose) { g_verbose = verbose; }

QByteArray HttpResponse::header(const QByteArray &name) const {
    const QByteArray lower = name.toLower();
    // A linear scan whose first match wins when a header is repeated; an absent header gives an
    // empty array.
    for (const auto &[k, v] : headers)
        if (k.toLower() == lower) return v;
    return {};
}

nlohmann::ordered_json HttpResponse::json() const {
    nlohmann::ordered_json parsed = parseOrderedJson(body);
    // Text that fails to parse or nests too deeply comes back discarded from parseOrderedJson, and
    // both throw NetworkError with the status.
    if (parsed.is_discarded())
        throw NetworkError(QStringLiteral("resposta inválida do serviço (HTTP %1)").arg(status), status);
    return parsed;
}

QByteArray toJsonBytes(const nlohmann::ordered_json &body) {
    // Compact output, non-ASCII left unescaped, and invalid UTF-8 replaced with U+FFFD rather than
    // throwing.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

HttpClient::HttpClient() : m_manager(new QNetworkAccessManager()) {
    // send deletes each reply itself with deleteLater, so a finished reply stays a child until
    // then; requestsInFlight and abortAll look only at running ones.
    m_manager->setAutoDeleteReplies(false);
    // 30000 ms when the setting is absent.
    m_defaultTimeout = std::chrono::milliseconds(Settings::current().intValue(keys::httpTimeoutMs, 30000));
}

HttpClient::~HttpClient() { delete m_manager; }

HttpClient &HttpClient::shared() {
    // Never destroyed: a static destructor would run after QApplication.
    // shutdown() releases the manager and its thread in time.
    static HttpClient *client = new HttpClient();
    return *client;
}

int HttpClient::requestsInFlight() const {
    if (!m_manager) return 0;
    int count = 0;
    // Finished replies still waiting for deleteLater are not counted.
    for (const QNetworkReply *reply : m_manager->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
        if (reply->isRunning()) ++count;
    return count;
}

void HttpClient::abortAll() {
    // An aborted reply resumes its caller at once; a caller that sends again
    // while handling the failure is aborted in the next round. The bound
    // stops a caller that would retry for ever.
    for (int round = 0; m_manager && round < 100; ++round) {
        // Held by QPointer and checked again before aborting, so a reply deleted or finished while
        // an earlier one was aborted is skipped.
        QList<QPointer<QNetworkReply>> running;
        for (QNetworkReply *reply : m_manager->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
            if (reply->isRunning()) running.append(reply);
        if (running.isEmpty()) return;
        for (const QPointer<QNetworkReply> &reply : running)
            if (reply && reply->isRunning()) {
                reply->setProperty(kAbortedByClient, true);
                reply->abort();
            }
    }
}

void HttpClient::shutdown() {
    abortAll();
    // Deleting the manager deletes its child replies; send frames still awaiting them see their
    // QPointer go null.
    delete std::exchange(m_manager, nullptr);
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    QNetworkRequest qreq(request.url);
    for (const auto &[k, v] : request.headers) qreq.setRawHeader(k, v);
    if (!request.contentType.isEmpty()) qreq.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    // A zero or negative timeout uses the default, e.g. 0 with the default gives 30000 ms; Qt's
    // transfer timeout ends a transfer that receives no data for that long.
    const auto timeout = request.timeout.count() > 0 ? request.timeout : m_defaultTimeout;
    qreq.setTransferTimeout(int(timeout.count()));
    // Redirects are followed unless they lower security, e.g. from https to http.
    qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    if (g_verbose)
        qDebug().noquote() << "http" << request.method << redactUrl(request.url) << redactHeaders(request.headers);

    if (!m_manager) throw RequestCancelled(QStringLiteral("Falha de conexão: o programa está sendo encerrado"));
    QNetworkReply *reply = nullptr;
    // Every other method, and DELETE with a body, goes through sendCustomRequest so the body is
    // sent.
    if (request.method == "GET") reply = m_manager->get(qreq);
    else if (request.method == "DELETE" && request.body.isEmpty()) reply = m_manager->deleteResource(qreq);
    else reply = m_manager->sendCustomRequest(qreq, request.method, request.body);

    // Deleted with the manager on shutdown: hold it so the frame never reads a dead reply.
    QPointer<QNetworkReply> guard(reply);
    co_await reply;
    // Deleted with the manager while suspended: the reply can no longer be read.
    if (!guard) throw RequestCancelled(QStringLiteral("Falha de conexão: o programa está sendo encerrado"));

    HttpResponse response;
    // Stays 0 when no HTTP reply arrived at all, which the checks below take as a transport
    // failure.
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto error = reply->error();
    const QString errorText = reply->errorString();
    const bool aborted = reply->property(kAbortedByClient).toBool();
    response.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs()) response.headers.append(pair);
    // Everything is read first, since deleteLater frees the reply on a later event loop turn.
    reply->deleteLater();

    // Checked before the timeout case, since both end with status 0 and OperationCanceledError.
    if (response.status == 0 && aborted) {
        if (g_verbose) qDebug().noquote() << "http cancelled" << redactUrl(request.url);
        throw RequestCancelled(QStringLiteral("Falha de conexão: requisição cancelada"));
    }
    if (response.status == 0) {
        // A timeout gets a fixed message; any other error text is redacted before it is logged or
        // thrown.
        const QString what = error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError
            ? QStringLiteral("tempo de espera esgotado")
            : redactText(errorText);
        if (g_verbose) qDebug().noquote() << "http failed" << redactUrl(request.url) << what;
        throw NetworkError(QStringLiteral("Falha de conexão: %1").arg(what));
    }
    if (g_verbose) qDebug().noquote() << "http" << response.status << redactUrl(request.url);
    // Any HTTP status, 4xx and 5xx included, is returned; callers check isSuccess.
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpHeaders headers) {
    HttpRequest r;
    r.method = "GET";
    r.url = std::move(url);
    r.headers = std::move(headers);
    co_return co_await send(std::move(r));
}

QCoro::Task<HttpResponse> HttpClient::postJson(QUrl url, nlohmann::ordered_json body, HttpHeaders headers) {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.headers = std::move(headers);
    r.body = toJsonBytes(body);
    r.contentType = "application/json";
    co_return co_await send(std::move(r));
}

QCoro::Task<HttpResponse> HttpClient::patchJson(QUrl url, nlohmann::ordered_json body, HttpHeaders headers) {
    HttpRequest r;
    r.method = "PATCH";
    r.url = std::move(url);
    r.headers = std::move(headers);
    r.body = toJsonBytes(body);
    r.contentType = "application/json";
    co_return co_await send(std::move(r));
}

QCoro::Task<HttpResponse> HttpClient::postForm(QUrl url, QList<QPair<QString, QString>> fields, HttpHeaders headers) {
    QUrlQuery q;
    for (const auto &[k, v] : fields) q.addQueryItem(k, v);
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.headers = std::move(headers);
    // QUrlQuery leaves '+' alone, which a form decoder reads as a blank.
    r.body = q.toString(QUrl::FullyEncoded).replace(QLatin1Char('+'), QStringLiteral("%2B")).toUtf8();
    r.contentType = "application/x-www-form-urlencoded";
    co_return co_await send(std::move(r));
}

QCoro::Task<HttpResponse> HttpClient::postMultipart(QUrl url, QList<MultipartPart> parts, HttpHeaders headers) {
    // A new random boundary for each request; the same value goes into every delimiter and into
    // the Content-Type header.
    const QByteArray boundary = "----drovana" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray body;
    for (const MultipartPart &p : parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + p.name + "\"";
        if (!p.fileName.isEmpty()) body += "; filename=\"" + p.fileName.toUtf8() + "\"";
        body += "\r\n";
        // An explicit type wins; otherwise a part with no file name is UTF-8 text and a file part
        // is generic binary.
        const QByteArray type = !p.contentType.isEmpty() ? p.contentType
            : p.fileName.isEmpty()                       ? QByteArray("text/plain; charset=utf-8")
                                                         : QByteArray("application/octet-stream");
        body += "Content-Type: " + type + "\r\n\r\n";
        body += p.data + "\r\n";
    }
    // The closing delimiter carries a trailing "--", which ends the body.
    body += "--" + boundary + "--\r\n";
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.headers = std::move(headers);
    r.body = body;
    r.contentType = "multipart/form-data; boundary=" + boundary;
    co_return co_await send(std::move(r));
}

QCoro::Task<HttpResponse> HttpClient::deleteResource(QUrl url, HttpHeaders headers) {
    HttpRequest r;
    r.method = "DELETE";
    r.url = std::move(url);
    r.headers = std::move(headers);
    co_return co_await send(std::move(r));
}

} // namespace platform
