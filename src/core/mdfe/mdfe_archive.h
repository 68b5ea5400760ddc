#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace core {

class CompanyModel;
class DriverModel;
class FreightModel;

// The insurance data typed in the MDF-e dialog, sent exactly as typed.
struct MdfeInsurance {
    QString insurerName;
    QString insurerCnpj;
    QString policyNumber;
    QString endorsement;
};

// The TX2 text of one MDF-e (model 58, layout 3.00) of an interstate
// freight carrying one CT-e; the driver emits and drives, the company contracts.
class MDFeArchive {
public:
    struct Values {
        QString cUF;
        QString nMDF, cMDF;
        QString dhEmi;
        QString pickupUf, deliveryUf;
        QString driverCnpj, driverIe, driverName, driverStreet, driverNumber, driverComplement, driverDistrict,
            driverCityCode, driverCity, driverCep, driverUf, driverPhone, driverEmail, driverCpf;
        QString price;
        QString weight;
        QString pickupCep, deliveryCep;
        QString cargoTypeCode;
        QString deliveryCityCode, deliveryCity;
        QString cteKey;
        QString pickupCityCode, pickupCity;
        MdfeInsurance insurance;
        QString plate, vehicleWeight, vehicleTypeCode, bodyTypeCode;
        QString companyCnpj;
    };

    struct CityCodes {
        QString pickup, delivery, driver;
    };

    explicit MDFeArchive(const Values &values);

    static Values valuesFrom(const FreightModel &freight, const CompanyModel &company, const DriverModel &driver,
                             const CityCodes &cityCodes, int nMDF, int cMDF, const QString &cteKey,
                             const MdfeInsurance &insurance, const QDateTime &issuedAt);

    // The codes of the three tables; nullopt for a name outside them.
    static std::optional<QString> cargoTypeCode(const QString &tipoCarga);
    static std::optional<QString> vehicleTypeCode(const QString &categoria);
    static std::optional<QString> bodyTypeCode(const QString &carroceria);

    QString tx2;
};

} // namespace core
