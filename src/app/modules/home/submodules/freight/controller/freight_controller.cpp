/*
 * Holds the freight area's observable state and passes freight reads and writes through to
 * FreightRepository. Synchronous actions and most asynchronous ones open an ActionScope, which
 * gathers the Part bit of each field that really changed and emits the matching signals once when
 * the scope ends. updateFreightList starts a live follow of one company's freights; each snapshot
 * goes through applySnapshot and applySlice, which decode at most 64 documents per event-loop
 * turn, reuse freights whose update time is unchanged, and replace `_freights` only when the
 * result differs. The list getters answer from the followed freights while heldFreights has them,
 * and list-changing writes call afterWrite to signal and read again.
 */
#include "app/modules/home/submodules/freight/controller/freight_controller.h"

#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "platform/desktop/key_value_store.h"
#include "platform/errors.h"
#include "platform/http/redaction.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QDebug>
#include <QEasingCurve>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

using core::DriverModel;
using core::FreightModel;
using core::FreightStatusItemModel;
using core::FreightStatusModel;

// ---- FreightPageController

FreightPageController::FreightPageController(int initialPage, QObject *parent)
    : QObject(parent), _position(initialPage), _target(initialPage), _animation(new QVariantAnimation(this)) {
    // Linear, so the position advances evenly from start to end; each animated value goes through
    // setPosition, which drops repeats.
    _animation->setEasingCurve(QEasingCurve::Linear);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setPosition(v.toDouble()); });
}

bool FreightPageController::isAnimating() const { return _animation->state() == QAbstractAnimation::Running; }

void FreightPageController::animateToPage(int page, int durationMs) {
    // Stopping first keeps a move that is still running from writing positions after the new
    // target is set.
    _animation->stop();
    _target = page;
    // A zero or negative duration, or a position already within 1e-9 of the page, jumps instead.
    // For example, at 1.0 asked for page 1: no animation runs and, the value being equal, no
    // signal is sent.
    if (durationMs <= 0 || std::abs(_position - page) < 1e-9) {
        setPosition(page);
        return;
    }
    // The move starts from the current, possibly fractional, position: a move to 2 interrupted at
    // 0.4 carries on from 0.4 rather than snapping back.
    _animation->setStartValue(_position);
    _animation->setEndValue(double(page));
    _animation->setDuration(durationMs);
    _animation->start();
}

void FreightPageController::setPosition(double position) {
    // An exact comparison, so a repeated animation value or a jump to where the view already is
    // sends nothing.
    if (position == _position) return;
    _position = position;
    Q_EMIT positionChanged(position);
}

// ---- FreightController

// Tells, once when the action ends, each part whose field it really changed.
class FreightController::ActionScope {
public:
    explicit ActionScope(FreightController *controller) : _controller(controller) {}
    // Signals are told here, at the end of the action, including when a coroutine's frame ends or
    // an exception unwinds it; the QPointer skips them when the controller was deleted while a
    // coroutine was suspended.
    ~ActionScope() {
        if (_controller && _parts) _controller->tell(_parts);
    }
    ActionScope(const ActionScope &) = delete;
    ActionScope &operator=(const ActionScope &) = delete;

    template <class T, class U>
    void set(Part part, T &field, U &&value) {
        // Only a value that differs marks its part, so setting a field to what it already holds
        // tells nobody; T must compare with U through ==.
        if (field == value) return;
        field = std::forward<U>(value);
        _parts |= part;
    }
    // For changes made in place, where set's compare-and-assign does not fit.
    void markChanged(Part part) { _parts |= part; }

private:
    QPointer<FreightController> _controller;
    unsigned _parts = 0;
};

// The signals go out in this fixed order, whatever order the fields changed in.
void FreightController::tell(unsigned parts) {
    if (parts & Part::pages) Q_EMIT pagesChanged();
    if (parts & Part::loading) Q_EMIT loadingChanged();
    if (parts & Part::list) Q_EMIT freightsChanged();
    if (parts & Part::linking) Q_EMIT linkingChanged();
    if (parts & Part::ratings) Q_EMIT ratingsChanged();
}

namespace {

// The average of the values and their count; nullopt without values.
std::optional<std::pair<double, int>> averageOf(const QList<double> &values) {
    // Without values there is no average, so callers skip the division by zero and keep their
    // counts. With {4, 5} the result is (4.5, 2).
    if (values.isEmpty()) return std::nullopt;
    double sum = 0.0;
    for (double v : values) sum += v;
    return std::make_pair(sum / double(values.size()), int(values.size()));
}

// Nobody awaits this task, so its errors are logged here instead of reaching a caller; a
// controller already gone ends it before any read.
QCoro::Task<void> refreshInBackground(QPointer<FreightController> controller, QString companyId) {
    if (!controller) co_return;
    try {
        co_await controller->updateFreightList(companyId);
    } catch (const std::exception &e) {
        qDebug().noquote() << "reading the freights again failed:" << platform::loggableText(e);
    }
}

} // namespace

// The page controller is a child of this object, and the driver to link starts as
// DriverModel::create().
FreightController::FreightController(std::shared_ptr<FreightRepository> repository,
                                     std::shared_ptr<platform::desktop::KeyValueStore> store, QObject *parent)
    : QObject(parent),
      _repository(std::move(repository)),
      _store(std::move(store)),
      _freightPageController(new FreightPageController(0, this)),
      _selectedDriverToLink(DriverModel::create()) {
    // Queued: a waiting read goes on from the event loop, never inside the
    // stream's callback, where its caller could drop this controller.
    connect(this, &FreightController::followSettled, this, &FreightController::releaseSettleWaiters,
            Qt::QueuedConnection);
}

FreightController::~FreightController() {
    // A read waiting for the follow to settle would never be resumed once
    // this object is gone: it is let go now, and ends without reading.
    _destroying = true;
    releaseSettleWaiters();
}

// An awaiter that always suspends and parks its coroutine in _settleWaiters; it resumes with
// nothing, so the resumed code must itself check whether the controller is still there.
struct FreightController::SettleWait {
    FreightController *controller;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { controller->_settleWaiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

void FreightController::releaseSettleWaiters() {
    // std::exchange empties the list before resuming, so a waiter that waits again joins a fresh
    // list, and a later release (the 15-second timer, say) does not resume the same handle twice.
    for (std::coroutine_handle<> waiter : std::exchange(_settleWaiters, {})) waiter.resume();
}

platform::desktop::KeyValueStore &FreightController::store() const {
    return _store ? *_store : platform::desktop::KeyValueStore::current();
}

// ---- Synchronous actions

void FreightController::changeFreightCurrentPage(int page) {
    ActionScope scope(this);
    // The animation starts before the field is set; pagesChanged is emitted once when the scope
    // ends, while the animation keeps moving afterwards.
    _freightPageController->animateToPage(page, pageAnimationMs);
    scope.set(Part::pages, _freightsCurrentPage, page);
}

void FreightController::changeFreightMainCurrentPage(int page) {
    ActionScope scope(this);
    scope.set(Part::pages, _mainCurrentPage, page);
}

bool FreightController::changeLoadingState() {
    ActionScope scope(this);
    // Toggles and returns the new value: from false it becomes true, returns true and tells
    // loadingChanged.
    scope.set(Part::loading, _isLoading, !_isLoading);
    return _isLoading;
}

void FreightController::changeSelectedDriver(const DriverModel &driver) {
    ActionScope scope(this);
    scope.set(Part::linking, _selectedDriverToLink, driver);
}

void FreightController::fillSelectedDriver(const QString &driverId, const QString &driverName) {
    _selectedDriverToLink.id = driverId;
    _selectedDriverToLink.nome = driverName;
}

void FreightController::addInProgressFreightToLInkedDriver(FreightModel &freight) {
    const FreightStatusItemModel linked{true, QDateTime::currentDateTime(), QString()};
    freight.statusFrete.vinculado = linked;
    _selectedDriverToLink.currentFreight = freight;
}

void FreightController::clearSelectedDriversIndexList() {
    ActionScope scope(this);
    // An empty list has nothing to clear and sends no signal.
    if (_driverIndexList.isEmpty()) return;
    _driverIndexList.clear();
    scope.markChanged(Part::linking);
}

void FreightController::fillSelectedDriversIndexList(int count) {
    ActionScope scope(this);
    // The list only grows: one already at count or longer is left as it is. With 2 rows and count
    // 5, three unticked rows are added and linkingChanged is told.
    if (_driverIndexList.size() >= count) return;
    while (_driverIndexList.size() < count) _driverIndexList.append(false);
    scope.markChanged(Part::linking);
}

void FreightController::changeSelectedDriverIndex(int index) {
    ActionScope scope(this);
    if (index < 0 || index >= _driverIndexList.size()) return;
    // Changed on a copy so set can compare old against new. With [false, true, false], index 1
    // gives all false and index 2 gives [false, false, true]; an index out of range is ignored.
    QList<bool> ticks = _driverIndexList;
    const bool ticked = !ticks[index];
    for (int i = 0; i < ticks.size(); ++i) ticks[i] = (i == index) && ticked;
    scope.set(Part::linking, _driverIndexList, std::move(ticks));
}

// ---- Asynchronous actions

QCoro::Task<void> FreightController::updateFreightList(QString companyId) {
    // Checked after each suspension, since the controller can be destroyed while a read is
    // waiting.
    QPointer<FreightController> self(this);
    // An empty company skips the follow and makes one plain read of the repository.
    if (!companyId.isEmpty()) {
        // A different company restarts the follow; the same one keeps the follow already running.
        if (_followed != companyId) follow(companyId);
        if (!_followLive && !_followed.isEmpty()) {
            // A follow that does not answer in time leaves a read to do the work.
            QTimer::singleShot(std::chrono::seconds(15), this, [this] { releaseSettleWaiters(); });
            co_await SettleWait{this};
            // While the destructor resumes waiters, QObject's destructor has not yet run, so the
            // QPointer still points here; _destroying is what tells this case apart.
            if (!self || self->_destroying) co_return;
        }
        // Once the follow is live for this company it fills `freights` itself, so no read is made.
        // A failed follow has cleared _followed, so the code falls through to a single read.
        if (_followLive && _followed == companyId) co_return;
    }
    // Opened after the wait, so only this read's change is told; the copied repository pointer
    // stays alive across the await even if the controller goes.
    ActionScope scope(this);
    std::shared_ptr<FreightRepository> repository = _repository;
    QList<FreightModel> freights = co_await repository->getFreightList(companyId);
    if (self) scope.set(Part::list, self->_freights, std::move(freights));
}

const QList<FreightModel> *FreightController::heldFreights(const QString &companyId) const {
    // Only a live follow of the same non-empty company counts; a follow still waiting for its
    // first snapshot gives nullptr.
    return _followLive && !companyId.isEmpty() && companyId == _followed ? &_freights : nullptr;
}

void FreightController::follow(const QString &companyId) {
    // The previous subscription and its state, a partly applied snapshot included, go before the
    // new company is followed.
    stopFollowing();
    _followed = companyId;
    _follow = _repository->streamCompanyFreights(companyId).listen(
        [this](const QList<platform::firestore::Document> &docs) { applySnapshot(docs); },
        [this](const platform::PlatformError &e) {
            qDebug().noquote() << "following the freights failed:" << platform::loggableText(e);
            // Not from inside the stream's own callback: the subscription goes
            // once the stream is done telling.
            QTimer::singleShot(0, this, [this] {
                // Read before stopFollowing clears it: heldFreightsChanged is sent only when the
                // lists had been served from the followed freights. The queued followSettled lets
                // waiting reads fall through to a plain read.
                const bool wasLive = _followLive;
                stopFollowing();
                Q_EMIT followSettled();
                if (wasLive) Q_EMIT heldFreightsChanged();
            });
        });
}

void FreightController::stopFollowing() {
    _follow.cancel();
    _followed.clear();
    _followLive = false;
    _known.clear();
    _applying.reset();
}

void FreightController::applySnapshot(const QList<platform::firestore::Document> &docs) {
    Applying applying;
    // A snapshot replaced before it finished hands on what it had decoded: its own carried entries
    // plus each freight in its list, keyed by id with the update time it was decoded at.
    if (_applying) {
        // What the snapshot before decoded is kept: its documents are
        // mostly this one's too.
        applying.carried = std::move(_applying->carried);
        for (auto it = _applying->known.cbegin(); it != _applying->known.cend(); ++it)
            applying.carried.insert(it.key(), {it->updateTime, std::move(_applying->freights[it->at])});
        _applying.reset();
    }
    applying.docs = docs;
    // The ticket lets a slice scheduled for an earlier snapshot recognise that it was replaced.
    applying.ticket = ++_applyTickets;
    applying.known.reserve(docs.size());
    applying.freights.reserve(docs.size());
    _applying = std::move(applying);
    applySlice();
}

void FreightController::applySlice() {
    // About a few milliseconds of decoding; an unchanged freight costs a
    // lookup, so a small change to thousands is applied in one go.
    constexpr int kDecodesPerSlice = 64;
    // Only called while a snapshot is being applied.
    Applying &a = *_applying;
    int decodes = 0;
    // Known from what was decoded again and where the freights stand, so
    // thousands of unchanged freights are not compared field by field.
    for (; a.next < a.docs.size() && decodes < kDecodesPerSlice; ++a.next) {
        const platform::firestore::Document &d = a.docs.at(a.next);
        // The place this document takes in the new list; comparing with `_freights` at the same
        // place detects reordering as well as change.
        const qsizetype at = a.freights.size();
        // A document without an update time is always decoded, as nothing can show it unchanged.
        const bool dated = d.updateTimeMicros != 0;
        // Reused from the current list when the update time matches and the place is still inside
        // it; erasing it from _known means a second document with the same id is decoded rather
        // than sharing it.
        if (auto held = _known.find(d.id); dated && held != _known.end() && held->updateTime == d.updateTimeMicros &&
                                             held->at < _freights.size()) {
            // With the update time unchanged only the id at the place is checked, not each field.
            if (at >= _freights.size() || _freights.at(at).id != d.id) a.differs = true;
            a.freights.append(_freights.at(held->at));
            a.known.insert(d.id, {d.updateTimeMicros, at});
            _known.erase(held);
            continue;
        }
        if (auto kept = a.carried.find(d.id); dated && kept != a.carried.end() && kept->updateTime == d.updateTimeMicros) {
            // A carried freight may differ from the one now at this place, so it is compared in
            // full.
            if (at >= _freights.size() || !(_freights.at(at) == kept->freight)) a.differs = true;
            a.freights.append(std::move(kept->freight));
            a.known.insert(d.id, {d.updateTimeMicros, at});
            a.carried.erase(kept);
            continue;
        }
        // Only real decodes count towards the 64, so 5000 documents of which 3 changed are applied
        // in one slice.
        ++decodes;
        try {
            FreightModel freight = FreightModel::fromDocument(d);
            if (at >= _freights.size() || !(_freights.at(at) == freight)) a.differs = true;
            a.freights.append(std::move(freight));
            a.known.insert(d.id, {d.updateTimeMicros, at});
        } catch (const std::exception &e) {
            // One unreadable freight does not take the others away.
            qDebug().noquote() << "a freight could not be read:" << d.id << platform::loggableText(e);
        }
    }
    if (a.next < a.docs.size()) {
        // The rest after the events waiting, input first.
        QTimer::singleShot(0, this, [this, ticket = a.ticket] {
            // Not a slice of a follow since stopped, nor of a snapshot replaced.
            if (_applying && _applying->ticket == ticket) applySlice();
        });
        return;
    }
    Applying done = std::move(*_applying);
    _applying.reset();
    // A shorter or longer list differs even when each reused freight matched its place, for
    // example when documents were removed from the end.
    if (done.freights.size() != _freights.size()) done.differs = true;
    // Unchanged, the new list is the old one place for place, so its
    // places hold for the list kept.
    _known = std::move(done.known);
    // The first completed snapshot of this follow settles it; through the queued connection this
    // resumes the waiting reads.
    const bool first = !_followLive;
    _followLive = true;
    if (done.differs) {
        _freights = std::move(done.freights);
        Q_EMIT freightsChanged();
    }
    if (first) Q_EMIT followSettled();
    if (first || done.differs) Q_EMIT heldFreightsChanged();
}

QCoro::Task<double> FreightController::calculateCompanyRatingAverage(QString companyId) {
    QPointer<FreightController> self(this);
    ActionScope scope(this);
    std::shared_ptr<FreightRepository> repository = _repository;
    const QList<double> values = co_await repository->fetchCompanyRatings(companyId);
    // The count is stored only when there are ratings; the average is returned even when the
    // controller has gone.
    const auto average = averageOf(values);
    if (!average) co_return 0.0;
    if (self) scope.set(Part::ratings, self->_totalCompanyEvaliations, average->second);
    co_return average->first;
}

QCoro::Task<void> FreightController::updateCompanyRating(QString companyId) {
    QPointer<FreightController> self(this);
    ActionScope scope(this);
    // The inner call's own scope tells the count when it ends, so one update can emit
    // ratingsChanged twice, first for the count and then for the average.
    const double rating = co_await calculateCompanyRatingAverage(companyId);
    if (self) scope.set(Part::ratings, self->_companyRating, rating);
}

QCoro::Task<double> FreightController::calculateDriverRatingAverage(QString driverId) {
    QPointer<FreightController> self(this);
    ActionScope scope(this);
    std::shared_ptr<FreightRepository> repository = _repository;
    const QList<double> values = co_await repository->fetchDriverRatings(driverId);
    const auto average = averageOf(values);
    if (!average) co_return 0.0;
    if (self) scope.set(Part::ratings, self->_totalDriverEvaliations, average->second);
    co_return average->first;
}

QCoro::Task<void> FreightController::updateDriverRating(QString driverId) {
    QPointer<FreightController> self(this);
    ActionScope scope(this);
    const double rating = co_await calculateDriverRatingAverage(driverId);
    if (self) scope.set(Part::ratings, self->_driverRating, rating);
}

QCoro::Task<void> FreightController::addRatingToDriver(QString driverId, QString ratingId, QString message, double rating) {
    // No scope: nothing observable changes here, and errors reach the caller.
    std::shared_ptr<FreightRepository> repository = _repository;
    co_await repository->addRatingToDriver(std::move(driverId), std::move(ratingId), std::move(message), rating);
}

void FreightController::afterWrite(const QString &companyId) {
    Q_EMIT freightsWritten();
    // A followed company's freights come in by themselves.
    if (!companyId.isEmpty() && !heldFreights(companyId)) refreshInBackground(this, companyId);
}

// ---- Plain methods

QCoro::Task<FreightModel> FreightController::getFreight(QString freightId) {
    // The company function is called on each read, so a change of company applies at once.
    if (_currentCompanyId) return _repository->getACompanyFreight(_currentCompanyId(), std::move(freightId));
    return _repository->getAFreight(std::move(freightId));
}

// The lists come from the followed freights when there are any, and are
// read otherwise.
QCoro::Task<QList<FreightModel>> FreightController::listed(QString companyId, int listing) {
    if (const QList<FreightModel> *held = heldFreights(companyId)) {
        // A listing below zero means every followed freight; otherwise they are filtered with the
        // repository's own listing test.
        if (listing < 0) co_return *held;
        QList<FreightModel> kept;
        for (const FreightModel &f : *held)
            if (FreightRepository::inListing(f, FreightRepository::Listing(listing))) kept.append(f);
        co_return kept;
    }
    std::shared_ptr<FreightRepository> repository = _repository;
    switch (listing) {
    case int(FreightRepository::Listing::Available): co_return co_await repository->getAvailableFreights(companyId);
    case int(FreightRepository::Listing::InProgress): co_return co_await repository->getInProgressFreight(companyId);
    case int(FreightRepository::Listing::Finished): co_return co_await repository->getFinishedFreights(companyId);
    // Any listing value not named above reads the full list.
    default: co_return co_await repository->getFreightList(companyId);
    }
}

QCoro::Task<QList<FreightModel>> FreightController::getFreightList(QString companyId) {
    return listed(std::move(companyId), -1);
}

QCoro::Task<QList<FreightModel>> FreightController::getAvailableFreightList(QString companyId) {
    return listed(std::move(companyId), int(FreightRepository::Listing::Available));
}

QCoro::Task<QList<FreightModel>> FreightController::getInProgressFreight(QString companyId) {
    return listed(std::move(companyId), int(FreightRepository::Listing::InProgress));
}

QCoro::Task<QList<FreightModel>> FreightController::getFinishedFreights(QString companyId) {
    return listed(std::move(companyId), int(FreightRepository::Listing::Finished));
}

platform::Stream<FreightStatusModel> FreightController::streamFreightStatus(const QString &freightId) const {
    return _repository->streamFreightStatus(freightId);
}

platform::Stream<FreightModel> FreightController::streamFreight(const QString &freightId) const {
    return _repository->streamFreightData(freightId);
}

QCoro::Task<platform::Result<bool>> FreightController::createFreight(QString companyId, FreightModel freight) {
    QPointer<FreightController> self(this);
    std::shared_ptr<FreightRepository> repository = _repository;
    platform::Result<bool> created = co_await repository->createFreight(companyId, std::move(freight));
    // Only a successful result signals and reads again; a failed one is returned as it is.
    if (created.ok() && self) self->afterWrite(companyId);
    co_return created;
}

QCoro::Task<void> FreightController::updateFreight(FreightModel freight) {
    QPointer<FreightController> self(this);
    std::shared_ptr<FreightRepository> repository = _repository;
    // Copied before the freight is moved into the repository call.
    const QString companyId = freight.idEmpresa;
    co_await repository->updateFreight(std::move(freight));
    if (self) self->afterWrite(companyId);
}

QString FreightController::newFreightId() const { return _repository->newFreightId(); }

QCoro::Task<void> FreightController::addDriverToFreight(DriverModel driver, QString replacing, QDateTime linkedAt) {
    QPointer<FreightController> self(this);
    std::shared_ptr<FreightRepository> repository = _repository;
    // The company comes from the driver's current freight, read before the driver is moved.
    const QString companyId = driver.currentFreight.idEmpresa;
    co_await repository->addDriverToFreight(std::move(driver), std::move(replacing), std::move(linkedAt));
    if (self) self->afterWrite(companyId);
}

QCoro::Task<void> FreightController::removeDriverFromFreight(DriverModel driver) {
    QPointer<FreightController> self(this);
    std::shared_ptr<FreightRepository> repository = _repository;
    const QString companyId = driver.currentFreight.idEmpresa;
    co_await repository->removeDriverFromFreight(std::move(driver));
    if (self) self->afterWrite(companyId);
}

QCoro::Task<void> FreightController::confirmCargoCollected(QString driverId, QString freightId, FreightStatusModel &status) {
    // The status steps do not call afterWrite, so they send no freightsWritten and read nothing
    // again.
    return _repository->confirmCargoCollected(std::move(driverId), std::move(freightId), status);
}

QCoro::Task<void> FreightController::startDeliveryRoute(QString driverId, QString freightId, FreightStatusModel &status) {
    return _repository->startDeliveryRoute(std::move(driverId), std::move(freightId), status);
}

QCoro::Task<void> FreightController::confirmCargoDelivered(QString driverId, QString freightId, FreightStatusModel &status) {
    return _repository->confirmCargoDelivered(std::move(driverId), std::move(freightId), status);
}

QCoro::Task<void> FreightController::deleteFreight(FreightModel freight) {
    QPointer<FreightController> self(this);
    std::shared_ptr<FreightRepository> repository = _repository;
    const QString companyId = freight.idEmpresa;
    co_await repository->deleteFreight(std::move(freight));
    if (self) self->afterWrite(companyId);
}

QCoro::Task<bool> FreightController::storePaymentOrder(QString freightId, core::OrderModel order) {
    return _repository->storePaymentOrder(std::move(freightId), std::move(order));
}

// ---- Rating prompt

QString FreightController::ratingVisibilityKey(const QString &freightId) { return QStringLiteral("frete_") + freightId; }

bool FreightController::loadRatingVisibility(const QString &freightId) const {
    // A missing key reads as true, so a freight never saved is still to be asked.
    return store().boolOr(ratingVisibilityKey(freightId), true);
}

void FreightController::saveRatingVisibility(const QString &freightId, bool visible) {
    store().setBool(ratingVisibilityKey(freightId), visible);
}
