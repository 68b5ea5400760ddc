/*
 * Writes the single payment item as request JSON, with the amount in centavos passed as a 64-bit
 * integer.
 */
#include "core/models/payments/item_model.h"

namespace core {

ItemModel ItemModel::create() { return ItemModel(); }

nlohmann::ordered_json ItemModel::toApiMap() const {
    return nlohmann::ordered_json{
        {"amount", std::int64_t(amount)},
        {"code", code.toStdString()},
        {"description", description.toStdString()},
        {"quantity", quantity},
    };
}

} // namespace core
