#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

namespace core {

class CompanyModel;
class DriverModel;
class FreightModel;

// The TX2 text of one CT-e (model 57, layout 4.00), issued in the driver's
// name with the company as sender, recipient and taker.
class CteArchive {
public:
    // Every variable value of the text, already in its final form.
    struct Values {
        QString cUF;            // IBGE code of the driver's state
        QString cfop;           // as sent (interstate already applied)
        QString nCT;
        QString dhEmi;
        QString tpEmis;
        QString driverCityCode, driverCity, driverUf, driverStreet, driverNumber, driverComplement,
            driverDistrict, driverCep, driverPhone, driverCnpj, driverIe, driverName;
        QString pickupCityCode, pickupCity, pickupUf;
        QString deliveryCityCode, deliveryCity, deliveryUf;
        QString companyCnpj, companyIe, companyName, companyPhone, companyStreet, companyNumber, companyDistrict,
            companyCityCode, companyCity, companyCep, companyUf, companyEmail;
        QString price;
        QString cargoDetails;
        QString weight;
        QString nfeKey;
    };

    // City codes found by postal code, in the dialog's order.
    struct CityCodes {
        QString pickup, delivery, driver, company;
    };

    explicit CteArchive(const Values &values);

    // The values of one freight, its company and driver.
    static Values valuesFrom(const FreightModel &freight, const CompanyModel &company, const DriverModel &driver,
                             const CityCodes &cityCodes, const QString &chosenCfop, int nCT, const QString &nfeKey,
                             const QDateTime &issuedAt);

    // The CFOP codes and drop-down labels, in display order.
    static const QList<QPair<QString, QString>> &cfopOptions();

    QString tx2;
};

} // namespace core
