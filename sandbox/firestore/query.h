#pragma once

#include "sandbox/firestore/document_store.h"

namespace sandbox::firestore {

// Runs a structuredQuery under parent ("" = the root). Returns the matching
// documents after orderBy, cursors, offset and limit, and the projection.
std::vector<StoredDocument> runStructuredQuery(Services &s, const QString &parent, const Json &query,
                                               QList<QStringList> *projection);

} // namespace sandbox::firestore
