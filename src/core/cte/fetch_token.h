#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace core {

// The token reply's payload.
class FetchTokenResponseData {
public:
    std::optional<QString> token;
};

// Body and reply of the fiscal service's token call.
class FetchToken {
public:
    std::optional<QString> email;
    std::optional<QString> senha;
    std::optional<QString> gerar;
    std::optional<int> api;
    std::optional<FetchTokenResponseData> dados;

    // {"email","senha","gerar","api"}: an absent text is "", an absent api 1.
    nlohmann::ordered_json toJson() const;
    // The reply must be an object whose "dados" is an object; its "token"
    // (a text) is taken when present. Throws DecodeError otherwise.
    static FetchToken fromJson(const nlohmann::ordered_json &json);

    FetchTokenResponseData tokenData() const { return dados.value_or(FetchTokenResponseData{}); }
};

} // namespace core
