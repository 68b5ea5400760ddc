/*
 * Holds the nine steps of a freight as one nested map, each step read and written through
 * FreightStatusItemModel under a fixed key. fromFiredartMap and toMap use the same nine keys, so a
 * written status reads back member for member.
 */
#include "core/models/apps/freight_status_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

FreightStatusModel FreightStatusModel::fromFiredartMap(const ValueMap &m) {
    // Binds the map once, so each step is read with just its key.
    const auto item = [&](const char *key) { return nestedMap(m, key, FreightStatusItemModel::fromFiredartMap); };
    FreightStatusModel s;
    s.publicado = item("publicado");
    s.vinculado = item("vinculado");
    s.motoristaConfirmado = item("motorista_confirmado");
    s.motoristaChegouAoArmazem = item("motorista_chegou_ao_armazem");
    s.coletaRealizada = item("coleta_realizada");
    s.pagamentoRealizado = item("pagamento_realizado");
    s.entregaIniciada = item("entrega_iniciada");
    s.entregaRealizada = item("entrega_realizada");
    s.finalizado = item("finalizado");
    return s;
}

FreightStatusModel FreightStatusModel::create() {
    const auto c = FreightStatusItemModel::create();
    // Nine copies of one item, so every step starts unset with the same timestamp; the positional
    // order must match the member order in the header.
    return FreightStatusModel{c, c, c, c, c, c, c, c, c};
}

ValueMap FreightStatusModel::toMap() const {
    return ValueMap{
        {"publicado", publicado.toMap()},
        {"vinculado", vinculado.toMap()},
        {"motorista_confirmado", motoristaConfirmado.toMap()},
        {"motorista_chegou_ao_armazem", motoristaChegouAoArmazem.toMap()},
        {"coleta_realizada", coletaRealizada.toMap()},
        {"pagamento_realizado", pagamentoRealizado.toMap()},
        {"entrega_iniciada", entregaIniciada.toMap()},
        {"entrega_realizada", entregaRealizada.toMap()},
        {"finalizado", finalizado.toMap()},
    };
}

} // namespace core
