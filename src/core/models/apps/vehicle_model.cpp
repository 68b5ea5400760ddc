/*
 * Reads the driver's vehicle map into VehicleModel and writes nothing back. Registration and
 * mileage keys are validated but discarded, and the model year accepts either a timestamp or a
 * whole number of seconds.
 */
#include "core/models/apps/vehicle_model.h"

#include "core/utils/field_reader.h"

namespace core {

using namespace fields;

namespace {

// Accepts an integer or a whole-number text such as "2015"; a text like "20.5" fails.
qint64 wholeNumber(const ValueMap &map, const QString &key) {
    const Value v = present(map, key);
    if (v.isInteger()) return v.toInteger();
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        if (ok) return n;
        fail(key, QStringLiteral("not a whole number: \"%1\"").arg(v.toString()));
    }
    fail(key, QStringLiteral("expected integer or numeric string, found %1").arg(v.kindName()));
}

} // namespace

VehicleModel VehicleModel::fromApi(const ValueMap &m) {
    VehicleModel v;
    v.categoria = text(m, "categoria");
    // An absent tara gives 0.0 instead of going through number.
    v.tara = isAbsent(m, "tara") ? 0.0 : number(m, "tara");
    v.carroceria = text(m, "carroceria");
    text(m, "renavam");
    v.placa = text(m, "placa");
    text(m, "chassi");
    v.modelo = text(m, "modelo");
    // A whole number counts as seconds since the Unix epoch, so 0 becomes the first instant of
    // 1970 UTC.
    if (present(m, "ano").isTimestamp()) v.ano = dateTime(m, "ano");
    else v.ano = QDateTime::fromSecsSinceEpoch(wholeNumber(m, "ano")); // local time
    if (!isAbsent(m, "quilometragem")) wholeNumber(m, "quilometragem");
    for (const char *key : {"imagem_frente", "imagem_lado", "imagem_fundo"}) optionalImage(m, key);
    return v;
}

VehicleModel VehicleModel::create() {
    VehicleModel v;
    v.ano = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    return v;
}

} // namespace core
