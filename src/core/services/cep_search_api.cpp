/*
 * Looks up a postal code at ViaCEP. lookupUrl builds the request from the code as typed, getViaCep
 * fetches it, and addressFromReply turns a 200 answer into an address, keeping an unreadable reply
 * apart from the service's unknown-code answer.
 */
#include "core/services/cep_search_api.h"

#include "core/utils/field_reader.h"
#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "platform/http/json_text.h"
#include "platform/http/redaction.h"
#include "platform/settings/settings.h"

#include <QDebug>

namespace core {

using namespace fields;

QUrl ApiCep::lookupUrl(const QString &cep) {
    // For "12.345-678" the digits become "12345678"; any other character is kept and left to the
    // percent-encoding below.
    QString digits = cep;
    digits.remove(QLatin1Char('.')).remove(QLatin1Char('-'));
    // Encoded as one segment, so a "/" or "?" in stored data cannot reshape the request.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(digits));
    QString base = platform::Settings::current().value(platform::keys::viaCepBaseUrl);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // Trailing slashes are removed from the base first, so it joins "/ws/" with exactly one slash.
    // StrictMode makes QUrl reject malformed input instead of correcting it.
    return QUrl(base + QStringLiteral("/ws/") + segment + QStringLiteral("/json/"), QUrl::StrictMode);
}

AddressModel ApiCep::addressFromReply(const QByteArray &body) {
    const nlohmann::ordered_json json = platform::parseOrderedJson(body);
    if (json.is_discarded()) throw platform::DecodeError(QStringLiteral("viacep: resposta não é JSON"));
    const Value v = fromJson(json);
    if (!v.isMap()) fail(QStringLiteral("viacep"), QStringLiteral("expected map, found %1").arg(v.kindName()));
    const ValueMap m = v.toMap();
    // An unknown code comes back as {"erro": "true"} (or true).
    if (m.contains(QStringLiteral("erro")) && !m.contains(QStringLiteral("cep")))
        throw UnknownPostCode(QStringLiteral("viacep: CEP desconhecido"));
    // A reply that holds both "erro" and "cep" is read as an ordinary address.
    AddressModel a = AddressModel::create();
    a.cep = text(m, "cep");
    a.logradouro = text(m, "logradouro");
    a.complemento = text(m, "complemento");
    a.bairro = text(m, "bairro");
    a.cidade = text(m, "localidade");
    a.uf = text(m, "uf");
    // The IBGE code may be null. The number and coordinates are set to zero explicitly, whatever
    // create() set them to.
    a.ibge = textOrNull(m, "ibge");
    a.numero = 0;
    a.latitude = 0.0;
    a.longitude = 0.0;
    return a;
}

// cep is taken by value so that the coroutine frame owns its own copy across the suspension.
QCoro::Task<AddressModel> ApiCep::getViaCep(QString cep) const {
    const QUrl url = lookupUrl(cep);
    const platform::HttpResponse reply = co_await platform::HttpClient::shared().get(url);
    if (reply.status != 200) {
        qDebug().noquote() << "viacep:" << reply.status << platform::redactUrl(url);
        co_return AddressModel::create();
    }
    co_return addressFromReply(reply.body);
}

} // namespace core
