#pragma once

#include "core/models/apps/address_model.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace core {

// Postal-code lookup at ViaCEP, with the IBGE city code.
class ApiCep {
public:
    // The address of the postal code; the empty address when the service
    // answers with any status but 200. A 200 answer that is not an object or
    // lacks a text key (the service's answer for an unknown code) fails with a
    // DecodeError; a connection failure with a NetworkError.
    QCoro::Task<AddressModel> getViaCep(QString cep) const;

    // The request address for a code as typed: "." and "-" removed, the rest
    // percent-encoded as one path segment.
    static QUrl lookupUrl(const QString &cep);
    // Reads a 200 answer's body.
    static AddressModel addressFromReply(const QByteArray &body);
};

} // namespace core
