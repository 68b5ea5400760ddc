/*
 * Converts lists of rejected-field entries between stored value lists and DocumentModel lists,
 * where each entry is a map of nome and campo.
 */
#include "core/models/apps/document_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

DocumentModel DocumentModel::create() { return DocumentModel(); }

QList<DocumentModel> DocumentModel::fromMapList(const ValueList &list) {
    return mapItems(list, [](const ValueMap &m) {
        DocumentModel d;
        d.nome = textOr(m, "nome");
        d.campo = textOr(m, "campo");
        return d;
    });
}

ValueList DocumentModel::toMapList(const QList<DocumentModel> &list) {
    ValueList out;
    // Keeps the input order; an empty list gives an empty value list.
    for (const DocumentModel &d : list) out.append(d.toMap());
    return out;
}

ValueMap DocumentModel::toMap() const { return ValueMap{{"nome", nome}, {"campo", campo}}; }

} // namespace core
