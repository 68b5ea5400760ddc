#pragma once

#include <QString>
#include <QStringList>

namespace sandbox {
class Services;
namespace firestore::rules {

// The security rules the platform's database keeps and the sandbox checks:
// a freight's fiscal record (fretes/<id>/documentos_fiscais and below) is
// read and written only by a user of the company that owns the freight
// ("usuarios"/<uid>.cnpj_empresa is the freight's "id_empresa"). Any other
// path is open to every signed-in account. A refusal throws the service's
// 403 PERMISSION_DENIED.

// A document read, written or deleted by uid.
void checkDocument(Services &s, const QString &uid, const QString &path);
// A listing or query of collectionId under parent ("" = the root), of its
// descendants at any depth when allDescendants.
void checkCollection(Services &s, const QString &uid, const QString &parent, const QString &collectionId,
                     bool allDescendants);

} // namespace firestore::rules
} // namespace sandbox
