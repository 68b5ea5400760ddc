#pragma once

// Internal to the Firestore client: a changed document of the Listen stream,
// built straight from the module's walk of the message, with no JSON between.

#include "platform/firestore/connection.h"
#include "platform/firestore/document.h"
#include "platform/firestore/listen_transport.h"

#include <string_view>

namespace platform::firestore::detail {

// What every decoder of documents keeps its field names and texts with:
// equal ones share one copy (value.cpp says which are kept).
QString sharedFieldName(std::string_view utf8);
QString sharedTextValue(std::string_view utf8);

// The same Document decodeDocument makes of the document's JSON; throws
// DecodeError for what that refuses (maps or arrays nested deeper than the
// service stores, a value of no kind).
Document decodeStreamed(const Connection &connection, const listen::DocumentView &document);

} // namespace platform::firestore::detail
