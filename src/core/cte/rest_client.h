#pragma once

#include "core/cte/fetch_token.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace core {

// Requests of the fiscal-document service for the account (token, driver
// registration) and the CT-e (sending, printable document). Replies are
// handed back as they come; failures are core::fiscal::FiscalServiceError
// (an error status carries the service's body) or a DecodeError.
class RestClient {
public:
    // baseAddress: scheme and host, no port; empty takes the setting.
    explicit RestClient(QString baseAddress = {});

    QCoro::Task<FetchToken> fetchToken(FetchToken request) const;
    // The multipart registration of a driver with its certificate (PFX).
    QCoro::Task<QString> fetchDriver(QString token, QString certificatePassword, QString certificateFile,
                                     QString idgrupo, QString idcidade, QString cnpj, QString razaosocial,
                                     QString identificacao, QString descricao) const;
    QCoro::Task<QString> sendCte(QString cnpj, QString tx2) const;
    // The address of the printable CT-e.
    QCoro::Task<QString> downloadCteNFe(QString cnpj, QString key) const;
    // The emitter's CT-e matching filter ("numero=12" or "chave=<44 digits>"):
    // one "key,situation" line each; the service answers 404 when none does.
    QCoro::Task<QString> lookUpCte(QString cnpj, QString filter) const;

    QUrl urlFor(const QString &path) const;

private:
    QString m_baseAddress;
};

} // namespace core
