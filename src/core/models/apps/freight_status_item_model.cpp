/*
 * Reads and writes one freight step as a three-key map: the flag, the change instant under
 * modificado_em, and a note.
 */
#include "core/models/apps/freight_status_item_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

FreightStatusItemModel FreightStatusItemModel::fromFiredartMap(const ValueMap &m) {
    FreightStatusItemModel s;
    s.situacao = boolean(m, "situacao");
    s.modificadoEm = dateTime(m, "modificado_em");
    s.observacao = text(m, "observacao");
    return s;
}

FreightStatusItemModel FreightStatusItemModel::create() {
    FreightStatusItemModel s;
    // A new step is unset, has an empty note and is stamped now.
    s.modificadoEm = QDateTime::currentDateTime();
    return s;
}

ValueMap FreightStatusItemModel::toMap() const {
    return ValueMap{{"situacao", situacao}, {"modificado_em", modificadoEm}, {"observacao", observacao}};
}

} // namespace core
