/*
 * Reads the seven review states, each from its own key through the item reader, and writes them
 * back under the same keys. create starts all seven from one fresh item.
 */
#include "core/models/apps/cadastral_status_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

CadastralStatusModel CadastralStatusModel::fromMap(const ValueMap &m) {
    // nestedMap applies the item reader to the map under key and tracks the key in failure paths.
    const auto item = [&](const char *key) { return nestedMap(m, key, CadastralStatusItemModel::fromFiredartMap); };
    CadastralStatusModel s;
    s.aprovado = item("aprovado");
    s.rejeitado = item("rejeitado");
    s.ativo = item("ativo");
    s.inativo = item("inativo");
    s.bloqueado = item("bloqueado");
    s.dadosIncompletos = item("dados_incompletos");
    s.emAnalise = item("em_analise");
    return s;
}

CadastralStatusModel CadastralStatusModel::create() {
    const auto c = CadastralStatusItemModel::create();
    // All seven states are copies of a single item, so a new record starts with the same
    // modification time in every state.
    return CadastralStatusModel{c, c, c, c, c, c, c};
}

ValueMap CadastralStatusModel::toMap() const {
    return ValueMap{
        {"aprovado", aprovado.toMap()},   {"rejeitado", rejeitado.toMap()},
        {"ativo", ativo.toMap()},         {"inativo", inativo.toMap()},
        {"bloqueado", bloqueado.toMap()}, {"dados_incompletos", dadosIncompletos.toMap()},
        {"em_analise", emAnalise.toMap()},
    };
}

} // namespace core
