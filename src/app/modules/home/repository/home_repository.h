#pragma once

#include "core/database/references.h"
#include "core/models/apps/company_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/notification_model.h"
#include "core/models/apps/user_model.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <functional>
#include <optional>

namespace platform::auth {
class FirebaseAuth;
}

// The company's newest notifications, newest first, and whether older ones
// may be left (as many records came as were asked for).
struct NewestNotifications {
    QList<core::NotificationModel> notifications;
    bool more = false;
};

// The workspace's access to the shared records: the signed-in user and the
// company, the company's notifications, the drivers and the notifications
// written into their records, the dashboard counts, and sign-out. Keeps no
// state between calls; failures of the database reach the caller.
class HomeRepository {
public:
    using Clock = std::function<QDateTime()>;

    HomeRepository(FiredartRefs refs, platform::auth::FirebaseAuth &auth);

    // "Now" of the dashboard counts; the local time unless a test sets it.
    void setClock(Clock clock) { _clock = std::move(clock); }

    // The user record of the signed-in account; the empty user when nobody is
    // signed in, the empty user carrying the account's e-mail when the account
    // has no record.
    QCoro::Task<core::UserModel> getCurrentUserData();
    // The company by its CNPJ, formatted or digits; the empty company when
    // there is none. Writes nothing.
    QCoro::Task<core::CompanyModel> getCompanyData(QString cnpj);
    // Sends corrected company data for review: the record's review states
    // change in place ("dados_incompletos" cleared, "em_analise" set) and the
    // editable keys are written. `company` must outlive the task.
    QCoro::Task<void> updateCompanyData(core::CompanyModel &company);
    // The driver with the copy of the first freight linked to them; the empty
    // driver when there is none.
    QCoro::Task<core::DriverModel> getDriverData(QString driverId);
    // The driver's own record only (no linked-freight copies); the empty
    // driver when there is none.
    QCoro::Task<core::DriverModel> getDriverRecord(QString driverId);

    platform::Stream<QList<core::NotificationModel>> streamCompanyNotifications(const QString &companyId) const;
    QCoro::Task<QList<core::NotificationModel>> getCompanyNotifications(QString companyId);
    // At most `count` of the company's notifications, the newest by
    // "enviado_em": what a first screen shows, however long the history.
    QCoro::Task<NewestNotifications> getNewestCompanyNotifications(QString companyId, int count);
    // Deletes "empresas" / enviado_para / "notificacoes" / id.
    QCoro::Task<void> deleteCompanyNotification(core::NotificationModel notification);
    // Marks as seen the company's notification with that id or, when there is
    // none, the company's message notifications of the chat with that id.
    QCoro::Task<void> visualizeANotification(QString companyId, QString notificationId);

    // Adds the notification to the record of the driver it is sent to, under
    // its id when it has one (kept across retries: one notification however
    // often it is sent), else under a new one.
    QCoro::Task<void> createANotification(core::NotificationModel notification);
    // The driver's message notification of the chat; the empty one when none.
    QCoro::Task<core::NotificationModel> getDriverNotification(QString driverId, QString chatId);

    // Asked before each read after the first: false once nobody waits for
    // the result, and the operation ends with what it has.
    using Wanted = std::function<bool()>;
    // Drivers responsible for the company's freights, once each, in the order
    // of the drivers collection, at most 9.
    QCoro::Task<QList<core::DriverModel>> getLastDrivers(QString companyId, Wanted wanted = {});
    // The same from the responsible drivers' ids already at hand: only those
    // drivers are read, in id order (the drivers collection's), nine at a
    // time until 9 are found.
    QCoro::Task<QList<core::DriverModel>> lastDriversOf(QStringList driverIds, Wanted wanted = {});
    // The distinct responsible drivers of the freights, in id order.
    static QStringList responsibleDrivers(const QList<core::FreightModel> &freights);
    // The drivers of these ids live, in the order of the ids, each once: one
    // document each, so the platform's size does not count. One that is
    // missing or does not read as a driver is left out (logged). The list
    // comes once every driver has answered, then on each change.
    platform::Stream<QList<core::DriverModel>> streamDrivers(QStringList ids) const;
    QCoro::Task<QList<core::DriverModel>> getDrivers(QStringList ids);

    // (0, 0) then (m, freights published in month m of this year), m = 1..12.
    QCoro::Task<QList<QPoint>> getMontlhyFreightCount(QString companyId);
    // (d, freights published on day d of this month), d = 1..31.
    QCoro::Task<QList<QPoint>> getDailyFreightCount(QString companyId);
    // The same counts of freights already at hand, for the day `today`.
    static QList<QPoint> monthlyCount(const QList<core::FreightModel> &freights, QDate today);
    static QList<QPoint> dailyCount(const QList<core::FreightModel> &freights, QDate today);
    QDate today() const { return now().date(); }

    void signOut();

    platform::auth::FirebaseAuth &auth() const { return *_auth; }

private:
    QCoro::Task<QList<core::FreightModel>> companyFreights(QString companyId);
    QDateTime now() const;

    FiredartRefs _refs;
    platform::auth::FirebaseAuth *_auth;
    Clock _clock;
};

// The access check shared by the login and the workspace: the "usuarios"
// record of an account. Reads the document named by the account's id first
// (the id sign-up writes), then looks for the e-mail with an equality query.
namespace user_records {
// nullopt for an empty id or a missing document.
QCoro::Task<std::optional<core::UserModel>> readById(FiredartRefs refs, QString userId);
// The first record whose "email" equals the text exactly; nullopt for an empty text or no match.
QCoro::Task<std::optional<core::UserModel>> findByEmail(FiredartRefs refs, QString email);
} // namespace user_records
