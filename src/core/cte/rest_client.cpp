/*
 * Builds and sends the fiscal service's HTTP calls for the CT-e side and lends its
 * document-manager calls to the MDF-e client through the fiscal:: wrappers. Each request takes its
 * address from requestUrl on the client's base and goes out through fiscal::send, or through the
 * shared HTTP client for the multipart upload. textReply then turns the reply body into text and
 * fails with a FiscalServiceError on a non-2xx or empty reply. Account calls go to port 1337 and
 * document-manager calls to 8081.
 */
#include "core/cte/rest_client.h"

#include "core/cte/fiscal_service.h"
#include "platform/errors.h"
#include "platform/http/json_text.h"

#include <QFile>
#include <QUrlQuery>

namespace core {

using platform::HttpRequest;

// An empty argument is replaced by the base address setting at construction, so a later change of
// the setting does not reach this client.
RestClient::RestClient(QString baseAddress)
    : m_baseAddress(baseAddress.isEmpty() ? fiscal::baseAddressSetting() : std::move(baseAddress)) {}

QUrl RestClient::urlFor(const QString &path) const { return fiscal::requestUrl(m_baseAddress, path); }

QCoro::Task<FetchToken> RestClient::fetchToken(FetchToken request) const {
    HttpRequest r;
    r.method = "POST";
    r.url = urlFor(QStringLiteral(":1337/api/v1/software-house/token"));
    r.body = platform::toJsonBytes(request.toJson());
    r.contentType = "application/json";
    const platform::HttpResponse response = co_await fiscal::send(std::move(r), QStringLiteral("token"));
    const QString text = fiscal::textReply(response, QStringLiteral("token"));
    const nlohmann::ordered_json json = platform::parseOrderedJson(text.toUtf8());
    // A reply that is 2xx and not empty but is not JSON (a discarded parse) raises DecodeError
    // rather than a FiscalServiceError.
    if (json.is_discarded()) throw platform::DecodeError(QStringLiteral("resposta do token não é JSON"));
    co_return FetchToken::fromJson(json);
}

QCoro::Task<QString> RestClient::fetchDriver(QString token, QString certificatePassword, QString certificateFile,
                                             QString idgrupo, QString idcidade, QString cnpj, QString razaosocial,
                                             QString identificacao, QString descricao) const {
    QFile file(certificateFile);
    // An unreadable certificate fails before any request is made.
    if (!file.open(QIODevice::ReadOnly))
        throw platform::PlatformError(platform::ErrorKind::InvalidArgument, QStringLiteral("certificado não pode ser lido"));
    const QByteArray certificate = file.readAll();
    // The file's own name: what follows the last backslash (or slash) of the path.
    QString fileName = certificateFile;
    // lastIndexOf gives -1 when there is no separator, so mid(0) keeps the whole text.
    // "C:\certs\a.pfx" and "/certs/a.pfx" both give "a.pfx", and "a.pfx" stays as it is.
    fileName = fileName.mid(fileName.lastIndexOf(QLatin1Char('\\')) + 1);
    fileName = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);

    QList<platform::MultipartPart> parts;
    auto text = [&parts](const char *name, const QString &value) {
        parts.append({QByteArray(name), value.toUtf8(), {}, {}});
    };
    text("senhacertificado", certificatePassword);
    text("idgrupo", idgrupo);
    text("idcidade", idcidade);
    text("cnpj", cnpj);
    text("razaosocial", razaosocial);
    text("identificacao", identificacao);
    text("cte[situacao]", QStringLiteral("0"));
    text("cte[tipocontrato]", QStringLiteral("0"));
    text("mdfe[situacao]", QStringLiteral("0"));
    text("mdfe[tipocontrato]", QStringLiteral("0"));
    text("descricao", descricao);
    // The certificate bytes go last, as a file part with the bare file name and the PKCS#12 type.
    parts.append({QByteArray("certificadobinario"), certificate, fileName, QByteArray("application/x-pkcs12")});

    QUrl url = urlFor(QStringLiteral(":1337/api/v1/empresa"));
    // The token goes in the path's query even when empty, as the service expects.
    url.setQuery(QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(token)));
    const QUrl target = url;
    platform::HttpResponse response;
    try {
        // A NetworkError becomes a FiscalServiceError with status 0, so hasReply() is false. A
        // response that arrives is judged by textReply, and a non-2xx one fails with its body.
        response = co_await platform::HttpClient::shared().postMultipart(target, parts);
    } catch (const platform::NetworkError &) {
        throw fiscal::FiscalServiceError(QStringLiteral("registro do motorista: sem resposta"), 0, {});
    }
    co_return fiscal::textReply(response, QStringLiteral("registro do motorista"));
}

namespace {

QCoro::Task<QString> sendDocument(QUrl url, QString cnpj, QString tx2, QString what) {
    const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("GRUPO"), fiscal::groupName()},
        {QStringLiteral("CNPJ"), cnpj},
        {QStringLiteral("ARQUIVO"), tx2},
    };
    QByteArray body;
    // Fields are joined as key=value pairs with '&', each part percent-encoded, so line breaks and
    // any '&' or '=' inside the TX2 text cannot split the form; a newline goes as %0A.
    for (const auto &[key, value] : fields) {
        if (!body.isEmpty()) body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    HttpRequest r;
    r.method = "POST";
    r.url = url;
    r.body = body;
    r.contentType = "application/x-www-form-urlencoded";
    // The Authorization header is sent only when basicAuthorization returns credentials.
    r.headers = fiscal::presentHeaders({{"Authorization", fiscal::basicAuthorization()}});
    const platform::HttpResponse response = co_await fiscal::send(std::move(r), what);
    co_return fiscal::textReply(response, what);
}

// A GET of the document manager with the given query items; an empty value
// leaves its item out.
QCoro::Task<QString> getReply(QUrl url, QList<QPair<QString, QString>> items, QString what) {
    QUrlQuery query;
    for (const auto &[name, value] : items)
        if (!value.isEmpty()) query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    HttpRequest r;
    r.method = "GET";
    r.url = url;
    r.headers = fiscal::presentHeaders({{"Authorization", fiscal::basicAuthorization()}});
    const platform::HttpResponse response = co_await fiscal::send(std::move(r), what);
    co_return fiscal::textReply(response, what);
}

QCoro::Task<QString> printLink(QUrl url, QString cnpj, QString key, QString what) {
    // Url=1 is always sent, and the reply text is returned as it is, with no parsing here.
    return getReply(std::move(url),
                    {{QStringLiteral("Grupo"), fiscal::groupName()},
                     {QStringLiteral("CNPJ"), cnpj},
                     {QStringLiteral("ChaveNota"), key},
                     {QStringLiteral("Url"), QStringLiteral("1")}},
                    std::move(what));
}

// The documents of an emitter that match a filter ("numero=12", "chave=<44>"),
// one line each with the fields asked for.
QCoro::Task<QString> lookUp(QUrl url, QString cnpj, QString filter, QString what) {
    // Only the chave and situacao fields are asked for, and the reply text is returned unparsed
    // for the caller.
    return getReply(std::move(url),
                    {{QStringLiteral("Grupo"), fiscal::groupName()},
                     {QStringLiteral("CNPJ"), cnpj},
                     {QStringLiteral("Filtro"), filter},
                     {QStringLiteral("Campos"), QStringLiteral("chave,situacao")}},
                    std::move(what));
}

} // namespace

QCoro::Task<QString> RestClient::lookUpCte(QString cnpj, QString filter) const {
    return lookUp(urlFor(QStringLiteral(":8081/ManagerAPIWeb/cte/consulta")), std::move(cnpj), std::move(filter),
                  QStringLiteral("consulta do CT-e"));
}

QCoro::Task<QString> RestClient::sendCte(QString cnpj, QString tx2) const {
    return sendDocument(urlFor(QStringLiteral(":8081/ManagerAPIWeb/cte/envia")), std::move(cnpj), std::move(tx2),
                        QStringLiteral("envio do CT-e"));
}

QCoro::Task<QString> RestClient::downloadCteNFe(QString cnpj, QString key) const {
    return printLink(urlFor(QStringLiteral(":8081/ManagerAPIWeb/cte/imprime")), std::move(cnpj), std::move(key),
                     QStringLiteral("impressão do CT-e"));
}

namespace fiscal {
// Shared with RestMDFE.
QCoro::Task<QString> sendDocumentAt(QUrl url, QString cnpj, QString tx2, QString what) {
    // Forwards to the anonymous helper, which does the work; this declaration is the one
    // fiscal_service.h makes visible to other files.
    return sendDocument(std::move(url), std::move(cnpj), std::move(tx2), std::move(what));
}
QCoro::Task<QString> printLinkAt(QUrl url, QString cnpj, QString key, QString what) {
    return printLink(std::move(url), std::move(cnpj), std::move(key), std::move(what));
}
QCoro::Task<QString> lookUpAt(QUrl url, QString cnpj, QString filter, QString what) {
    return lookUp(std::move(url), std::move(cnpj), std::move(filter), std::move(what));
}
} // namespace fiscal

} // namespace core
