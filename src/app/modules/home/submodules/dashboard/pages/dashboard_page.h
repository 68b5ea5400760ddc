#pragma once

#include "app/modules/home/workspace.h"

#include "core/models/apps/driver_model.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>

class HomeController;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QHBoxLayout;

namespace design {
class UserCard;
}

class DashboardChoice;
class DashboardChart;

// The latest drivers' grid: as many columns as keep a cell at most 400
// wide, 15 apart across and 20 down, each cell four times as wide as high.
class DriversGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCellWidth = 400;
    static constexpr int kAcross = 15;
    static constexpr int kDown = 20;

    explicit DriversGrid(QWidget *parent = nullptr);
    void addCell(QWidget *cell);
    static int columnsFor(int width);
    static QSizeF cellFor(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void layoutCells();
    QList<QWidget *> _cells;
};

// Section 0 of the workspace: a greeting, the company's freight counts as a
// line chart by day of the current month or by month of the current year with
// their total, and the drivers who recently carried the company's freights.
// A driver's card opens the chat with that driver.
class DashboardPage : public QWidget {
    Q_OBJECT
public:
    enum class DriversState { loading, error, empty, list };

    explicit DashboardPage(const Workspace &workspace, QWidget *parent = nullptr);
    ~DashboardPage() override;

    // The vertical axis's top and tick step for the spots, from the chart's own.
    static std::pair<qreal, qreal> axisFor(const QList<QPointF> &spots, qreal top, qreal step);

    // The axis labels of the two charts.
    const QStringList &monthLabels() const { return _monthLabels; }
    const QStringList &dayLabels() const { return _dayLabels; }

    QCoro::Task<void> _getData();
    QCoro::Task<void> showDailyChart();
    QCoro::Task<void> showMonthlyChart();
    QCoro::Task<void> openChatWith(core::DriverModel driver);

    // What the user sees, for the screen's tests.
    QString chartTitleText() const;
    QString totalText() const;
    QWidget *dayChoice() const;
    QWidget *monthChoice() const;
    bool dayChoiceActive() const;
    bool monthChoiceActive() const;
    // The chart as drawn: its spots, its vertical range and tick step, and the
    // labels along the bottom.
    QList<QPointF> chartSpots() const;
    qreal axisTop() const;
    qreal axisBottom() const;
    qreal axisStep() const;
    QStringList bottomLabels() const;
    QWidget *chartView() const;
    DriversState driversState() const { return _driversState; }
    QString driversErrorText() const;
    QWidget *driversMessagePanel() const { return _driversPanel; }
    QList<design::UserCard *> driverCards() const { return _cards; }

Q_SIGNALS:
    void chatOpened();

private:
    void _fillYearlyBottomTitles();
    void _fillMontlhyBottomTitles();
    void buildHeader(QWidget *column);
    QWidget *buildChartPanel(QWidget *parent);
    QWidget *buildDriversPanel(QWidget *parent);
    void redrawChart();
    void scheduleDriversRead();
    QCoro::Task<void> readDrivers(int generation);
    void setDriversWidget(QWidget *widget, DriversState state);
    QString companyId() const;

    std::shared_ptr<HomeController> _controller;
    std::shared_ptr<Navigator> _navigator;
    QStringList _monthLabels;
    QStringList _dayLabels;

    bool _driversReadScheduled = false;
    int _driversGeneration = 0;

    QLabel *_chartTitle = nullptr;
    QLabel *_total = nullptr;
    DashboardChoice *_day = nullptr;
    DashboardChoice *_month = nullptr;
    DashboardChart *_chart = nullptr;
    QWidget *_driversBox = nullptr;
    QStackedLayout *_driversStack = nullptr;
    QWidget *_driversWidget = nullptr;
    QWidget *_driversPanel = nullptr;
    QLabel *_driversError = nullptr;
    DriversState _driversState = DriversState::loading;
    QList<design::UserCard *> _cards;
};
