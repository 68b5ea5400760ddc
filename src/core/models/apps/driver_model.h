#pragma once

#include "core/models/apps/address_model.h"
#include "core/models/apps/cadastral_status_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/vehicle_model.h"
#include "core/models/payments/recipient_model.h"
#include "platform/firestore/document.h"

#include <QByteArray>
#include <QStringList>

namespace core {

// A truck driver of "motoristas". The drivers' application owns the
// document; this system never writes it whole.
class DriverModel {
public:
    QString id;
    QString cpf;  // formatted
    QString email;
    QString nome;
    QString cnpj; // formatted
    QString inscricaoEstadual;
    QString telefone;
    AddressModel endereco;
    VehicleModel veiculo;
    bool veiculoPossuiSeguro = false;
    QByteArray imagemPerfil;
    FreightModel currentFreight; // not stored in the driver document
    QStringList fretesEmAnalise;
    QString firebaseMessagingToken;
    CadastralStatusModel status;
    RecipientModel dadosRecebedor;

    static DriverModel fromDocument(const platform::firestore::Document &document);
    static DriverModel create();

    bool operator==(const DriverModel &) const = default;
};

} // namespace core
