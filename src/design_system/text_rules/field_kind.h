#pragma once

namespace design::text_rules {

// The kinds of value the text fields take. Each kind fixes what may be typed,
// how it is shown and whether a rule marks it as wrong.
enum class FieldKind {
    Cpf,
    Cnpj,
    Email,
    Password,
    Phone,
    PostCode,
    Price,
    Number,
    StateRegistration,
    Text,
    Date,   // read-only, filled from the date picker
    Time,   // read-only, filled from the time picker
    Limited // free text of at most 200 characters
};

} // namespace design::text_rules
