#pragma once

#include "app/modules/home/submodules/freight/repository/freight_error_text.h"
#include "core/database/references.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/freight_status_model.h"
#include "core/models/payments/order_model.h"
#include "platform/result.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <functional>

// The one place that reads and writes freights ("fretes"), the copies of
// linked freights under a driver ("motoristas"/id/"fretes_em_andamento"),
// a driver's "fretes_em_analise", a company's "protocolos_fretes" and the
// ratings. No cache: every call goes to the database.
//
// The drivers' application and the back end write the same freight
// documents, so the company's changes go out as field-path updates of the
// keys it owns, and every read-modify-write of a list or a whole record runs
// in a transaction: a step written by someone else between our read and our
// write is never put back to its old value.
//
// Failures of the database, of decoding and of the push service reach the
// caller (only createFreight turns them into a text); what was written
// before the failing step stays written. A step the freight's state does not
// allow fails with FreightRefused and writes nothing.
class FreightRepository {
public:
    // The three freight lists, by the freight's status history.
    enum class Listing { Available, InProgress, Finished };
    static bool inListing(const core::FreightModel &freight, Listing listing);
    // The company's freight documents live (every match).
    platform::Stream<QList<platform::firestore::Document>> streamCompanyFreights(const QString &companyId) const;

    using Clock = std::function<QDateTime()>;

    // The clock dates the status steps; the local time when none is given.
    explicit FreightRepository(FiredartRefs refs, Clock clock = {});

    // Every freight of the company, whatever its status, in query order.
    QCoro::Task<QList<core::FreightModel>> getFreightList(QString companyId);
    // The freight; the empty one (id "") when its document does not exist.
    QCoro::Task<core::FreightModel> getAFreight(QString freightId);
    // The same, but only when the freight belongs to the company: a freight id
    // written by another program (a notification, a complaint, a driver's
    // copy) never opens another company's freight.
    QCoro::Task<core::FreightModel> getACompanyFreight(QString companyId, QString freightId);
    // Live; a deleted freight is an error event.
    platform::Stream<core::FreightStatusModel> streamFreightStatus(const QString &freightId) const;
    platform::Stream<core::FreightModel> streamFreightData(const QString &freightId) const;

    // "publicado" done, "vinculado" not done.
    QCoro::Task<QList<core::FreightModel>> getAvailableFreights(QString companyId);
    // "publicado" and "vinculado" done, "finalizado" not done (a delivery
    // awaiting the payout stays here).
    QCoro::Task<QList<core::FreightModel>> getInProgressFreight(QString companyId);
    // "finalizado" done with "repasse_realizado".
    QCoro::Task<QList<core::FreightModel>> getFinishedFreights(QString companyId);

    // Draws a protocol not yet in the company's "protocolos_fretes" and adds
    // the freight together with the longer list, atomically. true, or the
    // error's text; a company record without a protocol list is an error.
    // The freight's id is the caller's when it has one (newFreightId), kept
    // across the retries of one publish: a retry that finds the freight it
    // stored before (its answer was lost) keeps it and its protocol, takes
    // the form as it is now and reports success.
    QCoro::Task<platform::Result<bool>> createFreight(QString companyId, core::FreightModel freight);
    // A fresh freight id, for a publish to keep across its retries.
    QString newFreightId() const;
    // Writes the keys the company edits; the keys the other programs and the
    // status operations own (status, driver, interest, views, receipt photo,
    // payment) keep what is stored. Refused once a driver is linked, and for
    // a freight deleted meanwhile (it is not brought back).
    QCoro::Task<void> updateFreight(core::FreightModel freight);

    // Links the driver to the driver's current freight: "vinculado" done,
    // the responsible driver, the driver's copy, then the push message.
    // Checked against the stored freight and driver in the same transaction:
    // a freight another driver holds, a driver no longer approved or no
    // longer interested is refused; a freight this driver already holds is
    // left as it is. replacing: the driver the screen saw linked, unlinked
    // in the same commit (a refused link leaves him linked); a freight whose
    // driver is anyone else is refused with kTakenByAnother. linkedAt: when
    // the action started, kept across its retries: a retry that finds the
    // link dated so made it itself, lost the answer, and sends the pushes
    // now; a link dated otherwise was someone else's, who sent them.
    QCoro::Task<void> addDriverToFreight(core::DriverModel driver, QString replacing = {}, QDateTime linkedAt = {});
    // Returns the driver's current freight to the published state: every
    // step after "publicado", the responsible driver and the driver's
    // interest cleared; the driver's copy deleted and the freight taken out
    // of the driver's "fretes_em_analise"; then the push. A pending payment
    // order stays, so a late payment still finds its freight. Refused (see
    // unlinkRefusal) once the cargo was collected, paid, delivered or
    // finished, or when the freight's driver is someone else. A freight that
    // no longer exists: nothing written, nothing sent.
    QCoro::Task<void> removeDriverFromFreight(core::DriverModel driver);
    // Why the driver cannot be unlinked from the freight as stored; "" when
    // the unlinking is allowed.
    static QString unlinkRefusal(const core::FreightModel &freight, const QString &driverId);
    // Stores the order just created at the payment service as the freight's
    // "pagamento", unless the freight already holds one with a Pix code or
    // a closed one (the back end's, or one stored meanwhile). true when
    // stored.
    QCoro::Task<bool> storePaymentOrder(QString freightId, core::OrderModel order);

    // Each puts the new items into status at once (the caller's object shows
    // the new state), then writes only those steps, in a transaction that
    // requires the stored freight to be still the driver's and the step to
    // be due (FreightRefused otherwise); a step found done already succeeds.
    // Pickup: the driver reported it at the warehouse.
    QCoro::Task<void> confirmCargoCollected(QString driverId, QString freightId, core::FreightStatusModel &status);
    // Delivery route: pickup confirmed and the payment paid.
    QCoro::Task<void> startDeliveryRoute(QString driverId, QString freightId, core::FreightStatusModel &status);
    // "entrega_realizada" done and "finalizado" not done with
    // "aguardando_repasse", once the delivery route started; then the
    // driver's copy takes the stored freight.
    QCoro::Task<void> confirmCargoDelivered(QString driverId, QString freightId, core::FreightStatusModel &status);

    // Takes the freight out of every driver's "fretes_em_analise" and out of
    // the company's protocols and deletes it, all in one commit: a failure
    // changes nothing. Refused while a driver is linked (the driver's copy
    // would outlive its freight); a freight already gone: nothing written.
    QCoro::Task<void> deleteFreight(core::FreightModel freight);

    // The "ratings" values, in the order read.
    QCoro::Task<QList<double>> fetchCompanyRatings(QString companyId);
    QCoro::Task<QList<double>> fetchDriverRatings(QString driverId);
    // Stored under ratingId, which the caller chooses once and keeps across
    // its retries: a retry after a lost answer finds its own rating (and
    // gives it the stars now chosen) instead of storing a second one.
    QCoro::Task<void> addRatingToDriver(QString driverId, QString ratingId, QString message, double rating);

    static const QString kTakenByAnother;
    static const QString kDriverNotApproved;
    static const QString kDriverNotInterested;
    static const QString kLinkedCannotDelete;
    static const QString kLinkedCannotEdit;
    static const QString kReplacedMeanwhile;
    static const QString kFreightGone;
    static const QString kNotCreated;
    static const QString kNoLongerLinked;

    // The body of the linked-driver push message.
    static QString linkedMessageBody(const QString &corporateName, const QString &protocol);
    // The keys updateFreight leaves alone.
    static const QStringList &keysOwnedElsewhere();

private:
    QCoro::Task<QList<core::FreightModel>> listByState(QString companyId, Listing listing);
    QCoro::Task<QList<double>> ratingsOf(platform::firestore::CollectionReference ratings);
    QDateTime now() const;
    // "" when the step is due, kStepDone when it is done already, else the refusal.
    using StepCheck = std::function<QString(const core::FreightModel &)>;
    static const QString kStepDone;
    QCoro::Task<void> runStep(QString driverId, QString freightId, StepCheck check, platform::firestore::ValueMap paths);
    core::FreightStatusItemModel doneNow() const;

    FiredartRefs _refs;
    Clock _clock;
};
