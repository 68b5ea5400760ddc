#include "sandbox/firestore/rules.h"

#include "sandbox/firestore/document_store.h"
#include "sandbox/firestore/values.h"

namespace sandbox::firestore::rules {

namespace {

const QString kFreights = QStringLiteral("fretes");
const QString kFiscalRecords = QStringLiteral("documentos_fiscais");

// The freight whose fiscal record a path lies in, or "" when it lies elsewhere.
QString fiscalFreightOf(const QStringList &segments) {
    if (segments.size() >= 3 && segments[0] == kFreights && segments[2] == kFiscalRecords) return segments[1];
    return {};
}

QString textField(const std::optional<StoredDocument> &doc, const QString &key) {
    if (!doc) return {};
    const Json *v = findField(doc->fields, {key});
    if (!v || !v->contains("stringValue")) return {};
    return QString::fromStdString((*v)["stringValue"].get<std::string>());
}

void requireOwner(Services &s, const QString &uid, const QString &freightId) {
    const QString owner = textField(getDocument(s, kFreights + QLatin1Char('/') + freightId), QStringLiteral("id_empresa"));
    const QString company = uid.isEmpty() ? QString()
                                          : textField(getDocument(s, QStringLiteral("usuarios/") + uid),
                                                      QStringLiteral("cnpj_empresa"));
    if (owner.isEmpty() || owner != company)
        fail(403, "PERMISSION_DENIED", QStringLiteral("Missing or insufficient permissions."));
}

} // namespace

void checkDocument(Services &s, const QString &uid, const QString &path) {
    const QString freight = fiscalFreightOf(path.split(QLatin1Char('/')));
    if (!freight.isEmpty()) requireOwner(s, uid, freight);
}

void checkCollection(Services &s, const QString &uid, const QString &parent, const QString &collectionId,
                     bool allDescendants) {
    const QStringList above = parent.isEmpty() ? QStringList() : parent.split(QLatin1Char('/'));
    QStringList segments = above;
    segments.append(collectionId);
    if (const QString freight = fiscalFreightOf(segments); !freight.isEmpty()) {
        requireOwner(s, uid, freight);
        return;
    }
    // Fiscal records of several freights at once: only below one freight of the caller's.
    if (allDescendants && collectionId == kFiscalRecords) {
        if (above.size() == 2 && above[0] == kFreights) requireOwner(s, uid, above[1]);
        else fail(403, "PERMISSION_DENIED", QStringLiteral("Missing or insufficient permissions."));
    }
}

} // namespace sandbox::firestore::rules
