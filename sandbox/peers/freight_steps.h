#pragma once

#include "sandbox/firestore/document_store.h"

namespace sandbox {
class Services;
namespace peers {

// A freight as the peers see it: the stored document and the keys they test.
struct FreightView {
    firestore::StoredDocument doc;
    QString id;
    QString path;
    QString protocolo;
    QString companyId;
    QString driverId; // "id_motorista_responsavel"

    bool done(const char *step) const;       // "status_frete.<step>.situacao"
    QString remark(const char *step) const;  // "status_frete.<step>.observacao"
};

FreightView loadFreight(Services &s, const QString &freightId);
// Writes one step whole by its field path, dated now.
void writeStep(Services &s, const FreightView &f, const char *step, bool done, const QString &remark,
               QList<std::pair<QString, Json>> more = {});

} // namespace peers
} // namespace sandbox
