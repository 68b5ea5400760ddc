#pragma once

#include "app/modules/home/repository/home_repository.h"
#include "core/models/apps/company_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/notification_model.h"
#include "core/models/apps/user_model.h"
#include "core/models/chats/chat_model.h"
#include "core/models/chats/message_model.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QStringList>
#include <functional>
#include <memory>

class HomeRepository;
class ChatRepository;

namespace platform::auth {
class FirebaseAuth;
}

// The page the workspace's section view shows. Only the main menu moves it,
// through HomeController::changeSelectedHomePage; it never animates.
class HomePageController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int page() const { return _page; }
    void jumpToPage(int page);

Q_SIGNALS:
    void pageChanged(int page);

private:
    int _page = 0;
};

// The workspace state every screen after login shares: the signed-in user and
// company, the driver loaded last, the chat of the messages dialog, the
// active section, the loading flag and the dashboard figures, with the helpers
// that reach the home and chat data access. Each part of the state has its own
// change signal; an action tells each part it changed once, when it ends, and
// a part it left as it was (a failed action leaves its field) not at all.
class HomeController : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // The chat repository is built over a new FiredartRefs when none is given;
    // the clock is the local time when none is given.
    explicit HomeController(std::shared_ptr<HomeRepository> repository, std::unique_ptr<ChatRepository> chats = {},
                            Clock clock = {}, QObject *parent = nullptr);
    ~HomeController() override;

    // Observable fields, in order.
    HomePageController *homePageController() const { return _homePageController; }
    int homeCurrentPage() const { return _homeCurrentPage; }
    const core::CompanyModel &currentCompany() const { return _currentCompany; }
    const core::UserModel &currentUser() const { return _currentUser; }
    const QList<QPoint> &monthlyPoints() const { return _monthlyPoints; }
    const QList<QPoint> &dailyPoints() const { return _dailyPoints; }
    int totalDailyFreightCount() const { return _totalDailyFreightCount; }
    int totalMonthlyFreightCount() const { return _totalMonthlyFreightCount; }
    int selectedChart() const { return _selectedChart; }
    QString chartTitle() const { return _chartTitle; }
    const core::ChatModel &selectedChat() const { return _selectedChat; }
    const core::DriverModel &currentDriver() const { return _currentDriver; }
    bool canRebuild() const { return _canRebuild; }
    bool isLoading() const { return _isLoading; }

    // Asynchronous actions.
    QCoro::Task<core::UserModel> getCurrentUserData();
    QCoro::Task<void> getCompanyData(QString cnpj);
    QCoro::Task<void> getDailyFreightCount(QString companyId);
    QCoro::Task<void> getMonthlyFreightCount(QString companyId);
    void switchSelectedChat(const QString &chatId, const core::CompanyModel &company, const core::DriverModel &driver);

    // Synchronous actions.
    bool setLoading();
    void getTotalDailyFreightCount(const QList<QPoint> &points);
    void getTotalMonthlyFreightCount(const QList<QPoint> &points);
    void changeSelectedChart(int chart);
    void changeChartTitle(int chart);
    void changeSelectedHomePage(int index);
    void doRebuild();
    // How long canRebuild stays true after doRebuild (100 ms).
    void setRebuildDelayMs(int ms) { _rebuildDelayMs = ms; }

    // The company's freights as the workspace holds them live (nullptr while
    // it holds none of that company): the dashboard's counts and latest
    // drivers are then taken from them instead of reading the freights again.
    using HeldFreights = std::function<const QList<core::FreightModel> *(const QString &companyId)>;
    void setHeldFreights(HeldFreights held);
    const QList<core::FreightModel> *heldFreights(const QString &companyId) const {
        return _heldFreights ? _heldFreights(companyId) : nullptr;
    }
    // Called when the held freights change; tells freightsChanged, and
    // latestDriversChanged when their responsible drivers are others.
    void noteFreightsChanged();
    // The drivers responsible for the current company's held freights (none
    // while none are held): the latest drivers are read again when they change.
    const QStringList &latestDriverIds() const { return _latestDriverIds; }

    // Plain methods.
    QCoro::Task<core::DriverModel> getDriverData(QString driverId);
    // The driver's record alone, for a card that shows the name and picture;
    // currentDriver is left as it is.
    QCoro::Task<core::DriverModel> getDriverRecord(QString driverId);
    // The dashboard chart's spots: x is the axis label's index.
    QList<QPointF> getSelectedChartData(int chart) const;

    // The company's notifications are always those of currentCompany: the
    // company id argument is kept for the callers, and a notification's own
    // "enviado_para" is never trusted for the company's collection.
    platform::Stream<QList<core::NotificationModel>> streamCompanyNotifications(const QString &companyId) const;
    QCoro::Task<QList<core::NotificationModel>> getCompanyNotifications(QString companyId);
    QCoro::Task<NewestNotifications> getNewestCompanyNotifications(QString companyId, int count);
    QCoro::Task<void> deleteCompanyNotification(core::NotificationModel notification);
    QCoro::Task<void> visualizeANotification(QString companyId, QString notificationId);
    QCoro::Task<void> createANotification(core::NotificationModel notification);
    QCoro::Task<core::NotificationModel> getDriverNotification(QString driverId, QString chatId);
    // `wanted` is asked between the reads: a caller gone reads no more.
    QCoro::Task<QList<core::DriverModel>> getLastDrivers(QString companyId, std::function<bool()> wanted = {});
    // The drivers of these ids live (HomeRepository::streamDrivers).
    platform::Stream<QList<core::DriverModel>> streamDrivers(QStringList ids) const;
    // The drivers of these ids that exist, read by id.
    QCoro::Task<QList<core::DriverModel>> getDrivers(QStringList ids);
    // Sends the corrected data for review and keeps the record, with its new
    // review states, as currentCompany. A failed write reaches the caller.
    QCoro::Task<void> updateCompanyData(core::CompanyModel company);
    // Signs out at once and forgets the account's data, so the next user
    // never sees the previous company; the dashboard shows first again.
    void signOut();

    platform::Stream<QList<core::MessageModel>> streamMessages(const QString &chatId) const;
    QCoro::Task<core::MessageModel> sendAMessage(QString chatId, core::MessageModel message);
    QCoro::Task<int> getUnvisualizedMessages(QString chatId);
    QCoro::Task<void> visualizeAMessage(QString chatId, QString messageId);
    QCoro::Task<QString> createAChat(core::ChatModel chat);
    // The chat of currentCompany with the driver; the empty chat when none.
    QCoro::Task<core::ChatModel> getChatFromDriverId(QString driverId);

    // The authentication client (the program's single instance).
    platform::auth::FirebaseAuth &getInstance() const;

    // Every observable field as "name: value", one per line, in order.
    QString toString() const;

    HomeRepository &repository() const { return *_repository; }
    ChatRepository &chatRepository() const { return *_chats; }

Q_SIGNALS:
    // homeCurrentPage (homePageController tells the page itself).
    void sectionChanged();
    void userChanged();
    void companyChanged();
    // The points, their totals, selectedChart or chartTitle.
    void chartsChanged();
    void selectedChatChanged();
    void currentDriverChanged();
    void latestDriversChanged();
    void canRebuildChanged();
    void loadingChanged();
    // The held freights changed (see setHeldFreights).
    void freightsChanged();

private:
    class ActionScope;
    enum Part : unsigned {
        section = 1u << 0,
        user = 1u << 1,
        company = 1u << 2,
        charts = 1u << 3,
        chat = 1u << 4,
        driver = 1u << 5,
        rebuild = 1u << 6,
        loading = 1u << 7,
    };
    void tell(unsigned parts);
    QStringList heldDriverIds() const;
    QDateTime now() const;
    QString monthTitle() const;

    std::shared_ptr<HomeRepository> _repository;
    std::unique_ptr<ChatRepository> _chats;
    Clock _clock;
    HeldFreights _heldFreights;
    int _rebuildDelayMs = 100;

    HomePageController *_homePageController;
    int _homeCurrentPage = 0;
    core::CompanyModel _currentCompany;
    core::UserModel _currentUser;
    QList<QPoint> _monthlyPoints;
    QList<QPoint> _dailyPoints;
    int _totalDailyFreightCount = 0;
    int _totalMonthlyFreightCount = 0;
    int _selectedChart = 0;
    QString _chartTitle;
    core::ChatModel _selectedChat;
    core::DriverModel _currentDriver;
    bool _canRebuild = false;
    bool _isLoading = false;
    QStringList _latestDriverIds;
};
