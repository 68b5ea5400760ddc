#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace core {

// The one item of a payment order; never stored.
class ItemModel {
public:
    QString code; // the freight's document id
    QString description;
    qint64 amount = 0; // in centavos
    int quantity = 0;

    static ItemModel create();
    nlohmann::ordered_json toApiMap() const;

    bool operator==(const ItemModel &) const = default;
};

} // namespace core
