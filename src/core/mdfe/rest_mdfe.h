#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace core {

// The fiscal-document service's MDF-e calls: sending and printable document.
// Failures as in RestClient.
class RestMDFE {
public:
    explicit RestMDFE(QString baseAddress = {});

    QCoro::Task<QString> sendMDFe(QString cnpj, QString tx2) const;
    // The address of the printable MDF-e.
    QCoro::Task<QString> downloadCteNFe(QString cnpj, QString key) const;
    // As RestClient::lookUpCte, for the emitter's MDF-e.
    QCoro::Task<QString> lookUpMdfe(QString cnpj, QString filter) const;

    QUrl urlFor(const QString &path) const;

private:
    QString m_baseAddress;
};

} // namespace core
