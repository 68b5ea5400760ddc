/*
 * Holds the three stages of a complaint under the keys novo, em_analise and resolvido, each read
 * and written through ComplaintStatusItemModel.
 */
#include "core/models/apps/complaint_status_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

ComplaintStatusModel ComplaintStatusModel::fromFiredartMap(const ValueMap &m) {
    ComplaintStatusModel s;
    s.novo = nestedMap(m, "novo", ComplaintStatusItemModel::fromFiredartMap);
    s.emAnalise = nestedMap(m, "em_analise", ComplaintStatusItemModel::fromFiredartMap);
    s.resolvido = nestedMap(m, "resolvido", ComplaintStatusItemModel::fromFiredartMap);
    return s;
}

ComplaintStatusModel ComplaintStatusModel::create() {
    const auto c = ComplaintStatusItemModel::create();
    // One item is copied into all three, so the stages share the same timestamp; the braced order
    // follows the member order novo, emAnalise, resolvido.
    return ComplaintStatusModel{c, c, c};
}

ValueMap ComplaintStatusModel::toMap() const {
    return ValueMap{{"novo", novo.toMap()}, {"em_analise", emAnalise.toMap()}, {"resolvido", resolvido.toMap()}};
}

} // namespace core
