/*
 * Declares a company's or a driver's review state as seven named items, each with its own flag,
 * time, note, author and rejected documents.
 */
#pragma once

#include "core/models/apps/cadastral_status_item_model.h"

namespace core {

// The review state of a company (and of a driver).
class CadastralStatusModel {
public:
    // create fills these seven members positionally, so their order here matters.
    CadastralStatusItemModel aprovado;
    CadastralStatusItemModel rejeitado;
    CadastralStatusItemModel ativo;
    CadastralStatusItemModel inativo;
    CadastralStatusItemModel bloqueado;
    CadastralStatusItemModel dadosIncompletos;
    CadastralStatusItemModel emAnalise;

    static CadastralStatusModel fromMap(const platform::firestore::ValueMap &map);
    static CadastralStatusModel create();
    platform::firestore::ValueMap toMap() const;

    bool operator==(const CadastralStatusModel &) const = default;
};

} // namespace core
