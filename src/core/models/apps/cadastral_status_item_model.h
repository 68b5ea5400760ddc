/*
 * Declares one review state: whether it holds, when and by whom it last changed, a note, and the
 * documents rejected with it.
 */
#pragma once

#include "core/models/apps/admin_user_model.h"
#include "core/models/apps/document_model.h"

#include <QDateTime>
#include <QList>

namespace core {

// One review state of a company or a driver.
class CadastralStatusItemModel {
public:
    bool situacao = false;
    // Set to the clock's time by create; otherwise read from "modificado_em".
    QDateTime modificadoEm;
    AdminUserModel modificadoPor;
    QString observacao;
    QList<DocumentModel> documentosRejeitados;

    static CadastralStatusItemModel fromFiredartMap(const platform::firestore::ValueMap &map);
    static CadastralStatusItemModel create();
    platform::firestore::ValueMap toMap() const;

    bool operator==(const CadastralStatusItemModel &) const = default;
};

} // namespace core
