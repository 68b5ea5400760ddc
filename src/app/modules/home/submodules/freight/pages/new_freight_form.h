#pragma once

#include "core/models/apps/company_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/warehouse_model.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// What the new-freight form holds and the rules it saves by: the choice
// lists, the order of its checks, money text, and the record a valid form
// becomes. Widget-free, so the rules are tested as rules.
namespace new_freight {

const QStringList &cargoTypes();
const QStringList &truckBodies();
const QStringList &packings();

// The form's controls that a failed check can move the focus to, in the
// order the fields are laid out.
enum class Control {
    None,
    Cep,
    Logradouro,
    Numero,
    Complemento,
    Bairro,
    Cidade,
    Uf,
    Latitude,
    Longitude,
    LoadingStartDate,
    LoadingEndDate,
    LoadingStartHour,
    LoadingEndHour,
    DeliveryDate,
    DeliveryHour,
    Tara,
    Price,
    InvoiceNumber,
    CargoType,
    ReceiptSwitch,
    ClosedCargoSwitch,
};

struct Form {
    core::WarehouseModel warehouse = core::WarehouseModel::newInstance();
    QString cep, logradouro, numero, complemento, bairro, cidade, uf, latitude, longitude;
    QString loadingStartDate, loadingEndDate, loadingStartHour, loadingEndHour;  // "dd/MM/yyyy", "HH:mm"
    QString deliveryDate, deliveryHour;
    QString tara, price, invoiceNumber;
    QString cargoType = QStringLiteral("Granel Sólido");
    QString truckBody = QStringLiteral("Sider");
    QString packing = QStringLiteral("Batida");
    bool createLink = false;
    bool specialCargo = false;
    bool closedCargo = false;
    bool receiptRequired = false;
};

struct CheckFailure {
    QString text;
    Control focus = Control::None;
};

// The first failing check, in the form's fixed order; nullopt when the form
// may be saved. Emptiness is tested on the text as typed.
std::optional<CheckFailure> firstFailure(const Form &form, const QDate &today);

// "R$ 1.000,56" -> 1000.56: "R$ " and every "." removed, "," read as the
// decimal point; text that is not a number counts as 0.
double moneyFromText(const QString &text);
// 1000.5 -> "R$ 1.000,50".
QString moneyText(double value);
// A decimal number as the form shows it: 1500 -> "1500.0", -23.5629 -> "-23.5629".
QString decimalText(double value);
// The Tara field takes whole kilograms only: 27250 -> "27250", and a
// fraction shows rounded (27250.6 -> "27251"); the digits the field holds
// are never joined to a decimal point, so an edit never multiplies them.
QString taraText(double kilograms);
// A coordinate typed as free text, with "." or "," before the decimals;
// nullopt when it is not a finite number.
std::optional<double> coordinateFromText(const QString &text);

// The form filled from a stored freight (edit mode); the warehouse stays blank
// until the live list names it.
Form formFromFreight(const core::FreightModel &freight);

// The record a valid form saves. In edit mode the id, protocol and status
// history of the edited freight stay, and so does its Tara while the field
// still shows it as opened; in create mode the history is fresh with
// "publicado" done at now.
core::FreightModel freightFromForm(const Form &form, const core::FreightModel &edited, bool editMode,
                                   const core::CompanyModel &company, double distanceMetres, double latitude,
                                   double longitude, const QDateTime &now);

} // namespace new_freight
