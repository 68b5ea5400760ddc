#pragma once

#include "platform/firestore/value.h"

#include <QDateTime>
#include <QString>

namespace core {

// One state of a complaint; its date key is "atualizado_em".
class ComplaintStatusItemModel {
public:
    bool situacao = false;
    QDateTime atualizadoEm;
    QString observacao;

    static ComplaintStatusItemModel fromFiredartMap(const platform::firestore::ValueMap &map);
    static ComplaintStatusItemModel create();
    platform::firestore::ValueMap toMap() const;

    bool operator==(const ComplaintStatusItemModel &) const = default;
};

} // namespace core
