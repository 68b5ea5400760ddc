/*
 * Reads and writes one chat party as a map of id, name and messaging token; unlike the document
 * models, the id here is stored as a field.
 */
#include "core/models/chats/author_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

AuthorModel AuthorModel::fromMap(const ValueMap &m) {
    AuthorModel a;
    a.id = text(m, "id");
    a.nome = text(m, "nome");
    a.firebaseMessagingToken = text(m, "firebase_messaging_token");
    return a;
}

ValueMap AuthorModel::toMap() const {
    return ValueMap{{"id", id}, {"nome", nome}, {"firebase_messaging_token", firebaseMessagingToken}};
}

} // namespace core
