#pragma once

#include "app/modules/home/workspace.h"

#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class FreightController;
class HomeController;
class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace design {
class LiveDataNotice;
class StandardButton;
class SimpleIconButton;
} // namespace design

namespace linking {

// The rows of the linking list: the drivers, in the order received, whose id
// is among the interested (once each, however often the id repeats), approved
// when requireApproval, sorted by name code unit by code unit (upper case
// before lower case, accented letters after "z").
QList<core::DriverModel> interestedRows(const QList<core::DriverModel> &drivers, const QStringList &interested,
                                        bool requireApproval);

// "01 pessoa demonstrou interesse nessa carga", "N pessoas ..."; "" for none.
QString interestLine(int interestedCount);

} // namespace linking

// One interested driver: the tick of the single choice, the picture, the
// name, the chat button and the driver's stars.
class LinkDriverCard : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        qreal height = 85;
        std::function<void()> onChat;
        double rating = 0;
        int ratingCount = 0;
        core::DriverModel driver;
        int index = 0;
    };
    LinkDriverCard(Inputs inputs, std::shared_ptr<FreightController> freights, QWidget *parent = nullptr);

    const core::DriverModel &driver() const { return _in.driver; }
    int index() const { return _in.index; }
    bool isTicked() const;
    void setRating(double rating, int count);
    double rating() const { return _in.rating; }
    int ratingCount() const { return _in.ratingCount; }
    QWidget *tick() const { return _tick; }
    design::SimpleIconButton *chatButton() const { return _chat; }
    // Pressing the tick.
    void toggle();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs _in;
    std::shared_ptr<FreightController> _freights;
    QWidget *_tick = nullptr;
    QWidget *_stars = nullptr;
    QLabel *_count = nullptr;
    design::SimpleIconButton *_chat = nullptr;
};

// Step 1: the interested drivers of the freight, live.
class DriverSelectionPage : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Error, FreightMissing, Empty, List };

    DriverSelectionPage(core::FreightModel freight, const Workspace &workspace, QWidget *parent = nullptr);
    ~DriverSelectionPage() override;

    State state() const { return _state; }
    bool isLive() const { return _liveFreight.has_value(); }
    QString interestText() const;
    QList<LinkDriverCard *> rows() const { return _rows; }
    QString errorText() const { return _errorText; }
    // Shown over the drivers while they may be late.
    design::LiveDataNotice *lateNotice() const { return _lateNotice; }
    // The freight as last seen (live snapshot, else the one-time read).
    std::optional<core::FreightModel> freight() const;

private:
    void followInterested(QStringList ids);
    void startOneTimeRead();
    QCoro::Task<void> readOnce();
    void render();
    void showMessage(State state, const QString &title, const QString &detail);
    void showRows(const QList<core::DriverModel> &rows, qreal height);
    void loadRating(LinkDriverCard *card);
    QCoro::Task<void> openChat(core::DriverModel driver);

    core::FreightModel _input;
    std::shared_ptr<HomeController> _home;
    std::shared_ptr<FreightController> _freights;
    std::shared_ptr<Navigator> _navigator;
    platform::Subscription _freightSub;
    platform::Subscription _driversSub;
    QStringList _followedIds;
    std::optional<core::FreightModel> _liveFreight;
    bool _freightGone = false;
    std::optional<QList<core::DriverModel>> _liveDrivers;
    QString _driversError;
    // The one-time read, shown until the live freight is there.
    bool _oneTimeStarted = false;
    bool _oneTimeDone = false;
    QString _oneTimeError;
    core::FreightModel _oneTimeFreight;
    QList<core::DriverModel> _oneTimeDrivers;

    State _state = State::Loading;
    QString _errorText;
    QString _shownTitle;
    QLabel *_interest = nullptr;
    design::LiveDataNotice *_lateNotice = nullptr;
    QWidget *_content = nullptr;
    QVBoxLayout *_layout = nullptr;
    QList<LinkDriverCard *> _rows;
    QHash<QString, std::pair<double, int>> _figures;  // driver id: average, count
};

// The two-step choice of the driver to link to a freight: the interested
// drivers, then the summary before "Vincular".
class LinkDriverToFreightDialog : public QWidget {
    Q_OBJECT
public:
    LinkDriverToFreightDialog(core::FreightModel freight, const Workspace &workspace, QWidget *parent = nullptr);

    // Opens the dialog over the window of context; a tap outside does not close it.
    static LinkDriverToFreightDialog *open(const QWidget *context, const core::FreightModel &freight,
                                           const Workspace &workspace, std::function<void()> onClosed = {});

    static constexpr int kPageMs = 500;

    int step() const { return _step; }
    DriverSelectionPage *selectionPage() const { return _selection; }
    design::StandardButton *leftButton() const { return _left; }
    design::StandardButton *rightButton() const { return _right; }
    QStringList summary() const;
    bool isBusy() const { return _busy; }
    // The freight as the dialog knows it (read again after a refused link).
    const core::FreightModel &freight() const { return _freight; }
    // The pages are still sliding.
    bool isMoving() const;
    QSize sizeHint() const override { return {500, 700}; }

    void pressLeft();
    // "_linkDriver": the right-hand button.
    QCoro::Task<void> linkDriver();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void goToPage(int page);
    // After a refused link: the freight as read again (as the dialog knew it
    // when the reading failed), its stored driver the choice shown, every
    // tick cleared.
    void showStoredFreight(const std::optional<core::FreightModel> &reread);
    void placePages();
    void fillSummary();
    void updateButtons();

    core::FreightModel _freight;
    Workspace _workspace;
    std::shared_ptr<HomeController> _home;
    std::shared_ptr<FreightController> _freights;
    int _step = 1;
    bool _busy = false;
    // The link being made: kept across its retries until it succeeds, or
    // the choice or the freight's driver changes.
    struct PendingLink {
        QString driverId;
        QString replacing;
        QDateTime linkedAt;
    };
    std::optional<PendingLink> _pendingLink;
    QWidget *_stepBar = nullptr;
    QWidget *_viewport = nullptr;
    DriverSelectionPage *_selection = nullptr;
    QWidget *_summaryPage = nullptr;
    QVBoxLayout *_summaryLayout = nullptr;
    QVariantAnimation *_pager = nullptr;
    double _pagePosition = 0;
    design::StandardButton *_left = nullptr;
    design::StandardButton *_right = nullptr;
};
