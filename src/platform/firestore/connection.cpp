/*
 * Builds the REST names and URLs of one Firestore project, sends calls with a bearer token through
 * the shared HTTP client, and turns replies into documents or typed errors. A call goes through
 * send, then replyJson or the one-pass documents reader, then decodeDocument; batchGet takes the
 * same path for :batchGet and sorts its answers into found and answered.
 */
#include "platform/firestore/connection.h"

#include "platform/errors.h"
#include "platform/firestore/rest_error.h"
#include "platform/http/http_client.h"
#include "platform/http/json_text.h"
#include "platform/settings/settings.h"

namespace platform::firestore::detail {

QString Connection::databaseName() const {
    return QStringLiteral("projects/%1/databases/(default)").arg(projectId);
}

QString Connection::documentsName() const { return databaseName() + QStringLiteral("/documents"); }

QString Connection::fullName(const QStringList &segments) const {
    // No segments give the documents root itself; ["a","b"] gives ".../documents/a/b".
    return segments.isEmpty() ? documentsName() : documentsName() + QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

static QByteArray encodeQueryPart(const QString &text) { return QUrl::toPercentEncoding(text); }

QUrl Connection::url(const QStringList &segments, const QString &suffix, const QueryItems &query) const {
    QString base = baseUrl.isEmpty() ? Settings::current().value(keys::firestoreBaseUrl) : baseUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // Built as already-encoded bytes and parsed in StrictMode, so a "/" or "?" inside a segment
    // stays escaped instead of becoming URL structure; the suffix is appended unencoded.
    QByteArray encoded = base.toUtf8() + "/v1/" + QUrl::toPercentEncoding(QStringLiteral("projects")) + '/'
        + QUrl::toPercentEncoding(projectId) + "/databases/(default)/documents";
    for (const QString &s : segments) encoded += '/' + QUrl::toPercentEncoding(s);
    encoded += suffix.toUtf8();
    if (!query.isEmpty()) {
        QByteArray q;
        for (const auto &[k, v] : query) {
            if (!q.isEmpty()) q += '&';
            // Keys and values are encoded separately: ("pageSize","10") and ("mask","a b") give
            // pageSize=10&mask=a%20b.
            q += encodeQueryPart(k) + '=' + encodeQueryPart(v);
        }
        encoded += '?' + q;
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QString Connection::relativePath(const QString &name) const {
    const QString prefix = documentsName() + QLatin1Char('/');
    if (name.startsWith(prefix)) return name.mid(prefix.size());
    // Another project's name (an emulator answering for any project): keep the part after /documents/.
    const qsizetype at = name.indexOf(QLatin1String("/documents/"));
    // The offset skips "/documents/", 11 characters, so ".../databases/(default)/documents/a/b" of
    // any project gives "a/b"; a name without that part gives an empty path.
    return at < 0 ? QString() : name.mid(at + 11);
}

Document Connection::decodeDocument(const nlohmann::json &wire, DocumentsReply *reply) const {
    if (!wire.is_object() || !wire.contains("name") || !wire.at("name").is_string())
        throw DecodeError(QStringLiteral("documento sem \"name\""));
    Document doc;
    doc.path = relativePath(QString::fromStdString(wire.at("name").get<std::string>()));
    doc.id = doc.path.section(QLatin1Char('/'), -1);
    if (wire.contains("fields")) {
        // Fields the one-pass reader already parsed are moved out; otherwise they are decoded from
        // the JSON here.
        ValueMap *read = reply ? reply->fieldsOf(wire.at("fields")) : nullptr;
        doc.fields = read ? std::move(*read) : Value::mapFromWire(wire.at("fields"));
    }
    auto readTime = [&](const char *key, qint64 *out) {
        if (!wire.contains(key)) return;
        const auto &t = wire.at(key);
        // An absent time stays 0; a present one that is not a string or not a parsable timestamp
        // throws DecodeError naming the key.
        if (!t.is_string() || !Value::parseTimestamp(QString::fromStdString(t.get<std::string>()), out))
            throw DecodeError(QStringLiteral("documento com \"%1\" inválido").arg(QLatin1String(key)));
    };
    readTime("createTime", &doc.createTimeMicros);
    readTime("updateTime", &doc.updateTimeMicros);
    return doc;
}

void checkSegment(const QString &segment, const char *what) {
    // Only "/" is refused, because segments are joined with "/" and such a segment would split in
    // two.
    if (segment.contains(QLatin1Char('/')))
        throw PlatformError(ErrorKind::InvalidArgument,
                            QStringLiteral("%1 inválido (contém \"/\"): %2").arg(QLatin1String(what), segment));
}

// The reply of one call with the bearer credential; throws the typed failure.
static QCoro::Task<HttpResponse> send(ConnectionPtr connection, QByteArray method, QUrl url,
                                      std::optional<nlohmann::ordered_json> body) {
    HttpRequest request;
    request.method = method;
    request.url = std::move(url);
    if (connection->tokenSource) {
        const QString token = co_await connection->tokenSource();
        // With no token source, or an empty token, the request goes out without an Authorization
        // header.
        if (!token.isEmpty()) request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    }
    if (body) {
        request.body = toJsonBytes(*body);
        request.contentType = "application/json";
    }
    HttpResponse response = co_await HttpClient::shared().send(std::move(request));
    // Every non-success status throws its typed failure here, so callers only ever see successful
    // replies.
    if (!response.isSuccess()) throwFailedReply(response.status, response.body);
    co_return response;
}

static nlohmann::json replyJson(const HttpResponse &response) {
    // An empty or whitespace-only body counts as an empty object rather than a parse error.
    if (response.body.trimmed().isEmpty()) return nlohmann::json::object();
    nlohmann::json parsed = parseJson(response.body);
    if (parsed.is_discarded())
        throw NetworkError(QStringLiteral("resposta inválida do serviço (HTTP %1)").arg(response.status), response.status);
    return parsed;
}

QCoro::Task<nlohmann::json> call(ConnectionPtr connection, QByteArray method, QUrl url,
                                 std::optional<nlohmann::ordered_json> body) {
    const HttpResponse response = co_await send(std::move(connection), std::move(method), std::move(url), std::move(body));
    co_return replyJson(response);
}

QCoro::Task<DocumentsReply> callForDocuments(ConnectionPtr connection, QByteArray method, QUrl url,
                                             std::optional<nlohmann::ordered_json> body) {
    const HttpResponse response = co_await send(std::move(connection), std::move(method), std::move(url), std::move(body));
    // A successful one-pass read returns at once; otherwise the body is parsed again by the plain
    // reader, which throws NetworkError on bad JSON.
    if (!response.body.trimmed().isEmpty())
        if (std::optional<DocumentsReply> read = readDocumentsReply(response.body)) co_return std::move(*read);
    // Anything the one-pass reader leaves: the plain reader's result, or its error.
    DocumentsReply plain;
    plain.json = replyJson(response);
    co_return plain;
}

QCoro::Task<BatchRead> batchGet(ConnectionPtr connection, QStringList fullNames, QByteArray transaction) {
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (const QString &n : fullNames) names.push_back(n.toStdString());
    nlohmann::ordered_json body{{"documents", std::move(names)}};
    // An empty transaction is left out of the body, so the read runs outside any transaction.
    if (!transaction.isEmpty()) body["transaction"] = transaction.toStdString();
    DocumentsReply replied = co_await callForDocuments(connection, "POST", connection->url({}, QStringLiteral(":batchGet")), body);
    const nlohmann::json &reply = replied.json;
    BatchRead read;
    auto take = [&](const nlohmann::json &element) {
        if (!element.is_object()) throw DecodeError(QStringLiteral("resposta de leitura inválida"));
        // An error element fails the whole read although the HTTP status was a success.
        if (element.contains("error")) throwServiceError(200, element.at("error"));
        if (element.contains("found")) {
            Document doc = connection->decodeDocument(element.at("found"), &replied);
            read.answered.insert(doc.path);
            read.found.insert(doc.path, std::move(doc));
        } else if (element.contains("missing") && element.at("missing").is_string()) {
            read.answered.insert(connection->relativePath(QString::fromStdString(element.at("missing").get<std::string>())));
        }
    };
    // An array is read element by element; any other reply is taken as one element.
    if (reply.is_array()) {
        for (const nlohmann::json &element : reply) take(element);
    } else {
        take(reply);
    }
    co_return read;
}

} // namespace platform::firestore::detail
