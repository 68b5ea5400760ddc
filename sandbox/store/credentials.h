#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace sandbox {

// The sandbox-only keys and credentials of one data folder. Each is made at
// random the first time the folder is used and kept in credentials.json
// (owner read/write only); none is built into the program.
class Credentials {
public:
    // Loads the file in dataDir, adding any credential it lacks.
    static Credentials loadOrCreate(const QString &dataDir);
    static QString fileName() { return QStringLiteral("credentials.json"); }

    QString value(const QString &name) const { return m_values.value(name); }
    QStringList names() const { return m_values.keys(); }

    // Signs the ID tokens; never leaves the sandbox.
    QByteArray idTokenSecret() const;
    // Required in the X-Sandbox-Admin header by the /__sandbox endpoints.
    QString adminKey() const { return value(QStringLiteral("adminKey")); }

    QString firebaseApiKey() const { return value(QStringLiteral("firebaseApiKey")); }
    QString projectNumber() const { return value(QStringLiteral("projectNumber")); }
    QString firebaseAppId() const { return value(QStringLiteral("firebaseAppId")); }
    QString paymentSecretKey() const { return value(QStringLiteral("paymentSecretKey")); }
    QString paymentPlatformRecipientId() const { return value(QStringLiteral("paymentPlatformRecipientId")); }
    QString pushServerKey() const { return value(QStringLiteral("pushServerKey")); }
    QString mapsApiKey() const { return value(QStringLiteral("mapsApiKey")); }
    QString fiscalEmail() const { return value(QStringLiteral("fiscalEmail")); }
    QString fiscalPassword() const { return value(QStringLiteral("fiscalPassword")); }
    QString fiscalGroupNumber() const { return value(QStringLiteral("fiscalGroupNumber")); }
    QString fiscalBasicUser() const { return value(QStringLiteral("fiscalBasicUser")); }
    QString fiscalBasicPassword() const { return value(QStringLiteral("fiscalBasicPassword")); }
    // base64("user:password"), as the fiscal service's Basic header carries it.
    QString fiscalBasicCredentials() const;

private:
    QHash<QString, QString> m_values;
};

} // namespace sandbox
