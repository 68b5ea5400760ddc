/*
 * Checks the document and e-mail validators, the digit filter and the protocol generator against
 * tables of inputs and expected results. Each table row is turned from UTF-8 into a QString and
 * fed to one static call. The raw literal is streamed into the failure message, so a failing row
 * names itself. The tests share no state and can run in any order.
 */
#include "core/services/doc_validator.h"
#include "core/utils/data_generator_util.h"
#include "core/utils/data_tools.h"

#include <QSet>
#include <gtest/gtest.h>

using core::DataGenerator;
using core::DataTools;
using core::DocValidator;

namespace {

// One table row: a UTF-8 input and whether the validator must accept it.
struct DocCase {
    const char *text;
    bool valid;
};

TEST(DocValidatorTest, Cpf) {
    // By the usual CPF rule the first row holds. Its first nine digits weighted 10 down to 2 sum
    // to 295, and 295 mod 11 is 9, so the first check digit is 11 − 9 = 2. The first ten digits
    // weighted 11 down to 2 sum to 347, and 347 mod 11 is 6, so the second is 11 − 6 = 5.
    const DocCase cases[] = {
        {"52998224725", true},
        {"529.982.247-25", true},
        {" 111.444.777-35 ", true},
        {"52998224726", false},     // wrong second check digit
        {"52998224715", false},     // wrong first check digit
        {"5299822472", false},      // ten digits
        {"529982247250", false},    // twelve digits
        {"12345678909", false},     // refused although its check digits hold
        {"123.456.789-09", false},
        {"00000000000", false},     // refused although its check digits hold
        {"000.000.000-00", false},
        {"111.111.111-11", false},
        {"99999999999", false},
        {"", false},
        {"abc", false},
        // Non-ASCII digits are not digits of a document.
        {"\u0665\u0662\u0669\u0669\u0668\u0662\u0662\u0664\u0667\u0662\u0665", false},
    };
    for (const auto &c : cases) EXPECT_EQ(DocValidator::validateCpf(QString::fromUtf8(c.text)), c.valid) << c.text;
    // On top of the table, eleven copies of one digit are refused for every digit from 0 to 9.
    for (char d = '0'; d <= '9'; ++d) EXPECT_FALSE(DocValidator::validateCpf(QString(11, QLatin1Char(d)))) << d;
}

TEST(DocValidatorTest, Cnpj) {
    const DocCase cases[] = {
        {"11222333000181", true},
        {"11.222.333/0001-81", true},
        {"04.252.011/0001-10", true},
        {"11222333000182", false},  // wrong second check digit
        {"11222333000191", false},  // wrong first check digit
        {"1122233300018", false},   // thirteen digits
        {"112223330001810", false}, // fifteen digits
        {"52998224725", false},     // a CPF
        {"00.000.000/0000-00", false},
        {"", false},
    };
    for (const auto &c : cases) EXPECT_EQ(DocValidator::validateCnpj(QString::fromUtf8(c.text)), c.valid) << c.text;
    // The same sweep for fourteen repeated digits, the CNPJ length.
    for (char d = '0'; d <= '9'; ++d) EXPECT_FALSE(DocValidator::validateCnpj(QString(14, QLatin1Char(d)))) << d;
}

TEST(DocValidatorTest, Email) {
    const DocCase cases[] = {
        {"contato@drovana.com.br", true},
        {"joao.silva+fretes@empresa.com", true},
        {"a@b.co", true},
        {"", false},
        {"contato", false},
        {"contato@", false},
        {"@drovana.com", false},
        {"contato@drovana", false},
        {"con tato@drovana.com", false},
        {"contato@@drovana.com", false},
        {".contato@drovana.com", false},
        {"contato.@drovana.com", false},
        {"con..tato@drovana.com", false},
        {"contato@-drovana.com", false},
        {"contato@drovana..com", false},
    };
    for (const auto &c : cases) EXPECT_EQ(DocValidator::validateEmail(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(DataToolsTest, GetOnlyNumbersKeepsAsciiDigitsOnly) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"(41) 99999-8888", "41999998888"},
        {"11.222.333/0001-81", "11222333000181"},
        {"abc", ""},
        {"", ""},
        {"R$ 1.500,00", "150000"},
        // Arabic-Indic, Devanagari, full-width and mathematical digits are dropped.
        {"1\u0661\u0967\uFF112\U0001D7D93", "123"},
    };
    // Whole strings are compared, so the order of the kept digits is checked as well as their
    // count.
    for (const auto &c : cases)
        EXPECT_EQ(DataTools::getOnlyNumbers(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(DataGeneratorTest, ProtocolHasTenDigitsAndNeverANine) {
    // seen collects the distinct protocols and digits the distinct characters used across all
    // draws.
    QSet<QString> seen;
    QSet<QChar> digits;
    // Each of the 2000 draws must be exactly ten characters from '0' to '8'; the ASSERTs stop the
    // test at the first bad protocol.
    for (int i = 0; i < 2000; ++i) {
        const QString protocol = DataGenerator::protocolGenerator();
        ASSERT_EQ(protocol.size(), 10) << protocol.toStdString();
        for (const QChar c : protocol) {
            ASSERT_TRUE(c >= QLatin1Char('0') && c <= QLatin1Char('8')) << protocol.toStdString();
            digits.insert(c);
        }
        seen.insert(protocol);
    }
    EXPECT_EQ(digits.size(), 9); // every digit 0-8 occurs
    EXPECT_GT(seen.size(), 1990); // not a fixed or short cycle
}

} // namespace
