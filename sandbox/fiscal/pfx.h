#pragma once

#include <QByteArray>
#include <QString>

namespace sandbox::pfx {

// True when the PKCS#12 bytes open with the password and hold a key and a
// certificate; subject gets the certificate's subject line.
bool opens(const QByteArray &pfx, const QString &password, QString *subject = nullptr);

// The 14-digit CNPJ an e-CNPJ subject names ("CN=NAME:12345678000195"); "" without one.
QString subjectCnpj(const QString &subject);

// A small self-signed certificate with its key, as PKCS#12 protected by the
// password (for tests and the demo; made at run time, never stored here).
QByteArray makeSelfSigned(const QString &password, const QString &commonName);

} // namespace sandbox::pfx
