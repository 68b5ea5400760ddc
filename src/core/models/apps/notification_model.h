#pragma once

#include "platform/firestore/document.h"

#include <QDateTime>
#include <QString>

namespace core {

// A notification of a company or of a driver ("notificacoes").
class NotificationModel {
public:
    QString id;
    QString tipo; // "mensagem", "frete" or "sistema"
    QString titulo;
    bool visualizado = false;
    QDateTime enviadoEm;
    QString enviadoPor;
    QString enviadoPara;
    QString idObjetoGeradorNotificacao;

    static NotificationModel fromDocument(const platform::firestore::Document &document);
    static NotificationModel create();
    platform::firestore::ValueMap toMap() const;

    bool operator==(const NotificationModel &) const = default;
};

} // namespace core
