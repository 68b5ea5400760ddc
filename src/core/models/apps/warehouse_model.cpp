/*
 * Converts warehouses between stored documents and WarehouseModel: a name and a nested address,
 * with the id taken from the document and left out by toMap.
 */
#include "core/models/apps/warehouse_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

WarehouseModel WarehouseModel::fromDocument(const Document &document) {
    return inDocument(document, [&] {
        const ValueMap &m = document.fields;
        WarehouseModel w;
        w.id = document.id;
        w.nome = text(m, "nome");
        w.endereco = nestedMap(m, "endereco", AddressModel::fromMap);
        return w;
    });
}

// Blank name and default address.
WarehouseModel WarehouseModel::newInstance() { return WarehouseModel(); }

ValueMap WarehouseModel::toMap() const {
    return ValueMap{{"nome", nome}, {"endereco", endereco.toMap()}};
}

} // namespace core
