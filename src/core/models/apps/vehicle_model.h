#pragma once

#include "platform/firestore/value.h"

#include <QDateTime>
#include <QString>

namespace core {

// The driver's vehicle, written by the drivers' application; read only here.
class VehicleModel {
public:
    QString categoria;
    double tara = 0.0;
    QString carroceria;
    QString placa;
    QString modelo;
    QDateTime ano; // the model year

    static VehicleModel fromApi(const platform::firestore::ValueMap &map);
    static VehicleModel create();

    bool operator==(const VehicleModel &) const = default;
};

} // namespace core
