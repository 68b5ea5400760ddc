#include "app/modules/home/submodules/freight/repository/freight_error_text.h"

#include "platform/http/redaction.h"

#include <QDebug>

namespace freight_errors {

QString textFor(const std::exception &failure, const char *what) {
    const auto *error = dynamic_cast<const platform::PlatformError *>(&failure);
    if (dynamic_cast<const FreightRefused *>(&failure)) return error->message();
    qDebug().noquote() << what << "failed:" << platform::loggableText(failure);
    using platform::ErrorKind;
    switch (error ? error->kind() : ErrorKind::Internal) {
    case ErrorKind::Network: return QStringLiteral("Sem conexão com o servidor. Verifique a internet e tente novamente.");
    case ErrorKind::Unavailable:
    case ErrorKind::Aborted: return QStringLiteral("O servidor está ocupado ou indisponível no momento. Tente novamente.");
    case ErrorKind::Permission:
    case ErrorKind::Unauthenticated:
    case ErrorKind::Authentication: return QStringLiteral("Sua sessão não tem permissão para esta operação. Entre novamente.");
    case ErrorKind::NotFound: return QStringLiteral("O registro não foi encontrado. Ele pode ter sido excluído.");
    case ErrorKind::Decode: return QStringLiteral("Os dados recebidos estão em um formato inesperado.");
    default: return QStringLiteral("Ocorreu um erro inesperado. Tente novamente.");
    }
}

} // namespace freight_errors
