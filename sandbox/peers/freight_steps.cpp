/*
 * Loads a freight document from "fretes/<id>" into a FreightView and reads or writes its steps,
 * each stored as a map under status_frete.<step>. done and remark read a step's situacao and
 * observacao keys. writeStep replaces one whole step entry dated now and sends it, together with
 * any extra field changes, in a single update on the freight path.
 */
#include "sandbox/peers/freight_steps.h"

#include "sandbox/peers/peer_documents.h"
#include "sandbox/server/services.h"

namespace sandbox::peers {

// Builds the dotted field path of one key inside one step, e.g. ("coleta_realizada", "situacao")
// gives "status_frete.coleta_realizada.situacao".
static QString stepPath(const char *step, const char *key) {
    return QStringLiteral("status_frete.") + QLatin1String(step) + QLatin1Char('.') + QLatin1String(key);
}

bool FreightView::done(const char *step) const { return boolAt(doc.fields, stepPath(step, "situacao")); }
QString FreightView::remark(const char *step) const { return textAt(doc.fields, stepPath(step, "observacao")); }

FreightView loadFreight(Services &s, const QString &freightId) {
    FreightView f;
    f.id = freightId;
    f.path = QStringLiteral("fretes/") + freightId;
    f.doc = requireDocument(s, f.path, QStringLiteral("Freight"));
    f.protocolo = textAt(f.doc.fields, QStringLiteral("protocolo"));
    f.companyId = textAt(f.doc.fields, QStringLiteral("id_empresa"));
    f.driverId = textAt(f.doc.fields, QStringLiteral("id_motorista_responsavel"));
    return f;
}

void writeStep(Services &s, const FreightView &f, const char *step, bool done, const QString &remark,
               QList<std::pair<QString, Json>> more) {
    // The step goes first in the change list, ahead of any extra fields the caller passed in more.
    more.prepend({QStringLiteral("status_frete.") + QLatin1String(step), freightStep(done, s.nowMicros(), remark)});
    updatePaths(s, f.path, more);
}

} // namespace sandbox::peers
