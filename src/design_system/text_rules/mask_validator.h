#pragma once

#include "design_system/text_rules/field_kind.h"

#include <QValidator>

namespace design::text_rules {

// Rewrites what the user types or pastes into a line edit with filterEdit.
// A validator sees only the proposed text, so it remembers the text it last
// let through; whoever sets text from code (bypassing the validator) tells it
// with setPreviousText.
class MaskValidator : public QValidator {
    Q_OBJECT
public:
    explicit MaskValidator(FieldKind kind, QObject *parent = nullptr);

    FieldKind kind() const { return m_kind; }
    void setPreviousText(const QString &text) { m_previous = text; }
    QString previousText() const { return m_previous; }

    State validate(QString &input, int &pos) const override;

private:
    FieldKind m_kind;
    mutable QString m_previous;
};

} // namespace design::text_rules
