#include "design_system/text_rules/field_rules.h"

#include "core/services/doc_validator.h"
#include "core/utils/data_tools.h"
#include "design_system/text_rules/masks.h"

#include <QTextBoundaryFinder>

namespace design::text_rules {
namespace {

bool isDigitKind(FieldKind kind) {
    switch (kind) {
    case FieldKind::Cpf:
    case FieldKind::Cnpj:
    case FieldKind::Phone:
    case FieldKind::PostCode:
    case FieldKind::Price:
    case FieldKind::Number:
    case FieldKind::StateRegistration: return true;
    default: return false;
    }
}

QString maskDigits(FieldKind kind, const QString &digits) {
    switch (kind) {
    case FieldKind::Cpf: return maskCpf(digits);
    case FieldKind::Cnpj: return maskCnpj(digits);
    case FieldKind::Phone: return maskPhone(digits);
    case FieldKind::PostCode: return maskPostCode(digits);
    case FieldKind::Price: return maskPrice(digits);
    default: return digits;
    }
}

QString digitsOf(const QString &text) { return core::DataTools::getOnlyNumbers(text); }

// A number written with Brazil's country code ("+55 (11) 98765-4321")
// keeps only its national digits.
QString withoutCountryCode(const QString &typed) {
    const QString text = typed.trimmed();
    if (text.startsWith(u'+')) {
        const QString rest = text.mid(1).trimmed();
        if (rest.startsWith(QStringLiteral("55"))) return rest.mid(2);
    }
    return typed;
}

QString withoutLeadingZeros(const QString &digits) {
    qsizetype first = 0;
    while (first < digits.size() && digits.at(first) == u'0') ++first;
    return digits.mid(first);
}

// Position just after the n-th digit of text (0 when n is 0).
int afterDigit(const QString &text, qsizetype n) {
    if (n <= 0) return 0;
    qsizetype seen = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isDigit() && ++seen == n) return int(i + 1);
    }
    return int(text.size());
}

// Position with n digits after it (the end when n is 0).
int beforeLastDigits(const QString &text, qsizetype n) {
    if (n <= 0) return int(text.size());
    qsizetype seen = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text.at(i).isDigit() && ++seen == n) return int(i);
    }
    return 0;
}

// The part of `before` replaced by the edit: [start, start + removed) in
// before became [start, start + inserted) in proposed.
struct Splice {
    qsizetype start = 0;
    qsizetype removed = 0;
    qsizetype inserted = 0;
};

Splice spliceOf(const QString &before, const QString &proposed, int cursor) {
    const qsizetype shortest = qMin(before.size(), proposed.size());
    // The cursor ends after what was inserted, so the common tail cannot
    // reach before it; that settles edits next to an equal character.
    qsizetype tail = 0;
    const qsizetype tailLimit = qMin(shortest, proposed.size() - qBound(0, cursor, int(proposed.size())));
    while (tail < tailLimit && before.at(before.size() - 1 - tail) == proposed.at(proposed.size() - 1 - tail)) ++tail;
    qsizetype head = 0;
    while (head < shortest - tail && before.at(head) == proposed.at(head)) ++head;
    return {head, before.size() - head - tail, proposed.size() - head - tail};
}

std::optional<EditResult> filterDigits(FieldKind kind, const QString &before, const QString &proposed, int cursor) {
    const Splice s = spliceOf(before, proposed, cursor);
    QString head = digitsOf(before.left(s.start));
    const QString removed = before.mid(s.start, s.removed);
    const QString tail = digitsOf(before.mid(s.start + s.removed));
    const QString typed = proposed.mid(s.start, s.inserted);
    QString inserted = digitsOf(kind == FieldKind::Phone ? withoutCountryCode(typed) : typed);

    // Deleting only a separator would give the same digits back and the
    // cursor could never pass it: take the digit before it along.
    if (s.inserted == 0 && !removed.isEmpty() && digitsOf(removed).isEmpty()) {
        if (head.isEmpty()) return std::nullopt;
        head.chop(1);
    }

    const int limit = lengthLimit(kind);
    if (limit >= 0) {
        const qsizetype kept =
            kind == FieldKind::Price ? withoutLeadingZeros(head + tail).size() : head.size() + tail.size();
        inserted = inserted.left(qMax<qsizetype>(0, limit - kept));
    }
    if (!typed.isEmpty() && inserted.isEmpty() && digitsOf(removed).isEmpty()) return std::nullopt;

    const QString digits = head + inserted + tail;
    const QString shown = maskDigits(kind, digits);
    // Money grows from the right, so the cursor keeps the digits after it.
    const int at = kind == FieldKind::Price ? beforeLastDigits(shown, tail.size())
                                            : afterDigit(shown, head.size() + inserted.size());
    return EditResult{shown, at};
}

} // namespace

std::optional<EditResult> limitCharacters(const QString &before, const QString &proposed, int cursor, int limit) {
    // A character takes at least one code unit: a short text fits at once.
    if (proposed.size() <= limit || characterCount(proposed) <= limit) return EditResult{proposed, cursor};
    const Splice s = spliceOf(before, proposed, cursor);
    const QString head = before.left(s.start);
    const QString tail = before.mid(s.start + s.removed);
    const QString typed = proposed.mid(s.start, s.inserted);
    const int room = limit - characterCount(head) - characterCount(tail);
    // The longest start of what was typed, cut between characters, that fits.
    qsizetype keep = 0;
    int taken = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, typed);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && taken < room; at = finder.toNextBoundary()) {
        keep = at;
        ++taken;
    }
    if (keep == 0 && s.removed == 0) return std::nullopt;
    return EditResult{head + typed.left(keep) + tail, int(s.start + keep)};
}

int characterCount(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

int lengthLimit(FieldKind kind) {
    switch (kind) {
    case FieldKind::Cpf: return 11;
    case FieldKind::Cnpj: return 14;
    case FieldKind::Phone: return 11;
    case FieldKind::PostCode: return 8;
    case FieldKind::Price: return 7;  // "R$ 99.999,99" is the longest text that fits
    case FieldKind::Number: return 9;
    case FieldKind::Limited: return kLimitedTextMax;
    default: return -1;
    }
}

std::optional<EditResult> filterEdit(FieldKind kind, const QString &before, const QString &proposed, int cursor) {
    if (before == proposed) return EditResult{proposed, cursor};
    if (isDigitKind(kind)) return filterDigits(kind, before, proposed, cursor);
    switch (kind) {
    case FieldKind::Date:
    case FieldKind::Time: return std::nullopt;
    case FieldKind::Limited: return limitCharacters(before, proposed, cursor, kLimitedTextMax);
    default: return EditResult{proposed, cursor};
    }
}

bool hasRule(FieldKind kind) {
    switch (kind) {
    case FieldKind::Cpf:
    case FieldKind::Cnpj:
    case FieldKind::Email:
    case FieldKind::Password:
    case FieldKind::Phone:
    case FieldKind::PostCode: return true;
    default: return false;
    }
}

bool breaksRule(FieldKind kind, const QString &text) {
    switch (kind) {
    case FieldKind::Cpf: return !core::DocValidator::validateCpf(text);
    case FieldKind::Cnpj: return !core::DocValidator::validateCnpj(text);
    case FieldKind::Email: return !core::DocValidator::validateEmail(text);
    case FieldKind::Password: return text.size() < 8;
    case FieldKind::Phone: return !phoneValidator(text);
    case FieldKind::PostCode: return text.size() < 10;
    default: return false;
    }
}

bool phoneValidator(const QString &maskedText) {
    return maskedText.size() == 15 && maskedText.at(1) != u'0' && maskedText.at(2) != u'0' &&
           maskedText.at(5) == u'9';
}

} // namespace design::text_rules
