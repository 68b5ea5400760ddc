/*
 * Checks that DbException maps an auth error's message to its Portuguese user text. A
 * parameterised table gives each message and its expected text. The match is on the whole message,
 * and anything not matched whole gives the generic unknown-error text.
 */
#include "core/database/exceptions.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

// One row: the error message fed in and the text expected back.
struct AuthTextCase {
    const char *message;
    const char *text;
};
// Without it the test names would hold the pointers' values, new at each run.
void PrintTo(const AuthTextCase &c, std::ostream *os) { *os << '"' << c.message << '"'; }

class DbExceptionTest : public ::testing::TestWithParam<AuthTextCase> {};

// A fresh DbException for each row; the message reaches it wrapped in an AuthError, decoded as
// UTF-8.
TEST_P(DbExceptionTest, MapsTheWholeMessage) {
    const auto &c = GetParam();
    EXPECT_EQ(DbException().getFiredartAuthException(platform::AuthError(QString::fromUtf8(c.message))),
              QString::fromUtf8(c.text));
}

// For some codes both spellings, upper case with underscores and lower case with hyphens, map to
// the same text.
INSTANTIATE_TEST_SUITE_P(
    Table, DbExceptionTest,
    ::testing::Values(
        AuthTextCase{"EMAIL_NOT_FOUND", "Usuário não encontrado"}, AuthTextCase{"INVALID_PASSWORD", "Senha incorreta"},
        AuthTextCase{"USER_NOT_FOUND", "Usuário não encontrado"},
        AuthTextCase{"USER_DISABLED", "Usuário bloqueado ou inativo"},
        AuthTextCase{"TOO_MANY_ATTEMPTS_TRY_LATER", "Muitas tentativas. Tente novamente mais tarde"},
        AuthTextCase{"operation-not-allowed", "Login desabilitado"},
        AuthTextCase{"OPERATION_NOT_ALLOWED", "Login desabilitado"},
        AuthTextCase{"EMAIL_EXISTS", "O e-mail fornecido já está em uso por outro usuário"},
        AuthTextCase{"email-already-in_use", "O e-mail fornecido já está em uso por outro usuário"},
        AuthTextCase{"failed-service-worker-registration",
                     "Falha ao registrar token de notificações. Desabilite as notificações da página e tente novamente"},
        AuthTextCase{"INVALID_LOGIN_CREDENTIALS", "E-mail ou senha incorretos"},
        // Only the whole message counts: a prefix or another case is unknown.
        AuthTextCase{"INVALID_PASSWORD : extra", "Ocorreu um erro desconhecido."},
        AuthTextCase{"invalid_password", "Ocorreu um erro desconhecido."},
        AuthTextCase{"WEAK_PASSWORD : Password should be at least 6 characters", "Ocorreu um erro desconhecido."},
        AuthTextCase{"", "Ocorreu um erro desconhecido."}));
