/*
 * Reads and writes the administrator record kept inside a review state. The CPF is formatted on
 * reading and written back as held, so a CPF stored as bare digits comes back formatted after one
 * round trip.
 */
#include "core/models/apps/admin_user_model.h"

#include "core/utils/document_format.h"
#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

AdminUserModel AdminUserModel::fromCompanyMap(const ValueMap &m) {
    AdminUserModel a;
    a.email = text(m, "email");
    a.nome = text(m, "nome");
    a.cpf = DocumentFormat::formatCpf(text(m, "cpf"));
    return a;
}

AdminUserModel AdminUserModel::create() { return AdminUserModel(); }

ValueMap AdminUserModel::toCompanyMap() const {
    return ValueMap{{"nome", nome}, {"email", email}, {"cpf", cpf}};
}

} // namespace core
