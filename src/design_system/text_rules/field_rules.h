#pragma once

#include "design_system/text_rules/field_kind.h"

#include <QString>
#include <optional>

// What each kind of field lets through and when its value is wrong. Widget
// free, so every rule can be checked as a table.
namespace design::text_rules {

// The text to show after an edit, with the cursor position.
struct EditResult {
    QString text;
    int cursor = 0;
    bool operator==(const EditResult &) const = default;
};

// Rewrites an edit by the user: `before` is the text on screen, `proposed`
// the text after the keystroke or paste with the cursor at `cursor`.
// Characters the kind refuses are dropped, the mask is applied again and
// input past the length limit is cut. Returns nullopt when nothing of the
// edit is kept (a letter in a digit field, a digit past the limit): the text
// stays as it was.
std::optional<EditResult> filterEdit(FieldKind kind, const QString &before, const QString &proposed, int cursor);

// The most digits (characters for Limited) a kind takes; -1 for no limit.
int lengthLimit(FieldKind kind);

// Whether a kind has a rule that can mark its value as wrong.
bool hasRule(FieldKind kind);
// Whether the (already masked) text breaks the kind's rule.
bool breaksRule(FieldKind kind, const QString &text);

// A mobile number in the form (DD) 9XXXX-XXXX: 15 characters, no 0 in the
// area code, the number starting with 9. Landlines are refused.
bool phoneValidator(const QString &maskedText);

// Characters as the user sees them (grapheme clusters): an emoji, a flag or a
// letter with its accent counts one.
int characterCount(const QString &text);

// An edit kept to at most limit characters: what was typed or pasted is cut
// between characters so the text fits. Returns nullopt when nothing of the
// edit fits.
std::optional<EditResult> limitCharacters(const QString &before, const QString &proposed, int cursor, int limit);

// The most characters of the limited free-text field.
inline constexpr int kLimitedTextMax = 200;
// The most characters of a chat message: a long paste is cut there, so the
// input keeps up with typing.
inline constexpr int kChatMessageMax = 4000;
// The longest text of the price field ("R$ 99.999,99").
inline constexpr int kPriceTextMax = 12;

} // namespace design::text_rules
