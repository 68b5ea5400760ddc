#pragma once

#include "core/models/apps/address_model.h"
#include "platform/errors.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace core {

// The service's own answer for a postal code it does not know ({"erro": ...}),
// apart from a reply that cannot be read at all.
class UnknownPostCode : public platform::DecodeError {
public:
    using platform::DecodeError::DecodeError;
};

// Postal-code lookup at ViaCEP, with the IBGE city code.
class ApiCep {
public:
    // The address of the postal code; the empty address when the service
    // answers with any status but 200. A 200 answer that is not an object or
    // lacks a text key fails with a DecodeError, an UnknownPostCode when it is
    // the service's answer for an unknown code; a connection failure with a
    // NetworkError.
    QCoro::Task<AddressModel> getViaCep(QString cep) const;

    // The request address for a code as typed: "." and "-" removed, the rest
    // percent-encoded as one path segment.
    static QUrl lookupUrl(const QString &cep);
    // Reads a 200 answer's body.
    static AddressModel addressFromReply(const QByteArray &body);
};

} // namespace core
