/*
 * Each MDF-e call builds its URL from the base address and a fixed path, then hands the work to a
 * shared fiscal helper. The helper receives the CNPJ, the payload and a Portuguese label for the
 * operation.
 */
#include "core/mdfe/rest_mdfe.h"

#include "core/cte/fiscal_service.h"

namespace core {

// An empty argument falls back to fiscal::baseAddressSetting(); any other value is kept as given.
RestMDFE::RestMDFE(QString baseAddress)
    : m_baseAddress(baseAddress.isEmpty() ? fiscal::baseAddressSetting() : std::move(baseAddress)) {}

QUrl RestMDFE::urlFor(const QString &path) const { return fiscal::requestUrl(m_baseAddress, path); }

QCoro::Task<QString> RestMDFE::sendMDFe(QString cnpj, QString tx2) const {
    // Every path begins with ":8081", so the base address must end at the host, with no port or
    // trailing path.
    return fiscal::sendDocumentAt(urlFor(QStringLiteral(":8081/ManagerAPIWeb/mdfe/envia")), std::move(cnpj), std::move(tx2),
                                  QStringLiteral("envio do MDF-e"));
}

QCoro::Task<QString> RestMDFE::downloadCteNFe(QString cnpj, QString key) const {
    return fiscal::printLinkAt(urlFor(QStringLiteral(":8081/ManagerAPIWeb/mdfe/imprime")), std::move(cnpj), std::move(key),
                               QStringLiteral("impressão do MDF-e"));
}

QCoro::Task<QString> RestMDFE::lookUpMdfe(QString cnpj, QString filter) const {
    return fiscal::lookUpAt(urlFor(QStringLiteral(":8081/ManagerAPIWeb/mdfe/consulta")), std::move(cnpj), std::move(filter),
                            QStringLiteral("consulta do MDF-e"));
}

} // namespace core
