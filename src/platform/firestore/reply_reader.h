#pragma once

// Internal to the Firestore client: a REST reply that holds documents, read
// in one pass. The documents' fields become values as the text is parsed,
// with no JSON tree made for them (a query's reply is mostly fields); the
// rest of the reply is JSON as parseJson gives it.

#include "platform/firestore/value.h"

#include <QByteArrayView>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace platform::firestore::detail {

struct DocumentsReply {
    // Each document's "fields" object stands here as a binary value whose
    // subtype is its index in fields (text cannot hold a binary value).
    nlohmann::json json;
    std::vector<ValueMap> fields;

    // The fields a document's "fields" member stands for; null when it is
    // not one of those read here.
    ValueMap *fieldsOf(const nlohmann::json &member);
};

// nullopt when the reply is anything the one-pass reader leaves to the
// plain one (not JSON, too deep, a value it does not read the same way
// Value::fromWire does): that reader then gives the same result or error.
std::optional<DocumentsReply> readDocumentsReply(QByteArrayView text);

} // namespace platform::firestore::detail
