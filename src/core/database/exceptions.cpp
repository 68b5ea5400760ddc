#include "core/database/exceptions.h"

#include "platform/errors.h"

#include <QDebug>
#include <QStringList>
#include <utility>

namespace {

// Compared with the whole message, exactly. The service sends "USER_DISABLED"
// for a disabled account, "EMAIL_EXISTS" and "OPERATION_NOT_ALLOWED" rather
// than the lower-case codes, and "INVALID_LOGIN_CREDENTIALS" for a wrong
// e-mail or password when e-mail enumeration protection is on.
const std::pair<const char *, const char *> kTexts[] = {
    {"EMAIL_NOT_FOUND", "Usuário não encontrado"},
    {"INVALID_PASSWORD", "Senha incorreta"},
    {"USER_NOT_FOUND", "Usuário não encontrado"},
    {"USER_DISABLED", "Usuário bloqueado ou inativo"},
    {"TOO_MANY_ATTEMPTS_TRY_LATER", "Muitas tentativas. Tente novamente mais tarde"},
    {"operation-not-allowed", "Login desabilitado"},
    {"OPERATION_NOT_ALLOWED", "Login desabilitado"},
    {"email-already-in_use", "O e-mail fornecido já está em uso por outro usuário"},
    {"EMAIL_EXISTS", "O e-mail fornecido já está em uso por outro usuário"},
    {"failed-service-worker-registration",
     "Falha ao registrar token de notificações. Desabilite as notificações da página e tente novamente"},
    {"INVALID_LOGIN_CREDENTIALS", "E-mail ou senha incorretos"},
};

} // namespace

QString DbException::textForCode(const QString &serviceMessage) {
    for (const auto &[code, text] : kTexts)
        if (serviceMessage == QLatin1String(code)) return QString::fromUtf8(text);
    return QStringLiteral("Ocorreu um erro desconhecido.");
}

QString DbException::getFiredartAuthException(const platform::AuthError &error) const {
    const QString message = error.message();
    qDebug().noquote() << message;
    qDebug().noquote() << message.split(QLatin1Char(' ')).value(0);
    return textForCode(message);
}
