#include "design_system/look/palette.h"
#include "design_system/text_rules/field_look.h"
#include "design_system/text_rules/field_rules.h"
#include "design_system/text_rules/mask_validator.h"
#include "design_system/text_rules/masks.h"
#include "design_system/text_rules/picker_rules.h"

#include <gtest/gtest.h>

using namespace design::text_rules;

namespace {

// Types text key by key at the end, as a user would, through filterEdit.
QString typeInto(FieldKind kind, const QString &keys, QString shown = {}) {
    for (const QChar key : keys) {
        const QString proposed = shown + key;
        if (auto r = filterEdit(kind, shown, proposed, int(proposed.size()))) shown = r->text;
    }
    return shown;
}

// Pastes text at the end (or over everything when replace is set).
QString pasteInto(FieldKind kind, const QString &shown, const QString &clip) {
    const QString proposed = shown + clip;
    const auto r = filterEdit(kind, shown, proposed, int(proposed.size()));
    return r ? r->text : shown;
}

struct TypedCase {
    FieldKind kind;
    QString keys;
    QString shown;
    bool wrong;
};

std::string kindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Cpf: return "Cpf";
    case FieldKind::Cnpj: return "Cnpj";
    case FieldKind::Email: return "Email";
    case FieldKind::Password: return "Password";
    case FieldKind::Phone: return "Phone";
    case FieldKind::PostCode: return "PostCode";
    case FieldKind::Price: return "Price";
    case FieldKind::Number: return "Number";
    case FieldKind::StateRegistration: return "StateRegistration";
    case FieldKind::Text: return "Text";
    case FieldKind::Date: return "Date";
    case FieldKind::Time: return "Time";
    case FieldKind::Limited: return "Limited";
    }
    return "?";
}

} // namespace

// Typed key by key: what shows and whether the rule marks it wrong.
TEST(TextRules, TypedInputShowsMaskedTextAndRule) {
    const TypedCase cases[] = {
        // CPF: mask grows with the digits, letters dropped, a twelfth digit ignored.
        {FieldKind::Cpf, "1234", "123.4", true},
        {FieldKind::Cpf, "5299822472", "529.982.247-2", true},
        {FieldKind::Cpf, "52998224725", "529.982.247-25", false},
        {FieldKind::Cpf, "5a2b9c98x2247-25", "529.982.247-25", false},
        {FieldKind::Cpf, "529982247251", "529.982.247-25", false},
        {FieldKind::Cpf, "52998224724", "529.982.247-24", true},   // wrong check digit
        {FieldKind::Cpf, "11111111111", "111.111.111-11", true},   // all digits equal
        {FieldKind::Cpf, "12345678909", "123.456.789-09", true},   // refused although its check digits hold
        // CNPJ.
        {FieldKind::Cnpj, "11222333000181", "11.222.333/0001-81", false},
        {FieldKind::Cnpj, "112223330001812", "11.222.333/0001-81", false},
        {FieldKind::Cnpj, "11222333000180", "11.222.333/0001-80", true},
        {FieldKind::Cnpj, "00000000000000", "00.000.000/0000-00", true},
        {FieldKind::Cnpj, "112223", "11.222.3", true},
        // Phone: ten digits take the landline mask (and are wrong), eleven the mobile one.
        {FieldKind::Phone, "1", "(1", true},
        {FieldKind::Phone, "119", "(11) 9", true},
        {FieldKind::Phone, "1134567890", "(11) 3456-7890", true},
        {FieldKind::Phone, "11987654321", "(11) 98765-4321", false},
        {FieldKind::Phone, "119876543210", "(11) 98765-4321", false},
        {FieldKind::Phone, "11887654321", "(11) 88765-4321", true},  // number not starting with 9
        {FieldKind::Phone, "01987654321", "(01) 98765-4321", true},  // area code with 0
        {FieldKind::Phone, "10987654321", "(10) 98765-4321", true},
        {FieldKind::Phone, "(21) 99999-0000", "(21) 99999-0000", false},
        // Postal code.
        {FieldKind::PostCode, "1234567", "12.345-67", true},
        {FieldKind::PostCode, "12345678", "12.345-678", false},
        {FieldKind::PostCode, "123456789", "12.345-678", false},
        // Price: cents grow from the right; an eighth digit is ignored.
        {FieldKind::Price, "1", "R$ 0,01", false},
        {FieldKind::Price, "123", "R$ 1,23", false},
        {FieldKind::Price, "1234567", "R$ 12.345,67", false},
        {FieldKind::Price, "12345678", "R$ 12.345,67", false},
        {FieldKind::Price, "9999999", "R$ 99.999,99", false},
        {FieldKind::Price, "0012", "R$ 0,12", false},
        {FieldKind::Price, "12,5a", "R$ 1,25", false},
        // Whole numbers: at most nine digits, nothing else.
        {FieldKind::Number, "1234567890", "123456789", false},
        {FieldKind::Number, "1.500,0", "15000", false},
        // State registration: digits only, no limit.
        {FieldKind::StateRegistration, "123.456.789.012-345", "123456789012345", false},
        // Free text kinds keep everything, with no capital added.
        {FieldKind::Email, "a@b", "a@b", true},
        {FieldKind::Email, "ana.silva@empresa.com.br", "ana.silva@empresa.com.br", false},
        {FieldKind::Password, "1234567", "1234567", true},
        {FieldKind::Password, "12345678", "12345678", false},
        {FieldKind::Text, "olá. tudo bem?", "olá. tudo bem?", false},
        // The pickers fill date and time; nothing can be typed.
        {FieldKind::Date, "05/03/2024", "", false},
        {FieldKind::Time, "07:05", "", false},
    };
    for (const TypedCase &c : cases) {
        SCOPED_TRACE(kindName(c.kind) + " typing " + c.keys.toStdString());
        const QString shown = typeInto(c.kind, c.keys);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(breaksRule(c.kind, shown), c.wrong);
    }
}

TEST(TextRules, PastedInputKeepsOnlyWhatFits) {
    struct PasteCase {
        FieldKind kind;
        QString before;
        QString clip;
        QString shown;
    };
    const PasteCase cases[] = {
        {FieldKind::Cpf, "", "529.982.247-25", "529.982.247-25"},
        {FieldKind::Cpf, "", "CPF 52998224725 (titular)", "529.982.247-25"},
        {FieldKind::Cpf, "529.9", "8224725999", "529.982.247-25"},
        {FieldKind::Number, "", "R$ 1.234.567.890,12", "123456789"},
        {FieldKind::Number, "12", "abc", "12"},
        // Brazil's country code in front is not part of the number.
        {FieldKind::Phone, "", "+55 (11) 98765-4321", "(11) 98765-4321"},
        {FieldKind::Phone, "", " +55 11 98765 4321", "(11) 98765-4321"},
        {FieldKind::Phone, "", "+5511987654321", "(11) 98765-4321"},
        {FieldKind::Phone, "", "55 11 98765 4321", "(55) 11987-6543"},  // no "+": the digits as written
        {FieldKind::Phone, "", "11 98765 4321", "(11) 98765-4321"},
        {FieldKind::PostCode, "", "01310-100", "01.310-100"},
        {FieldKind::Price, "", "150000", "R$ 1.500,00"},
        {FieldKind::Price, "R$ 0,01", "23456789", "R$ 12.345,67"},
        {FieldKind::Price, "R$ 12.345,67", "1", "R$ 12.345,67"},
    };
    for (const PasteCase &c : cases) {
        SCOPED_TRACE(kindName(c.kind) + " pasting " + c.clip.toStdString());
        EXPECT_EQ(pasteInto(c.kind, c.before, c.clip), c.shown);
    }
}

TEST(TextRules, LimitedTextStopsAtTwoHundredCharacters) {
    const QString full(kLimitedTextMax, u'a');
    EXPECT_FALSE(filterEdit(FieldKind::Limited, full, full + u'b', kLimitedTextMax + 1).has_value());

    // A paste in the middle keeps what fits and both ends of the text.
    const QString before = QString(95, u'a') + QString(100, u'z');
    const QString proposed = before.left(95) + QString(10, u'm') + before.mid(95);
    const auto pasted = filterEdit(FieldKind::Limited, before, proposed, 105);
    ASSERT_TRUE(pasted.has_value());
    EXPECT_EQ(pasted->text, QString(95, u'a') + QString(5, u'm') + QString(100, u'z'));
    EXPECT_EQ(pasted->cursor, 100);

    // The limit counts what the user sees: the last place takes one emoji,
    // never half of one and never a second.
    const QString nearlyFull(kLimitedTextMax - 1, u'a');
    const QString truck = QString::fromUtf8("\xF0\x9F\x9A\x9A");
    const auto one = filterEdit(FieldKind::Limited, nearlyFull, nearlyFull + truck + truck, kLimitedTextMax + 3);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->text, nearlyFull + truck);
    EXPECT_EQ(one->cursor, kLimitedTextMax + 1);
    const QString fullOfEmoji = truck.repeated(kLimitedTextMax);
    EXPECT_FALSE(filterEdit(FieldKind::Limited, fullOfEmoji, fullOfEmoji + u'a', 2 * kLimitedTextMax + 1).has_value());
}

TEST(TextRules, CharactersAreCountedAsTheUserSeesThem) {
    const struct {
        const char *utf8;
        int characters;
    } cases[] = {
        {"", 0},
        {"carga", 5},
        {"caminhão", 8},
        {"cafe\xCC\x81", 4},                                   // e + combining acute
        {"\xF0\x9F\x9A\x9A", 1},                               // truck
        {"\xF0\x9F\x87\xA7\xF0\x9F\x87\xB7", 1},               // flag: two regional indicators
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},               // thumbs up with a skin tone
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x9A\x92 ok", 4}, // woman firefighter (joined) + " ok"
    };
    for (const auto &c : cases) EXPECT_EQ(characterCount(QString::fromUtf8(c.utf8)), c.characters) << c.utf8;
}

TEST(TextRules, DeletingAndEditingInsideTheMask) {
    struct EditCase {
        FieldKind kind;
        QString before;
        QString proposed;
        int cursor;
        QString shown;
        int shownCursor;
    };
    const EditCase cases[] = {
        // Backspace on the last digit drops the separator that led to it.
        {FieldKind::Cpf, "123.4", "123.", 4, "123", 3},
        // Backspace on a separator takes the digit before it along.
        {FieldKind::Cpf, "123.456", "123456", 3, "124.56", 2},
        // A digit typed in the middle shifts the rest.
        {FieldKind::Cpf, "123.456", "1293.456", 3, "129.345.6", 3},
        // The mobile mask gives way to the landline one when a digit goes.
        {FieldKind::Phone, "(11) 98765-4321", "(11) 98765-432", 14, "(11) 9876-5432", 14},
        // Money keeps the digits after the cursor.
        {FieldKind::Price, "R$ 0,12", "R$ 0,1", 6, "R$ 0,01", 7},
        {FieldKind::Price, "R$ 0,01", "R$ 0,0", 6, "", 0},
        // Emptied by deleting: every kind with a rule then shows red.
        {FieldKind::PostCode, "1", "", 0, "", 0},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(kindName(c.kind) + " " + c.before.toStdString() + " -> " + c.proposed.toStdString());
        const auto r = filterEdit(c.kind, c.before, c.proposed, c.cursor);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->text, c.shown);
        EXPECT_EQ(r->cursor, c.shownCursor);
    }
    for (FieldKind kind : {FieldKind::Cpf, FieldKind::Cnpj, FieldKind::Email, FieldKind::Password, FieldKind::Phone,
                           FieldKind::PostCode}) {
        EXPECT_TRUE(hasRule(kind));
        EXPECT_TRUE(breaksRule(kind, QString())) << kindName(kind);
    }
    for (FieldKind kind : {FieldKind::Price, FieldKind::Number, FieldKind::StateRegistration, FieldKind::Text,
                           FieldKind::Date, FieldKind::Time, FieldKind::Limited}) {
        EXPECT_FALSE(hasRule(kind));
        EXPECT_FALSE(breaksRule(kind, QString())) << kindName(kind);
    }
}

TEST(TextRules, PhoneRuleReadsTheMaskedPositions) {
    EXPECT_TRUE(phoneValidator("(11) 91234-5678"));
    EXPECT_FALSE(phoneValidator("(11) 81234-5678"));
    EXPECT_FALSE(phoneValidator("(01) 91234-5678"));
    EXPECT_FALSE(phoneValidator("(10) 91234-5678"));
    EXPECT_FALSE(phoneValidator("(11) 9123-5678"));
    EXPECT_FALSE(phoneValidator("(11) 91234-56789"));
    EXPECT_FALSE(phoneValidator(""));
}

// The validator is what a line edit runs; its rewrite must be stable when the
// line edit validates it a second time.
TEST(TextRules, ValidatorRewritesOnceAndRefusesWhatItDrops) {
    MaskValidator validator(FieldKind::Cpf);
    QString input = "1234";
    int pos = 4;
    EXPECT_EQ(validator.validate(input, pos), QValidator::Acceptable);
    EXPECT_EQ(input, "123.4");
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(validator.validate(input, pos), QValidator::Acceptable);
    EXPECT_EQ(input, "123.4");
    EXPECT_EQ(pos, 5);

    QString letter = "123.4x";
    pos = 6;
    EXPECT_EQ(validator.validate(letter, pos), QValidator::Invalid);
    EXPECT_EQ(validator.previousText(), "123.4");

    // Text set from code is remembered as it is and not rewritten.
    MaskValidator number(FieldKind::Number);
    number.setPreviousText("1500.0");
    QString same = "1500.0";
    pos = 6;
    EXPECT_EQ(number.validate(same, pos), QValidator::Acceptable);
    EXPECT_EQ(same, "1500.0");
}

TEST(TextRules, ALongPasteIsCutToTheLimitBetweenCharacters) {
    const QString paste(100000, u'x');
    const auto cut = limitCharacters(QStringLiteral("oi "), QStringLiteral("oi ") + paste, 100003, kChatMessageMax);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->text, QStringLiteral("oi ") + QString(kChatMessageMax - 3, u'x'));
    EXPECT_EQ(cut->cursor, kChatMessageMax);
    // A short text goes in as typed.
    EXPECT_EQ(limitCharacters("ab", "abc", 3, kChatMessageMax), (EditResult{"abc", 3}));
}

TEST(TextRules, PickersOpenOnTheKeysOfADropDown) {
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    const Key keys[] = {
        {Qt::Key_Return, Qt::NoModifier, true},  {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Space, Qt::NoModifier, true},   {Qt::Key_Down, Qt::AltModifier, true},
        {Qt::Key_F4, Qt::NoModifier, true},      {Qt::Key_Down, Qt::NoModifier, false},
        {Qt::Key_Tab, Qt::NoModifier, false},    {Qt::Key_Return, Qt::ControlModifier, false},
        {Qt::Key_5, Qt::NoModifier, false},
    };
    for (const Key &k : keys) EXPECT_EQ(opensPicker(k.key, k.modifiers), k.opens) << k.key << " " << int(k.modifiers);
}

TEST(TextRules, PickerBoundsAndWrittenFormats) {
    EXPECT_EQ(firstSelectableDate(), QDate(1940, 1, 1));
    struct Bound {
        QDate today;
        QDate last;
    };
    const Bound bounds[] = {
        {QDate(2024, 2, 29), QDate(2025, 3, 1)},
        {QDate(2024, 2, 28), QDate(2025, 2, 28)},
        {QDate(2023, 2, 28), QDate(2024, 2, 28)},
        {QDate(2024, 12, 31), QDate(2025, 12, 31)},
        {QDate(2024, 3, 5), QDate(2025, 3, 5)},
    };
    for (const Bound &b : bounds) EXPECT_EQ(lastSelectableDate(b.today), b.last) << b.today.toString().toStdString();

    EXPECT_EQ(formatPickedDate(QDate(2024, 3, 5)), "05/03/2024");
    EXPECT_EQ(formatPickedDate(QDate(1940, 1, 1)), "01/01/1940");
    EXPECT_EQ(formatPickedTime(QTime(7, 5)), "07:05");
    EXPECT_EQ(formatPickedTime(QTime(19, 5)), "19:05");
    EXPECT_EQ(formatPickedTime(QTime(0, 0)), "00:00");
}

TEST(TextRules, LookFollowsFocusAndError) {
    using namespace design::palette;
    struct LookCase {
        FieldLookState state;
        QRgb border;
        qreal width;
        QColor fill;
        QRgb icon;
    };
    const LookCase cases[] = {
        {{false, false, false, idleIconGrey}, idleBorderGrey, 1.5, color(white), idleIconGrey},
        {{false, false, false, idleBorderGrey}, idleBorderGrey, 1.5, color(white), idleBorderGrey},
        {{true, false, false, idleIconGrey}, primaryBlue, 1.0, atOpacity(primaryBlue, 0.2), primaryBlue},
        {{true, true, false, idleIconGrey}, errorRed, 1.0, atOpacity(errorRed, 0.2), errorRed},
        {{false, true, false, idleIconGrey}, errorRed, 1.5, atOpacity(errorRed, 0.2), errorRed},
        {{false, false, true, hintDark}, idleBorderGrey, 1.5, color(mobileInputFill), hintDark},
        {{true, false, true, hintDark}, primaryBlue, 1.5, atOpacity(primaryBlue, 0.2), primaryBlue},
    };
    for (const LookCase &c : cases) {
        const FieldLook look = fieldLook(c.state);
        EXPECT_EQ(look.border, color(c.border));
        EXPECT_EQ(look.borderWidth, c.width);
        EXPECT_EQ(look.fill, c.fill);
        EXPECT_EQ(look.icon, color(c.icon));
        EXPECT_EQ(look.radius, c.state.mobile ? 12 : 8);
    }
}
