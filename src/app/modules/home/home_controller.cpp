/*
 * Holds the home workspace's state (user, company, chart points and totals, selected chat, current
 * driver, rebuild and loading flags) and drives repository calls as coroutines. Each action that
 * changes state opens an ActionScope: its setter writes a field only when the value differs, and
 * its destructor calls tell() once with the changed parts, emitting one signal per part.
 * Coroutines keep a QPointer to the controller and their own copy of the repository pointer, so
 * the awaited call outlives the controller and the result is dropped if the controller is gone.
 * Freights held in memory let chart counts and recent drivers be computed without the repository.
 * Chat calls go to a separate ChatRepository.
 */
#include "app/modules/home/home_controller.h"

#include "app/modules/home/repository/home_repository.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "core/database/references.h"

#include <QDebug>
#include <QLocale>
#include <QPointer>
#include <QTimer>

using namespace core;

// Setting the current page again emits nothing.
void HomePageController::jumpToPage(int page) {
    if (_page == page) return;
    _page = page;
    Q_EMIT pageChanged(page);
}

// Tells, when the action ends however it ends, each part whose field it
// really changed.
class HomeController::ActionScope {
public:
    explicit ActionScope(HomeController *controller) : _controller(controller) {}
    // Inside a coroutine the scope lives in the coroutine frame, so tell() runs after the awaited
    // result is stored. It is skipped when no field changed or when the controller has been
    // destroyed.
    ~ActionScope() {
        if (_controller && _parts) _controller->tell(_parts);
    }
    ActionScope(const ActionScope &) = delete;
    ActionScope &operator=(const ActionScope &) = delete;

    // Parts are OR-ed together, so several writes to chart fields in one action give a single
    // chartsChanged, as in signOut's four chart resets.
    template <class T, class U>
    void set(Part part, T &field, U &&value) {
        if (field == value) return;
        field = std::forward<U>(value);
        _parts |= part;
    }

private:
    QPointer<HomeController> _controller;
    unsigned _parts = 0;
};

namespace {

// Thirteen points with x from 0 to 12, all at zero.
QList<QPoint> initialMonthlyPoints() {
    QList<QPoint> points;
    for (int m = 0; m <= 12; ++m) points.append(QPoint(m, 0));
    return points;
}

// Thirty-one points, one per day from 1 to 31, all at zero.
QList<QPoint> initialDailyPoints() {
    QList<QPoint> points;
    for (int d = 1; d <= 31; ++d) points.append(QPoint(d, 0));
    return points;
}

int sumOfY(const QList<QPoint> &points) {
    int total = 0;
    for (const QPoint &p : points) total += p.y();
    return total;
}

QLocale brazilian() { return QLocale(QLocale::Portuguese, QLocale::Brazil); }

} // namespace

// A null chats argument is replaced by a ChatRepository over the Firedart references.
HomeController::HomeController(std::shared_ptr<HomeRepository> repository, std::unique_ptr<ChatRepository> chats,
                               Clock clock, QObject *parent)
    : QObject(parent),
      _repository(std::move(repository)),
      _chats(chats ? std::move(chats) : std::make_unique<ChatRepository>(FiredartRefs())),
      _clock(std::move(clock)),
      _homePageController(new HomePageController(this)),
      _currentCompany(CompanyModel::create()),
      _currentUser(UserModel::create()),
      _monthlyPoints(initialMonthlyPoints()),
      _dailyPoints(initialDailyPoints()),
      _selectedChat(ChatModel::create()),
      _currentDriver(DriverModel::create()) {
    // The same title that changeChartTitle(0) would give.
    _chartTitle = monthTitle();
}

HomeController::~HomeController() = default;

// An injected clock fixes the date; an empty one falls back to the system time.
QDateTime HomeController::now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }

// Example: a date in March gives "MARÇO", the Brazilian month name upper-cased.
QString HomeController::monthTitle() const {
    return brazilian().toString(now().date(), QStringLiteral("MMMM")).toUpper();
}

QCoro::Task<UserModel> HomeController::getCurrentUserData() {
    QPointer<HomeController> self(this);
    ActionScope scope(this);
    std::shared_ptr<HomeRepository> repository = _repository;
    // The result is returned even when the controller was destroyed during the wait; only the
    // stored copy is skipped.
    UserModel user = co_await repository->getCurrentUserData();
    if (self) scope.set(Part::user, self->_currentUser, user);
    co_return user;
}

QCoro::Task<void> HomeController::getCompanyData(QString cnpj) {
    QPointer<HomeController> self(this);
    ActionScope scope(this);
    std::shared_ptr<HomeRepository> repository = _repository;
    CompanyModel company = co_await repository->getCompanyData(cnpj);
    if (self) scope.set(Part::company, self->_currentCompany, std::move(company));
}

QCoro::Task<void> HomeController::getDailyFreightCount(QString companyId) {
    QPointer<HomeController> self(this);
    ActionScope scope(this);
    std::shared_ptr<HomeRepository> repository = _repository;
    // No await precedes this branch, so this is still valid and the fields are written directly.
    if (const QList<FreightModel> *held = heldFreights(companyId)) {
        scope.set(Part::charts, _dailyPoints, HomeRepository::dailyCount(*held, repository->today()));
        co_return;
    }
    QList<QPoint> points = co_await repository->getDailyFreightCount(companyId);
    if (self) scope.set(Part::charts, self->_dailyPoints, std::move(points));
}

QCoro::Task<void> HomeController::getMonthlyFreightCount(QString companyId) {
    QPointer<HomeController> self(this);
    ActionScope scope(this);
    std::shared_ptr<HomeRepository> repository = _repository;
    if (const QList<FreightModel> *held = heldFreights(companyId)) {
        scope.set(Part::charts, _monthlyPoints, HomeRepository::monthlyCount(*held, repository->today()));
        co_return;
    }
    // The held-freights branch above is preferred; the repository is asked only when no freights
    // are held for this company.
    QList<QPoint> points = co_await repository->getMontlhyFreightCount(companyId);
    if (self) scope.set(Part::charts, self->_monthlyPoints, std::move(points));
}

void HomeController::switchSelectedChat(const QString &chatId, const CompanyModel &company, const DriverModel &driver) {
    ActionScope scope(this);
    ChatModel chat = newChatWith(company, driver, now());
    chat.id = chatId;
    scope.set(Part::chat, _selectedChat, std::move(chat));
}

// The value always flips, so loadingChanged fires on every call; the new value is returned.
bool HomeController::setLoading() {
    ActionScope scope(this);
    scope.set(Part::loading, _isLoading, !_isLoading);
    return _isLoading;
}

void HomeController::getTotalDailyFreightCount(const QList<QPoint> &points) {
    ActionScope scope(this);
    // Example: the points (1, 2) and (2, 3) give 5.
    scope.set(Part::charts, _totalDailyFreightCount, sumOfY(points));
}

void HomeController::getTotalMonthlyFreightCount(const QList<QPoint> &points) {
    ActionScope scope(this);
    scope.set(Part::charts, _totalMonthlyFreightCount, sumOfY(points));
}

void HomeController::changeSelectedChart(int chart) {
    ActionScope scope(this);
    scope.set(Part::charts, _selectedChart, chart);
}

void HomeController::changeChartTitle(int chart) {
    ActionScope scope(this);
    // A nonzero chart shows the four-digit year; chart 0 shows the month name.
    scope.set(Part::charts, _chartTitle,
              chart != 0 ? brazilian().toString(now().date(), QStringLiteral("yyyy")) : monthTitle());
}

void HomeController::changeSelectedHomePage(int index) {
    ActionScope scope(this);
    // The page controller moves first; its own signal is separate from sectionChanged, which fires
    // when the scope ends.
    _homePageController->jumpToPage(index);
    scope.set(Part::section, _homeCurrentPage, index);
}

void HomeController::doRebuild() {
    {
        // The inner scope ends before the timer is armed, so canRebuildChanged for the true value
        // fires at once.
        ActionScope scope(this);
        scope.set(Part::rebuild, _canRebuild, true);
    }
    // Each call starts its own wait; the first to end clears the flag.
    QTimer::singleShot(_rebuildDelayMs, this, [this] {
        // Timers that end after an earlier one has cleared the flag do nothing. Because the timer
        // has this as its context, no timer fires after the controller is destroyed.
        if (!_canRebuild) return;
        _canRebuild = false;
        Q_EMIT canRebuildChanged();
    });
}

QCoro::Task<DriverModel> HomeController::getDriverData(QString driverId) {
    QPointer<HomeController> self(this);
    std::shared_ptr<HomeRepository> repository = _repository;
    DriverModel driver = co_await repository->getDriverData(driverId);
    // Told on its own, as read: a record read again holds new read times.
    if (self) {
        self->_currentDriver = driver;
        Q_EMIT self->currentDriverChanged();
    }
    co_return driver;
}

// Returns the record without storing it or emitting anything.
QCoro::Task<DriverModel> HomeController::getDriverRecord(QString driverId) {
    std::shared_ptr<HomeRepository> repository = _repository;
    co_return co_await repository->getDriverRecord(driverId);
}

QList<QPointF> HomeController::getSelectedChartData(int chart) const {
    QList<QPointF> spots;
    if (chart != 0) {
        // Month m moves to index m - 1, and the point at x 0 stays at 0. Example: (0, a) and (1,
        // b) both land at 0, and (12, c) lands at 11.
        for (const QPoint &p : _monthlyPoints) spots.append(QPointF(p.x() == 0 ? 0 : p.x() - 1, p.y()));
    } else {
        // Day 31 lands on the label of day 30: the axis has 31 labels, 0 to 30,
        // and day d sits at index d, so day 30 and day 31 share the last one.
        for (const QPoint &p : _dailyPoints) spots.append(QPointF(p.x() > 30 ? p.x() - 1 : p.x(), p.y()));
    }
    return spots;
}

platform::Stream<QList<NotificationModel>> HomeController::streamCompanyNotifications(const QString &companyId) const {
    // The argument is only logged; the stream always follows the current company's id.
    if (companyId != _currentCompany.id)
        qDebug().noquote() << "notifications: following the current company, not" << companyId;
    return _repository->streamCompanyNotifications(_currentCompany.id);
}

QCoro::Task<QList<NotificationModel>> HomeController::getCompanyNotifications(QString companyId) {
    if (companyId != _currentCompany.id)
        qDebug().noquote() << "notifications: reading the current company's, not" << companyId;
    std::shared_ptr<HomeRepository> repository = _repository;
    co_return co_await repository->getCompanyNotifications(_currentCompany.id);
}

QCoro::Task<NewestNotifications> HomeController::getNewestCompanyNotifications(QString companyId, int count) {
    if (companyId != _currentCompany.id)
        qDebug().noquote() << "notifications: reading the current company's, not" << companyId;
    std::shared_ptr<HomeRepository> repository = _repository;
    co_return co_await repository->getNewestCompanyNotifications(_currentCompany.id, count);
}

QCoro::Task<void> HomeController::deleteCompanyNotification(NotificationModel notification) {
    // The recipient is always overwritten with the current company's id before the delete.
    notification.enviadoPara = _currentCompany.id;
    std::shared_ptr<HomeRepository> repository = _repository;
    co_await repository->deleteCompanyNotification(std::move(notification));
}

QCoro::Task<void> HomeController::visualizeANotification(QString companyId, QString notificationId) {
    Q_UNUSED(companyId);
    std::shared_ptr<HomeRepository> repository = _repository;
    // The current company's id replaces the argument.
    co_await repository->visualizeANotification(_currentCompany.id, notificationId);
}

QCoro::Task<void> HomeController::createANotification(NotificationModel notification) {
    std::shared_ptr<HomeRepository> repository = _repository;
    co_await repository->createANotification(std::move(notification));
}

QCoro::Task<NotificationModel> HomeController::getDriverNotification(QString driverId, QString chatId) {
    std::shared_ptr<HomeRepository> repository = _repository;
    co_return co_await repository->getDriverNotification(driverId, chatId);
}

QCoro::Task<QList<DriverModel>> HomeController::getLastDrivers(QString companyId, std::function<bool()> wanted) {
    std::shared_ptr<HomeRepository> repository = _repository;
    // With held freights, the drivers come from their responsible drivers; otherwise the
    // repository runs its own query. wanted is passed through either way.
    if (const QList<FreightModel> *held = heldFreights(companyId))
        co_return co_await repository->lastDriversOf(HomeRepository::responsibleDrivers(*held), std::move(wanted));
    co_return co_await repository->getLastDrivers(companyId, std::move(wanted));
}

platform::Stream<QList<DriverModel>> HomeController::streamDrivers(QStringList ids) const {
    return _repository->streamDrivers(std::move(ids));
}

QCoro::Task<QList<DriverModel>> HomeController::getDrivers(QStringList ids) {
    std::shared_ptr<HomeRepository> repository = _repository;
    co_return co_await repository->getDrivers(std::move(ids));
}

QCoro::Task<void> HomeController::updateCompanyData(CompanyModel company) {
    QPointer<HomeController> self(this);
    ActionScope scope(this);
    std::shared_ptr<HomeRepository> repository = _repository;
    co_await repository->updateCompanyData(company);
    // The given company is stored only after the awaited update returns.
    if (self) scope.set(Part::company, self->_currentCompany, std::move(company));
}

void HomeController::signOut() {
    {
        ActionScope scope(this);
        // The repository signs out before any state is reset.
        _repository->signOut();
        // The account's data goes; the chart choice is not the account's.
        scope.set(Part::user, _currentUser, UserModel::create());
        scope.set(Part::company, _currentCompany, CompanyModel::create());
        scope.set(Part::driver, _currentDriver, DriverModel::create());
        scope.set(Part::chat, _selectedChat, ChatModel::create());
        scope.set(Part::charts, _monthlyPoints, initialMonthlyPoints());
        scope.set(Part::charts, _dailyPoints, initialDailyPoints());
        scope.set(Part::charts, _totalDailyFreightCount, 0);
        scope.set(Part::charts, _totalMonthlyFreightCount, 0);
    }
    // Runs after the inner scope has ended, so the reset signals fire first and sectionChanged
    // follows only if the page was not already 0.
    changeSelectedHomePage(0);
}

void HomeController::tell(unsigned parts) {
    // Another company's freights are not held yet: its drivers are read
    // again when they are.
    if (parts & Part::company) _latestDriverIds = heldDriverIds();
    // Signals always go out in this fixed order, whatever order the fields changed in.
    if (parts & Part::section) Q_EMIT sectionChanged();
    if (parts & Part::user) Q_EMIT userChanged();
    if (parts & Part::company) Q_EMIT companyChanged();
    if (parts & Part::charts) Q_EMIT chartsChanged();
    if (parts & Part::chat) Q_EMIT selectedChatChanged();
    if (parts & Part::driver) Q_EMIT currentDriverChanged();
    if (parts & Part::rebuild) Q_EMIT canRebuildChanged();
    if (parts & Part::loading) Q_EMIT loadingChanged();
}

QStringList HomeController::heldDriverIds() const {
    // No held freights for the current company give an empty list.
    const QList<FreightModel> *held = heldFreights(_currentCompany.id);
    return held ? HomeRepository::responsibleDrivers(*held) : QStringList();
}

void HomeController::setHeldFreights(HeldFreights held) {
    _heldFreights = std::move(held);
    // Resets the baseline for noteFreightsChanged without emitting anything.
    _latestDriverIds = heldDriverIds();
}

void HomeController::noteFreightsChanged() {
    QStringList ids = heldDriverIds();
    // The list comparison is order-sensitive: the same drivers in another order count as
    // different.
    const bool others = ids != _latestDriverIds;
    _latestDriverIds = std::move(ids);
    Q_EMIT freightsChanged();
    if (others) Q_EMIT latestDriversChanged();
}

platform::Stream<QList<MessageModel>> HomeController::streamMessages(const QString &chatId) const {
    return _chats->streamMessages(chatId);
}

QCoro::Task<MessageModel> HomeController::sendAMessage(QString chatId, MessageModel message) {
    co_return co_await _chats->sendAMessage(std::move(chatId), std::move(message));
}

QCoro::Task<int> HomeController::getUnvisualizedMessages(QString chatId) {
    co_return co_await _chats->getUnvisualizedMessages(std::move(chatId));
}

QCoro::Task<void> HomeController::visualizeAMessage(QString chatId, QString messageId) {
    co_await _chats->visualizeAMessage(std::move(chatId), std::move(messageId));
}

QCoro::Task<QString> HomeController::createAChat(ChatModel chat) { co_return co_await _chats->createAChat(std::move(chat)); }

QCoro::Task<ChatModel> HomeController::getChatFromDriverId(QString driverId) {
    // The chat found pairs the driver with the current company.
    co_return co_await _chats->getChatFromDriverId(std::move(driverId), _currentCompany.id);
}

// Returns the authentication object held by the repository.
platform::auth::FirebaseAuth &HomeController::getInstance() const { return _repository->auth(); }

namespace {

QString pointsText(const QList<QPoint> &points) {
    QStringList parts;
    // Example: [(1, 0), (2, 3)].
    for (const QPoint &p : points) parts.append(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

QString HomeController::toString() const {
    // One line per field; models are shown by their id only.
    const QStringList lines{
        QStringLiteral("homePageController: page %1").arg(_homePageController->page()),
        QStringLiteral("homeCurrentPage: %1").arg(_homeCurrentPage),
        QStringLiteral("currentCompany: %1").arg(_currentCompany.id),
        QStringLiteral("currentUser: %1").arg(_currentUser.id),
        QStringLiteral("monthlyPoints: %1").arg(pointsText(_monthlyPoints)),
        QStringLiteral("dailyPoints: %1").arg(pointsText(_dailyPoints)),
        QStringLiteral("totalDailyFreightCount: %1").arg(_totalDailyFreightCount),
        QStringLiteral("totalMonthlyFreightCount: %1").arg(_totalMonthlyFreightCount),
        QStringLiteral("selectedChart: %1").arg(_selectedChart),
        QStringLiteral("chartTitle: %1").arg(_chartTitle),
        QStringLiteral("selectedChat: %1").arg(_selectedChat.id),
        QStringLiteral("currentDriver: %1").arg(_currentDriver.id),
        QStringLiteral("canRebuild: %1").arg(boolText(_canRebuild)),
        QStringLiteral("isLoading: %1").arg(boolText(_isLoading)),
    };
    return lines.join(QLatin1Char('\n'));
}
