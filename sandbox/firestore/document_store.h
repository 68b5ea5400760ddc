#pragma once

#include "sandbox/server/route.h"

namespace sandbox {
class Services;
namespace firestore {

// Plain JSON (numbers, texts, objects...) as Firestore fields; integers stay integers.
Json plainToFields(const Json &data, const std::string &where);
// Writes a document at a path relative to the documents root ("c/d/c2/d2").
void seedDocument(Services &services, const QString &path, const Json &fields, const std::string &where);

} // namespace firestore
} // namespace sandbox
