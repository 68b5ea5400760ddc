#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace sandbox {
class Services;

// A consistent marketplace to look at on a fresh local run: an approved
// company with its user and login, two warehouses, twelve drivers (ten
// approved), freights in every stage of their life, a chat, notifications,
// a complaint and ratings.
namespace demo {

struct DemoWorld {
    QString email;
    QString password; // generated at seed time; never built in
    QString userId;
    QString companyId;
    QStringList warehouseIds;
    QStringList driverIds;   // the approved ones first
    QStringList freightIds;  // from the just published one to the finished ones
    QMap<QString, QString> freightAt; // stage name ("publicado", "interesse", ..., "finalizado") -> freight id
    QString chatId;
    QString complaintId;
    // The approved drivers' digital certificates (name, CNPJ digits), written
    // beside the login file so the CT-e and MDF-e can be issued; their
    // password is generated at seed time too.
    QList<QPair<QString, QString>> certificateHolders;
    QString certificatePassword;
};

// The stage names of freightAt, in the order of a freight's life.
QStringList stageNames();

// Seeds the world; throws std::runtime_error when the folder already holds
// the demo company or its account.
DemoWorld seedDemoWorld(Services &services);

// Publishes one more freight of a company from its first warehouse and adds
// its protocol to the company's list; returns the freight id.
QString publishFreight(Services &services, const QString &companyId);

// The file in the data folder that keeps the demo login, readable only by
// its owner.
QString loginFileName();
// Writes it (replacing an older one), with the drivers' certificates in the
// folder "certificados" beside it; returns its path. Throws on failure.
QString writeLoginFile(const QString &dataDir, const DemoWorld &world);

// True when the folder does not exist or holds nothing yet.
bool isFreshDataFolder(const QString &dataDir);

// A folder's first start: seeds the world and keeps the generated login in
// the owner-only file; returns that file's path, or "" when the world could
// not be made (the sandbox serves without it). Says so on the log.
QString seedFirstStart(Services &services, const QString &dataDir);

} // namespace demo
} // namespace sandbox
