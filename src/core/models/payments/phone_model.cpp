/*
 * Reads a phone from its stored map as it stands and writes it back in two forms, a stored map and
 * request JSON. In both forms each part is passed through DataTools::getOnlyNumbers.
 */
#include "core/models/payments/phone_model.h"

#include "core/utils/data_tools.h"
#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

// No filtering happens on read, so the stored text of each part is kept unchanged until the next
// write.
PhoneModel PhoneModel::fromMap(const ValueMap &m) {
    PhoneModel p;
    p.countryCode = textOr(m, "country_code");
    p.number = textOr(m, "number");
    p.areaCode = textOr(m, "area_code");
    return p;
}

PhoneModel PhoneModel::create() { return PhoneModel(); }

ValueMap PhoneModel::toMap() const {
    return ValueMap{
        {"country_code", DataTools::getOnlyNumbers(countryCode)},
        {"number", DataTools::getOnlyNumbers(number)},
        {"area_code", DataTools::getOnlyNumbers(areaCode)},
    };
}

nlohmann::ordered_json PhoneModel::toApiMap() const {
    return nlohmann::ordered_json{
        {"country_code", DataTools::getOnlyNumbers(countryCode).toStdString()},
        {"number", DataTools::getOnlyNumbers(number).toStdString()},
        {"area_code", DataTools::getOnlyNumbers(areaCode).toStdString()},
    };
}

} // namespace core
