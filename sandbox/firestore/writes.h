#pragma once

#include "sandbox/firestore/document_store.h"

namespace sandbox::firestore {

// Throws the service's error when a precondition ({"exists":bool} or
// {"updateTime":"..."}) does not hold for the document as it is now.
void checkPrecondition(Services &s, const QString &path, const std::optional<StoredDocument> &current,
                       const Json &precondition);

// Applies one Write of a commit (update with updateMask and transforms,
// delete, or transform) at commitMicros; returns its WriteResult JSON.
// The caller holds the database transaction.
Json applyWrite(Services &s, const Json &write, qint64 commitMicros, const QString &where);

// Beginning, reading inside, and ending the service's transactions.
namespace transactions {
QString begin(Services &s, bool readOnly);
// Throws 400 when the transaction is unknown or over.
void require(Services &s, const QString &id);
void recordRead(Services &s, const QString &id, const QString &path, const std::optional<StoredDocument> &doc);
// Throws 409 ABORTED when a document the transaction read has changed since
// it began, 400 for writes in a read-only one. Ends the transaction either way.
void finishForCommit(Services &s, const QString &id, bool hasWrites);
void rollback(Services &s, const QString &id);
} // namespace transactions

} // namespace sandbox::firestore
