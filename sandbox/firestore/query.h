#pragma once

#include "sandbox/firestore/document_store.h"

#include <functional>

namespace sandbox::firestore {

// Runs a structuredQuery under parent ("" = the root). Returns the matching
// documents after orderBy, cursors, offset and limit, and the projection.
// asText: the documents of a query without a projection come as their
// stored text (StoredDocument::text), only what the query reads parsed.
std::vector<StoredDocument> runStructuredQuery(Services &s, const QString &parent, const Json &query,
                                               QList<QStringList> *projection, bool asText = false);

// Whether one document is among a query's results, without running the
// query: its filter and the presence of every ordered field. A windowed
// query (limit, offset or cursors) also depends on the other documents, so
// its results must be read again instead.
class QueryMatcher {
public:
    // Throws HttpError for a query runStructuredQuery would refuse.
    QueryMatcher(Services &s, const Json &query);
    bool windowed() const { return m_windowed; }
    bool matches(const StoredDocument &d) const;

private:
    Services *m_s;
    std::function<bool(const StoredDocument &)> m_filter; // empty: every document
    std::vector<QStringList> m_ordered;
    bool m_windowed = false;
};

} // namespace sandbox::firestore
