#pragma once

#include "platform/firestore/value.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace core {

class AddressModel {
public:
    QString cep;
    QString logradouro;
    int numero = 0;
    QString complemento;
    QString bairro;
    QString cidade;
    QString uf;
    std::optional<QString> ibge = QString(); // null when the source had none
    double latitude = 0.0;
    double longitude = 0.0;
    // The "line_1" text an address read from the payment service's form came
    // with. Its street already holds "number, street, district, ", so the
    // stored form writes this text back instead of building it again.
    std::optional<QString> pagarMeLine1;

    static AddressModel fromMap(const platform::firestore::ValueMap &map);
    static AddressModel fromPagarMe(const platform::firestore::ValueMap &map);
    // One result of a geocoding answer ("address_components", "geometry").
    static AddressModel fromGoogleMaps(const nlohmann::json &result);
    static AddressModel fromGoogleMaps(const nlohmann::ordered_json &result);
    static AddressModel create();
    platform::firestore::ValueMap toMap() const;

    bool operator==(const AddressModel &) const = default;
};

} // namespace core
