#pragma once

#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/freight_status_model.h"
#include "core/models/payments/order_model.h"
#include "platform/result.h"
#include "platform/firestore/document.h"
#include "platform/stream.h"

#include <QHash>

#include <QCoroTask>
#include <coroutine>
#include <vector>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <memory>

class FreightRepository;
class QVariantAnimation;

namespace platform::desktop {
class KeyValueStore;
}

// Drives the page view of the three freight lists: the position moves
// towards the target page over the animation; the view follows position().
class FreightPageController : public QObject {
    Q_OBJECT
public:
    explicit FreightPageController(int initialPage = 0, QObject *parent = nullptr);

    // Where the view is now, in pages (fractions while moving).
    double position() const { return _position; }
    // The page the view shows or is moving to.
    int targetPage() const { return _target; }
    bool isAnimating() const;

    // A linear move to page over durationMs; 0 jumps.
    void animateToPage(int page, int durationMs);
    void jumpToPage(int page) { animateToPage(page, 0); }

Q_SIGNALS:
    void positionChanged(double position);

private:
    void setPosition(double position);

    double _position;
    int _target;
    QVariantAnimation *_animation;
};

// The observable state of the freight area: the company's freights (for
// the workspace search), which heading and list the freight section shows,
// the driver chosen in the linking dialog with the ticks of its rows, the
// company's and a driver's rating averages, and the fiscal dialogs' busy
// flag. Every freight read and write passes through to FreightRepository
// unchanged; errors reach the caller and a failed action leaves its field
// as it was. Each part of the state has its own change signal, told once when
// an action that really changed it ends.
class FreightController : public QObject {
    Q_OBJECT
public:
    // The store keeps the "frete_<id>" rating flags; the program's store
    // (KeyValueStore::current()) when none is given.
    explicit FreightController(std::shared_ptr<FreightRepository> repository,
                               std::shared_ptr<platform::desktop::KeyValueStore> store = {}, QObject *parent = nullptr);
    ~FreightController() override;

    // Observable fields, in order.
    FreightPageController *freightPageController() const { return _freightPageController; }
    int mainCurrentPage() const { return _mainCurrentPage; }
    bool isLoading() const { return _isLoading; }
    int freightsCurrentPage() const { return _freightsCurrentPage; }
    const QList<core::FreightModel> &freights() const { return _freights; }
    const core::DriverModel &selectedDriverToLink() const { return _selectedDriverToLink; }
    const QList<bool> &driverIndexList() const { return _driverIndexList; }
    double driverRating() const { return _driverRating; }
    double companyRating() const { return _companyRating; }
    int totalDriverEvaliations() const { return _totalDriverEvaliations; }
    int totalCompanyEvaliations() const { return _totalCompanyEvaliations; }

    // Synchronous actions.
    void changeFreightCurrentPage(int page);
    void changeFreightMainCurrentPage(int page);
    bool changeLoadingState();
    void changeSelectedDriver(const core::DriverModel &driver);
    // Written into the chosen driver itself; screens are not told.
    void fillSelectedDriver(const QString &driverId, const QString &driverName);
    // The freight becomes the chosen driver's current freight and gets a
    // fresh "vinculado" item (in both); screens are not told.
    void addInProgressFreightToLInkedDriver(core::FreightModel &freight);
    void clearSelectedDriversIndexList();
    void fillSelectedDriversIndexList(int count);
    // At most one row ticked; tapping the ticked row clears it.
    void changeSelectedDriverIndex(int index);

    // Asynchronous actions.
    // Follows the company's freights live from then on (`freights` applies
    // each change as it comes); ends once the first list is in. Where they
    // cannot be followed, reads them once instead.
    QCoro::Task<void> updateFreightList(QString companyId);
    // The company's freights as followed live; nullptr while they are not.
    const QList<core::FreightModel> *heldFreights(const QString &companyId) const;
    // 0.0 without ratings, the count then keeps its value.
    QCoro::Task<double> calculateCompanyRatingAverage(QString companyId);
    QCoro::Task<void> updateCompanyRating(QString companyId);
    QCoro::Task<double> calculateDriverRatingAverage(QString driverId);
    QCoro::Task<void> updateDriverRating(QString driverId);
    // Ends when the rating is stored; a failure reaches the caller, so the
    // screen never takes a lost rating for a sent one. ratingId is kept by
    // the caller across its retries.
    QCoro::Task<void> addRatingToDriver(QString driverId, QString ratingId, QString message, double rating);

    // Once set, getFreight gives only the freights of the company this names
    // (the empty freight for any other); the workspace sets it to its company.
    void limitToCompany(std::function<QString()> currentCompanyId) { _currentCompanyId = std::move(currentCompanyId); }

    // Plain methods: the repository's results unchanged. The writes that
    // add, change or remove a freight of a list (creating, updating,
    // deleting, linking, unlinking) also tell freightsWritten and read
    // `freights` again, so the lists and the search follow at once.
    QCoro::Task<core::FreightModel> getFreight(QString freightId);
    QCoro::Task<QList<core::FreightModel>> getFreightList(QString companyId);
    QCoro::Task<QList<core::FreightModel>> getAvailableFreightList(QString companyId);
    QCoro::Task<QList<core::FreightModel>> getInProgressFreight(QString companyId);
    QCoro::Task<QList<core::FreightModel>> getFinishedFreights(QString companyId);
    platform::Stream<core::FreightStatusModel> streamFreightStatus(const QString &freightId) const;
    platform::Stream<core::FreightModel> streamFreight(const QString &freightId) const;
    QCoro::Task<platform::Result<bool>> createFreight(QString companyId, core::FreightModel freight);
    QCoro::Task<void> updateFreight(core::FreightModel freight);
    // A fresh id for a freight to publish, kept across the publish's retries.
    QString newFreightId() const;
    // See FreightRepository::addDriverToFreight for replacing and linkedAt.
    QCoro::Task<void> addDriverToFreight(core::DriverModel driver, QString replacing = {}, QDateTime linkedAt = {});
    QCoro::Task<void> removeDriverFromFreight(core::DriverModel driver);
    QCoro::Task<void> confirmCargoCollected(QString driverId, QString freightId, core::FreightStatusModel &status);
    QCoro::Task<void> startDeliveryRoute(QString driverId, QString freightId, core::FreightStatusModel &status);
    QCoro::Task<void> confirmCargoDelivered(QString driverId, QString freightId, core::FreightStatusModel &status);
    QCoro::Task<void> deleteFreight(core::FreightModel freight);
    QCoro::Task<bool> storePaymentOrder(QString freightId, core::OrderModel order);

    // The rating prompt of a freight, kept on this computer under
    // "frete_" + freight id: true (a missing key too) while it is still to be asked.
    static QString ratingVisibilityKey(const QString &freightId);
    bool loadRatingVisibility(const QString &freightId) const;
    void saveRatingVisibility(const QString &freightId, bool visible);

    // How long a move of the list pages takes.
    static constexpr int pageAnimationMs = 300;

    FreightRepository &repository() const { return *_repository; }

Q_SIGNALS:
    // mainCurrentPage or freightsCurrentPage.
    void pagesChanged();
    void loadingChanged();
    // `freights`, the company's freights the search looks in.
    void freightsChanged();
    // The driver chosen in the linking dialog or its rows' ticks.
    void linkingChanged();
    // The company's or a driver's rating average or count.
    void ratingsChanged();
    // A freight of the company was created, changed or deleted.
    void freightsWritten();
    // The freights followed live changed (or stopped being followed).
    void heldFreightsChanged();
    // The first list of a follow arrived, or the follow failed.
    void followSettled();

private:
    class ActionScope;
    enum Part : unsigned {
        pages = 1u << 0,
        loading = 1u << 1,
        list = 1u << 2,
        linking = 1u << 3,
        ratings = 1u << 4,
    };
    void tell(unsigned parts);
    platform::desktop::KeyValueStore &store() const;
    // Tells the lists and reads `freights` again in the background.
    void afterWrite(const QString &companyId);
    void follow(const QString &companyId);
    void applySnapshot(const QList<platform::firestore::Document> &docs);
    void stopFollowing();
    QCoro::Task<QList<core::FreightModel>> listed(QString companyId, int listing);

    std::shared_ptr<FreightRepository> _repository;
    std::shared_ptr<platform::desktop::KeyValueStore> _store;
    std::function<QString()> _currentCompanyId;

    FreightPageController *_freightPageController;
    int _mainCurrentPage = 0;
    bool _isLoading = false;
    int _freightsCurrentPage = 0;
    QList<core::FreightModel> _freights;
    // The follow: its company, whether its first list is in, and each
    // document decoded at its last update time, so a change decodes only
    // the documents that changed.
    QString _followed;
    bool _followLive = false;
    bool _destroying = false;
    // Reads waiting for the follow to settle; each is resumed once: when it
    // settles, after a while, or when this controller goes.
    struct SettleWait;
    std::vector<std::coroutine_handle<>> _settleWaiters;
    void releaseSettleWaiters();
    platform::Subscription _follow;
    // Where a followed freight stands in its list, at the update time it
    // was decoded at: the list holds the one copy of each freight.
    struct Known {
        qint64 updateTime = 0;
        qsizetype at = 0;
    };
    QHash<QString, Known> _known;
    struct Decoded {
        qint64 updateTime = 0;
        core::FreightModel freight;
    };
    // A snapshot being applied a slice at a time, so thousands of freights
    // decoded at once never hold the window's input; a newer snapshot takes
    // its place and keeps what it decoded (`carried`).
    struct Applying {
        QList<platform::firestore::Document> docs;
        qsizetype next = 0;
        QHash<QString, Known> known; // into `freights`
        QList<core::FreightModel> freights;
        QHash<QString, Decoded> carried;
        bool differs = false;
        int ticket = 0;
    };
    std::optional<Applying> _applying;
    int _applyTickets = 0;
    void applySlice();
    core::DriverModel _selectedDriverToLink;
    QList<bool> _driverIndexList;
    double _driverRating = 0.0;
    double _companyRating = 0.0;
    int _totalDriverEvaliations = 0;
    int _totalCompanyEvaliations = 0;
};
