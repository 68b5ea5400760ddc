#pragma once

// The sandbox as the program embeds it: a module (drovana_embedded_sandbox)
// the program loads only when a client first needs a service, so a start
// that shows the login window and goes no further never maps the stand-in,
// its database or its gRPC server. Everything here is header-only: the
// program includes it without linking the sandbox.

#include "sandbox/store/credentials.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace sandbox::embedded {

using SettingList = QList<QPair<QString, QString>>;

class Embedded {
public:
    virtual ~Embedded() = default;
    // Opens the folder and serves on 127.0.0.1 (port 0: a free one); Listen
    // waits for startListen(). A folder's first start outside tests also
    // seeds the demo world before the first request is answered. False,
    // with the reason, when it cannot serve.
    virtual bool start(const QString &dataDir, quint16 port, QString *error) = 0;
    // Every client setting that points at this sandbox.
    virtual SettingList clientSettings() const = 0;
    virtual QUrl baseUrl() const = 0;
    virtual QString dataDir() const = 0;
    // 0 until startListen(); startListen() gives 0 when Listen cannot serve.
    virtual quint16 listenPort() const = 0;
    virtual quint16 startListen() = 0;
    // The number the support button calls on the sandbox.
    virtual QString supportPhone() const = 0;
};

inline constexpr char moduleName[] = "drovana_embedded_sandbox";
// extern "C" Embedded *drovana_create_embedded_sandbox(): a new, stopped sandbox.
inline constexpr char createEntry[] = "drovana_create_embedded_sandbox";
using Create = Embedded *(*)();

inline QString projectId() { return QStringLiteral("drovana-sandbox"); }

// What the clients are created with: fixed for a folder once its
// credentials exist, so known before the sandbox runs.
inline SettingList identitySettings(const QString &apiKey, const QString &appId, const QString &projectNumber) {
    return {
        {QStringLiteral("firebase.apiKey"), apiKey},
        {QStringLiteral("firebase.projectId"), projectId()},
        {QStringLiteral("firebase.appId"), appId},
        {QStringLiteral("firebase.messagingSenderId"), projectNumber},
        {QStringLiteral("firebase.storageBucket"), projectId() + QStringLiteral(".appspot.com")},
    };
}

// The folder's identity settings read from its credentials file, or nothing
// when the folder has not got them all yet (it has never been started).
inline std::optional<SettingList> folderIdentity(const QString &dataDir) {
    QFile file(QDir(dataDir).filePath(Credentials::fileName()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonObject values = QJsonDocument::fromJson(file.readAll()).object();
    const QString apiKey = values.value(QStringLiteral("firebaseApiKey")).toString();
    const QString appId = values.value(QStringLiteral("firebaseAppId")).toString();
    const QString projectNumber = values.value(QStringLiteral("projectNumber")).toString();
    if (apiKey.isEmpty() || appId.isEmpty() || projectNumber.isEmpty()) return std::nullopt;
    return identitySettings(apiKey, appId, projectNumber);
}

// The client settings a running sandbox gives besides the identity ones:
// reading any of them is what starts it.
inline QStringList serviceKeys() {
    return {
        QStringLiteral("firestore.baseUrl"),
        QStringLiteral("firestore.listenPort"),
        QStringLiteral("auth.baseUrl"),
        QStringLiteral("auth.secureTokenBaseUrl"),
        QStringLiteral("pagarme.baseUrl"),
        QStringLiteral("pagarme.secretKey"),
        QStringLiteral("pagarme.platformRecipientId"),
        QStringLiteral("fcm.baseUrl"),
        QStringLiteral("fcm.serverKey"),
        QStringLiteral("maps.baseUrl"),
        QStringLiteral("maps.geocodingBaseUrl"),
        QStringLiteral("maps.apiKey"),
        QStringLiteral("viacep.baseUrl"),
        QStringLiteral("tecnospeed.baseUrl"),
        QStringLiteral("tecnospeed.email"),
        QStringLiteral("tecnospeed.password"),
        QStringLiteral("tecnospeed.groupNumber"),
        QStringLiteral("tecnospeed.basicCredentials"),
        QStringLiteral("tecnospeed.accountPort"),
        QStringLiteral("tecnospeed.managerPort"),
    };
}

} // namespace sandbox::embedded
