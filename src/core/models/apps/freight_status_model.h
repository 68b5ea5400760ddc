/*
 * Declares the nine-step freight status as an aggregate of step items.
 */
#pragma once

#include "core/models/apps/freight_status_item_model.h"

namespace core {

// The nine steps of a freight, from publication to the payout.
class FreightStatusModel {
public:
    // create's braced initializer relies on this declaration order by position; keep any new step
    // in step with the nine keys in the source.
    FreightStatusItemModel publicado;
    FreightStatusItemModel vinculado;
    FreightStatusItemModel motoristaConfirmado;
    FreightStatusItemModel motoristaChegouAoArmazem;
    FreightStatusItemModel coletaRealizada;
    FreightStatusItemModel pagamentoRealizado;
    FreightStatusItemModel entregaIniciada;
    FreightStatusItemModel entregaRealizada;
    FreightStatusItemModel finalizado;

    static FreightStatusModel fromFiredartMap(const platform::firestore::ValueMap &map);
    static FreightStatusModel create();
    platform::firestore::ValueMap toMap() const;

    bool operator==(const FreightStatusModel &) const = default;
};

} // namespace core
