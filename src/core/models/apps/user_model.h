#pragma once

#include "platform/firestore/document.h"

#include <QByteArray>
#include <QString>

namespace core {

// A company user ("usuarios"), and the company's responsible person.
class UserModel {
public:
    QString id;
    QString email;
    QString nome;
    QString telefone;
    QString cpf;         // formatted
    QString cnpjEmpresa; // formatted
    bool administrador = false;
    QString password; // in memory only, for sign-up; never stored
    QByteArray imagemPerfil;
    QByteArray documentoFrente;
    QByteArray documentoVerso;

    static UserModel fromDocument(const platform::firestore::Document &document);
    static UserModel fromMap(const platform::firestore::ValueMap &map);
    static UserModel create();
    platform::firestore::ValueMap toMap() const;

    bool operator==(const UserModel &) const = default;
};

} // namespace core
