#pragma once

#include "sandbox/server/route.h"
#include "sandbox/viacep/places.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace sandbox {
class Services;
namespace peers {

// Pieces of records the peers write, built from the stored key tables.

// CPF and CNPJ digits with their check digits, from 9 and 12 digits.
QString cpfDigits(const QString &nineDigits);
QString cnpjDigits(const QString &twelveDigits);
QString formatCpf(const QString &digits); // 000.000.000-00

// An address map: "cep", "logradouro", "numero", "complemento", "bairro",
// "cidade", "uf", "ibge", "latitude", "longitude".
Json addressValue(const places::PostalAddress &place, qint64 numero, const QString &complemento = {});
// The postal address of a code the ViaCEP stand-in knows (throws when it
// does not), with the street and district given when its answer has none.
places::PostalAddress knownPlace(const QString &cepDigits, const QString &street = {}, const QString &district = {});

// The reviewer the review desk signs its states with.
Json reviewerValue();
// A review state item written whole; rejected: (piece name, label) pairs.
Json reviewItem(bool situacao, qint64 micros, const QString &remark,
                const QList<std::pair<QString, QString>> &rejected = {}, bool byReviewer = true);
// The seven review states; the listed ones hold.
Json reviewStatus(qint64 micros, const QStringList &holding);

// Plain pictures, drawn without fonts so they work without a GUI session.
QByteArray picture(int seed, int width, int height);
QByteArray receiptPhoto(const QString &protocol);

// A driver as the drivers' application registers one.
struct DriverProfile {
    QString id;
    QString nome;
    QString email;
    QString cpf;  // digits
    QString cnpj; // digits
    QString telefone;
    QString inscricaoEstadual;
    QString cep;  // digits, a code the ViaCEP stand-in knows
    qint64 numero = 0;
    QString placa;
    QString modelo;
    QString carroceria;
    QString categoria;
    int seed = 0;
    bool approved = true;
    QString recipientId;
};
// The n-th sample driver (0-based); ids, documents and plates differ per n.
DriverProfile sampleDriver(int n);
// Every key the driver reader checks, the ones it drops included.
Json driverFields(const DriverProfile &p, qint64 nowMicros);

// A company notification with all seven keys, not seen yet; returns its id.
QString notifyCompany(Services &s, const QString &companyId, const QString &tipo, const QString &titulo,
                      const QString &sentBy, const QString &objectId);

} // namespace peers
} // namespace sandbox
