#pragma once

#include "sandbox/firestore/document_store.h"

#include <map>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

namespace sandbox {
class Services;
namespace firestore::rules {

// The security rules the platform's database keeps and the sandbox checks:
// a freight's fiscal record (fretes/<id>/documentos_fiscais and below) is
// read and written only by a user of the company that owns the freight
// ("usuarios"/<uid>.cnpj_empresa is the freight's "id_empresa").
//
// The shared number collections ("cte", "mdfe" and their markers
// "numeracao_cte", "numeracao_mdfe") hold numbers only: a new document holds
// just the number fields the issuers write, an existing one keeps them and
// may only lose the freight, emitter and key an earlier version stored. Such
// an earlier document is returned, changed or removed only by the company
// owning the freight it names; others may read it with a mask or projection
// that leaves those fields out.
//
// Any other path is open to every signed-in account. A refusal throws the
// service's 403 PERMISSION_DENIED.

// A document read, written or deleted by uid.
void checkDocument(Services &s, const QString &uid, const QString &path);
// A listing or query of collectionId under parent ("" = the root), of its
// descendants at any depth when allDescendants.
void checkCollection(Services &s, const QString &uid, const QString &parent, const QString &collectionId,
                     bool allDescendants);

// A document about to be returned to uid, with the fields of mask (empty = all).
void checkRead(Services &s, const QString &uid, const StoredDocument &doc, const QList<QStringList> &mask = {});

// The number documents among a client's writes: taken before the writes are
// applied, checked once they are, in the same database transaction.
class NumberWrites {
public:
    NumberWrites(Services &s, const QString &uid, const QStringList &paths);
    void check() const;

private:
    Services &m_s;
    QString m_uid;
    std::map<QString, std::optional<StoredDocument>> m_before;
};

} // namespace firestore::rules
} // namespace sandbox
