/*
 * Converts the paying customer between the stored map kept inside a freight and the request JSON
 * for the payment service. Reading formats the CPF, and both writers strip the document to digits.
 * The address takes a different path in each direction: the stored form keeps a line_1 that was
 * read from that form, while the request always rebuilds line_1 from the number, street and
 * district.
 */
#include "core/models/payments/customer_model.h"

#include "core/utils/data_tools.h"
#include "core/utils/document_format.h"
#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

namespace {

// Joins the number, street and district with ", ". For number 12, street "Rua A" and district
// "Centro" this gives "12, Rua A, Centro", plus a trailing ", " when withTrailingSeparator is set.
QString line1(const AddressModel &a, bool withTrailingSeparator) {
    const QString sep = QStringLiteral(", ");
    QString line = QString::number(a.numero) + sep + a.logradouro + sep + a.bairro;
    if (withTrailingSeparator) line += sep;
    return line;
}

ValueMap storedAddress(const AddressModel &a) {
    // An address read from this form keeps its text; building it again from
    // the street (which holds the whole line) would grow it on every rewrite.
    return ValueMap{
        {"line_1", a.pagarMeLine1 ? *a.pagarMeLine1 : line1(a, true)},
        {"line_2", a.complemento},
        {"zip_code", a.cep},
        {"city", a.cidade},
        {"state", a.uf},
        {"country", "BR"},
    };
}

// The fixed metadata sent with every customer request; toMap writes the same pair as a stored map.
nlohmann::ordered_json metadata() { return nlohmann::ordered_json{{"company", "Drovana"}}; }

} // namespace

nlohmann::ordered_json CustomerModel::addressApiMap(const AddressModel &a, bool withTrailingSeparator) {
    return nlohmann::ordered_json{
        {"line_1", line1(a, withTrailingSeparator).toStdString()},
        {"line_2", a.complemento.toStdString()},
        {"zip_code", a.cep.toStdString()},
        {"city", a.cidade.toStdString()},
        {"state", a.uf.toStdString()},
        {"country", "BR"},
    };
}

// The optional blocks are read only when present, so a missing document, address or phones block
// leaves the default value instead of failing.
CustomerModel CustomerModel::fromMap(const ValueMap &m) {
    CustomerModel c;
    c.id = textOr(m, "id");
    c.name = textOr(m, "name");
    c.email = textOr(m, "email");
    c.code = textOr(m, "code");
    c.type = textOr(m, "type");
    c.documentType = textOr(m, "document_type");
    if (m.contains("document")) c.document = DocumentFormat::formatCpf(text(m, "document"));
    if (m.contains("address")) c.address = nestedMap(m, "address", AddressModel::fromPagarMe);
    if (m.contains("phones")) {
        // The callback fills both phones into c directly, and the value nestedMap returns here is
        // discarded.
        nestedMap(m, "phones", [&](const ValueMap &phones) {
            c.homePhone = nestedMap(phones, "home_phone", PhoneModel::fromMap);
            c.mobilePhone = nestedMap(phones, "mobile_phone", PhoneModel::fromMap);
            return true;
        });
    }
    return c;
}

CustomerModel CustomerModel::create() { return CustomerModel(); }

ValueMap CustomerModel::toMap() const {
    return ValueMap{
        {"id", id},
        {"name", name},
        {"email", email},
        {"code", code},
        {"document", DataTools::getOnlyNumbers(document)},
        {"type", type},
        {"document_type", documentType},
        {"address", storedAddress(address)},
        {"phones", ValueMap{{"home_phone", homePhone.toMap()}, {"mobile_phone", mobilePhone.toMap()}}},
        {"metadata", ValueMap{{"company", "Drovana"}}},
    };
}

// Unlike toMap, this omits the id and sends the address through addressApiMap, so line_1 is always
// rebuilt from the address parts.
nlohmann::ordered_json CustomerModel::toApiMap() const {
    return nlohmann::ordered_json{
        {"name", name.toStdString()},
        {"type", type.toStdString()},
        {"code", code.toStdString()},
        {"email", email.toStdString()},
        {"document", DataTools::getOnlyNumbers(document).toStdString()},
        {"document_type", documentType.toStdString()},
        {"address", addressApiMap(address)},
        {"phones", nlohmann::ordered_json{{"home_phone", homePhone.toApiMap()}, {"mobile_phone", mobilePhone.toApiMap()}}},
        {"metadata", metadata()},
    };
}

} // namespace core
