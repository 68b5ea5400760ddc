/*
 * Reads an address from three sources: a stored document map, a payment-service customer address
 * and one geocoding result. toMap writes back the stored form. Only fromMap and toMap cover every
 * field; the other two readers leave the fields they do not read at their defaults. Failures are
 * raised through fail and nested, which carry a path such as "address_components[2]" to locate the
 * bad entry.
 */
#include "core/models/apps/address_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

AddressModel AddressModel::fromMap(const ValueMap &map) {
    AddressModel a;
    a.cep = text(map, "cep");
    a.logradouro = text(map, "logradouro");
    a.numero = int32(map, "numero");
    a.complemento = text(map, "complemento");
    a.bairro = text(map, "bairro");
    a.cidade = text(map, "cidade");
    a.uf = text(map, "uf");
    a.ibge = textOrNull(map, "ibge");
    a.latitude = number(map, "latitude");
    a.longitude = number(map, "longitude");
    return a;
}

// numero, bairro and the coordinates keep their defaults here. line_1 is kept verbatim in
// pagarMeLine1 as well as in logradouro.
AddressModel AddressModel::fromPagarMe(const ValueMap &map) {
    AddressModel a;
    a.cep = text(map, "zip_code");
    a.logradouro = text(map, "line_1");
    a.pagarMeLine1 = a.logradouro;
    a.complemento = text(map, "line_2");
    a.cidade = text(map, "city");
    a.uf = text(map, "state");
    // The stored customer address is written without "ibge"; missing reads as null
    // so that a stored payment order reads back.
    a.ibge = optionalText(map, "ibge");
    return a;
}

// Anything other than a JSON object fails at path "result" before any component is read.
AddressModel AddressModel::fromGoogleMaps(const nlohmann::json &result) {
    const Value v = fromJson(result);
    if (!v.isMap()) fail(QStringLiteral("result"), QStringLiteral("expected map, found %1").arg(v.kindName()));
    const ValueMap r = v.toMap();

    AddressModel a = create();
    const ValueList components = list(r, "address_components");
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QString path = QStringLiteral("address_components[%1]").arg(i);
        if (!components[i].isMap()) fail(path, QStringLiteral("expected map, found %1").arg(components[i].kindName()));
        const ValueMap component = components[i].toMap();
        nested(path, [&] {
            const ValueList types = list(component, "types");
            // A component with no types is skipped. Only the first type is compared, so a
            // component typed ["locality", "political"] matches nothing.
            if (types.isEmpty()) return;
            const QString type = types.first().toString();
            QString *target = nullptr;
            // When two components share a matched type, the later one overwrites the earlier. Each
            // match stores short_name, not the long name.
            if (type == QLatin1String("postal_code")) target = &a.cep;
            else if (type == QLatin1String("route")) target = &a.logradouro;
            else if (type == QLatin1String("political") || type == QLatin1String("sublocality")
                     || type == QLatin1String("sublocality_level_1"))
                target = &a.bairro;
            else if (type == QLatin1String("administrative_area_level_2")) target = &a.cidade;
            else if (type == QLatin1String("administrative_area_level_1")) target = &a.uf;
            if (target) *target = text(component, "short_name");
        });
    }
    nestedMap(r, "geometry", [&](const ValueMap &geometry) {
        return nestedMap(geometry, "location", [&](const ValueMap &location) {
            a.latitude = number(location, "lat");
            a.longitude = number(location, "lng");
            return true;
        });
    });
    return a;
}

// The ordered variant is converted to plain json and read by the same code.
AddressModel AddressModel::fromGoogleMaps(const nlohmann::ordered_json &result) {
    return fromGoogleMaps(nlohmann::json(result));
}

AddressModel AddressModel::create() { return AddressModel(); }

// A null ibge is written as an explicit null, not omitted. pagarMeLine1 is not stored.
ValueMap AddressModel::toMap() const {
    return ValueMap{
        {"cep", cep},
        {"logradouro", logradouro},
        {"numero", numero},
        {"complemento", complemento},
        {"bairro", bairro},
        {"cidade", cidade},
        {"uf", uf},
        {"ibge", ibge ? Value(*ibge) : Value::null()},
        {"latitude", latitude},
        {"longitude", longitude},
    };
}

} // namespace core
