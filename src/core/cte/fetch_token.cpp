/*
 * Builds the JSON body of the fiscal service's token call and reads the token out of its reply.
 * toJson fills each absent field with a default, and fromJson checks the reply's shape, throwing
 * DecodeError that names the offending path, before keeping only dados.token.
 */
#include "core/cte/fetch_token.h"

#include "platform/errors.h"

namespace core {

nlohmann::ordered_json FetchToken::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["email"] = email.value_or(QString()).toStdString();
    j["senha"] = senha.value_or(QString()).toStdString();
    j["gerar"] = gerar.value_or(QString()).toStdString();
    j["api"] = api.value_or(1);
    return j;
}

FetchToken FetchToken::fromJson(const nlohmann::ordered_json &json) {
    if (!json.is_object()) throw platform::DecodeError(QStringLiteral("resposta do token não é um objeto"));
    const auto dados = json.find("dados");
    if (dados == json.end() || !dados->is_object()) throw platform::DecodeError(QStringLiteral("dados"));
    FetchTokenResponseData data;
    const auto token = dados->find("token");
    // A null or absent token leaves data.token empty instead of failing; only a token that is
    // present and not a string throws.
    if (token != dados->end() && !token->is_null()) {
        if (!token->is_string()) throw platform::DecodeError(QStringLiteral("dados.token"));
        data.token = QString::fromStdString(token->get<std::string>());
    }
    // "tokenexpiracao" is read for its shape only.
    const auto expiry = dados->find("tokenexpiracao");
    // An expiry of any other type, such as an object or an array, rejects the whole reply even
    // though its value is never kept.
    if (expiry != dados->end() && !(expiry->is_string() || expiry->is_number() || expiry->is_null()))
        throw platform::DecodeError(QStringLiteral("dados.tokenexpiracao"));
    FetchToken out;
    out.dados = data;
    return out;
}

} // namespace core
