/*
 * Declares one freight step: whether it happened, when it last changed and a note, with map
 * conversions.
 */
#pragma once

#include "platform/firestore/value.h"

#include <QDateTime>
#include <QString>

namespace core {

// One step of a freight's status history.
class FreightStatusItemModel {
public:
    bool situacao = false;
    // Stored as modificado_em, not as the atualizado_em of complaint stages.
    QDateTime modificadoEm;
    QString observacao;

    static FreightStatusItemModel fromFiredartMap(const platform::firestore::ValueMap &map);
    static FreightStatusItemModel create();
    platform::firestore::ValueMap toMap() const;

    bool operator==(const FreightStatusItemModel &) const = default;
};

} // namespace core
