#include "sandbox/firestore/document_store.h"

#include <stdexcept>

namespace sandbox::firestore {

Json plainToFields(const Json &, const std::string &where) { throw std::runtime_error(where + ": not yet"); }
void seedDocument(Services &, const QString &, const Json &, const std::string &where) {
    throw std::runtime_error(where + ": not yet");
}

} // namespace sandbox::firestore
