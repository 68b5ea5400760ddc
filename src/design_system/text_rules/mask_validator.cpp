#include "design_system/text_rules/mask_validator.h"

#include "design_system/text_rules/field_rules.h"

namespace design::text_rules {

MaskValidator::MaskValidator(FieldKind kind, QObject *parent) : QValidator(parent), m_kind(kind) {}

QValidator::State MaskValidator::validate(QString &input, int &pos) const {
    const std::optional<EditResult> result = filterEdit(m_kind, m_previous, input, pos);
    if (!result) return Invalid;
    input = result->text;
    pos = result->cursor;
    // The line edit validates its own rewrite once more; with the new text
    // remembered that second pass changes nothing.
    m_previous = input;
    return Acceptable;
}

} // namespace design::text_rules
