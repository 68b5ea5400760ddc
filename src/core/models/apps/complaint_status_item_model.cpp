/*
 * Reads and writes one complaint stage as a three-key map: the flag, the update instant and the
 * note.
 */
#include "core/models/apps/complaint_status_item_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

ComplaintStatusItemModel ComplaintStatusItemModel::fromFiredartMap(const ValueMap &m) {
    ComplaintStatusItemModel s;
    s.situacao = boolean(m, "situacao");
    s.atualizadoEm = dateTime(m, "atualizado_em");
    s.observacao = text(m, "observacao");
    return s;
}

ComplaintStatusItemModel ComplaintStatusItemModel::create() {
    ComplaintStatusItemModel s;
    // A new stage has situacao false and an empty note; only its time is set.
    s.atualizadoEm = QDateTime::currentDateTime();
    return s;
}

ValueMap ComplaintStatusItemModel::toMap() const {
    return ValueMap{{"situacao", situacao}, {"atualizado_em", atualizadoEm}, {"observacao", observacao}};
}

} // namespace core
