/*
 * Reads one review state from its stored map, including the rejected documents and the
 * administrator who set it, and writes it back under the same keys. create stamps the clock's
 * current time, so a new state always carries a modification time, while the other fields keep
 * their defaults.
 */
#include "core/models/apps/cadastral_status_item_model.h"

#include "core/utils/field_reader.h"
#include "core/utils/clock.h"

namespace core {

using namespace fields;

CadastralStatusItemModel CadastralStatusItemModel::fromFiredartMap(const ValueMap &m) {
    CadastralStatusItemModel s;
    s.situacao = boolean(m, "situacao");
    s.modificadoEm = dateTime(m, "modificado_em");
    s.observacao = text(m, "observacao");
    const ValueList rejected = list(m, "documentos_rejeitados");
    // Wrapping the list read in nested adds "documentos_rejeitados" to the path of any failure
    // inside one of the documents.
    s.documentosRejeitados = nested("documentos_rejeitados", [&] { return DocumentModel::fromMapList(rejected); });
    s.modificadoPor = nestedMap(m, "modificado_por", AdminUserModel::fromCompanyMap);
    return s;
}

CadastralStatusItemModel CadastralStatusItemModel::create() {
    CadastralStatusItemModel s;
    s.modificadoEm = clock::now();
    return s;
}

ValueMap CadastralStatusItemModel::toMap() const {
    return ValueMap{
        {"situacao", situacao},
        {"modificado_em", modificadoEm},
        {"observacao", observacao},
        {"documentos_rejeitados", DocumentModel::toMapList(documentosRejeitados)},
        {"modificado_por", modificadoPor.toCompanyMap()},
    };
}

} // namespace core
