/*
 * Converts notifications between stored documents and NotificationModel: fromDocument reads seven
 * keys plus the document id, create stamps a new notification with the current time, and toMap
 * writes the same seven keys without the id.
 */
#include "core/models/apps/notification_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

NotificationModel NotificationModel::fromDocument(const Document &document) {
    return inDocument(document, [&] {
        const ValueMap &m = document.fields;
        NotificationModel n;
        n.id = document.id;
        n.tipo = text(m, "tipo");
        n.titulo = text(m, "titulo");
        // create leaves this false, so only a stored value sets it.
        n.visualizado = boolean(m, "visualizado");
        n.enviadoEm = dateTime(m, "enviado_em");
        n.enviadoPor = text(m, "enviado_por");
        n.enviadoPara = text(m, "enviado_para");
        n.idObjetoGeradorNotificacao = text(m, "id_objeto_gerador_notificacao");
        return n;
    });
}

NotificationModel NotificationModel::create() {
    NotificationModel n;
    // Only the send time is set; type, title and both parties stay empty.
    n.enviadoEm = QDateTime::currentDateTime();
    return n;
}

ValueMap NotificationModel::toMap() const {
    return ValueMap{
        {"tipo", tipo},
        {"titulo", titulo},
        {"visualizado", visualizado},
        {"enviado_em", enviadoEm},
        {"enviado_por", enviadoPor},
        {"enviado_para", enviadoPara},
        {"id_objeto_gerador_notificacao", idObjetoGeradorNotificacao},
    };
}

} // namespace core
