/*
 * Declares the company record as a plain value type holding registration texts, address, logo
 * bytes, the responsible user, acceptance flags and cadastral status, with factories from a
 * document or blank and a conversion to a field map.
 */
#pragma once

#include "core/models/apps/address_model.h"
#include "core/models/apps/cadastral_status_model.h"
#include "core/models/apps/user_model.h"
#include "platform/firestore/document.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

namespace core {

// A shipper company ("empresas", keyed by its CNPJ digits).
class CompanyModel {
public:
    QString id;
    QString cnpj; // formatted
    QString razaoSocial;
    QString inscricaoEstadual;
    QDateTime dataAbertura;
    QString telefoneEmpresa;
    QString estado;
    QString ramoEmpresa;
    AddressModel endereco;
    QByteArray logoEmpresa;
    UserModel responsavel;
    bool politicasDePrivacidade = false;
    bool termosDeUso = false;
    QStringList protocolosFretes;
    CadastralStatusModel situacaoCadastral;

    static CompanyModel fromDocument(const platform::firestore::Document &document);
    static CompanyModel create();
    platform::firestore::ValueMap toMap() const;

    // Compares every member, nested models included.
    bool operator==(const CompanyModel &) const = default;
};

} // namespace core
