/*
 * Declares the complaint record: the freight, driver and company it concerns, its text and reason,
 * the opening instant and flag, and the three-stage status, with document, blank and map
 * conversions.
 */
#pragma once

#include "core/models/apps/complaint_status_model.h"
#include "platform/firestore/document.h"

namespace core {

// A complaint about a freight ("administrativo" / "drovana" / "reclamacoes").
class ComplaintModel {
public:
    QString id;
    QString idFrete;
    QString protocoloFrete;
    QString descricao;
    // Written as a nested map of three stages.
    ComplaintStatusModel status;
    QDateTime abertoEm;
    bool abertoPeloMotorista = false;
    QString idMotorista;
    QString nomeMotorista;
    QString idEmpresa;
    QString nomeEmpresa;
    QString motivo;

    static ComplaintModel fromDocument(const platform::firestore::Document &document);
    static ComplaintModel create();
    platform::firestore::ValueMap toMap() const;

    bool operator==(const ComplaintModel &) const = default;
};

} // namespace core
