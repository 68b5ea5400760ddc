/*
 * Converts complaints between stored documents and ComplaintModel: fromDocument reads each key
 * through the field readers inside inDocument, with the nested status handed to
 * ComplaintStatusModel; create builds a new complaint stamped with the current time; toMap writes
 * the same eleven keys back. The id comes from the document itself and toMap leaves it out, so it
 * lives only as the document key.
 */
#include "core/models/apps/complaint_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

ComplaintModel ComplaintModel::fromDocument(const Document &document) {
    return inDocument(document, [&] {
        const ValueMap &m = document.fields;
        ComplaintModel c;
        c.id = document.id;
        c.idFrete = text(m, "id_frete");
        c.protocoloFrete = text(m, "protocolo_frete");
        c.descricao = text(m, "descricao");
        c.status = nestedMap(m, "status", ComplaintStatusModel::fromFiredartMap);
        c.abertoEm = dateTime(m, "aberto_em");
        c.abertoPeloMotorista = boolean(m, "aberto_pelo_motorista");
        c.idMotorista = text(m, "id_motorista");
        c.nomeMotorista = text(m, "nome_motorista");
        c.idEmpresa = text(m, "id_empresa");
        c.nomeEmpresa = text(m, "nome_empresa");
        c.motivo = text(m, "motivo");
        return c;
    });
}

ComplaintModel ComplaintModel::create() {
    ComplaintModel c;
    // All three stages start with situacao false and share one timestamp.
    c.status = ComplaintStatusModel::create();
    c.abertoEm = QDateTime::currentDateTime();
    return c;
}

ValueMap ComplaintModel::toMap() const {
    return ValueMap{
        {"id_frete", idFrete},
        {"protocolo_frete", protocoloFrete},
        {"status", status.toMap()},
        {"descricao", descricao},
        {"aberto_em", abertoEm},
        {"aberto_pelo_motorista", abertoPeloMotorista},
        {"id_motorista", idMotorista},
        {"nome_motorista", nomeMotorista},
        {"id_empresa", idEmpresa},
        {"nome_empresa", nomeEmpresa},
        {"motivo", motivo},
    };
}

} // namespace core
