#pragma once

#include "app/modules/home/workspace.h"
#include "core/models/apps/freight_model.h"
#include "design_system/widgets/shared/keyed_rows.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class DriverFaces;
class FreightController;
class HomeController;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class WarehouseController;

namespace design {
class MessageWidgetHandler;
}

// One list of the freight section. It takes the current company's freights
// as the workspace follows them (reading them only where they are not
// followed) when it is built, on each change and after the events its cards
// name. Only the cards in view and a margin exist; the drivers of the
// in-progress and finished cards are read once each until a reload.
class FreightListPage : public QWidget {
    Q_OBJECT
public:
    enum class Kind { InProgress = 0, Available = 1, Finished = 2 };
    enum class View { Loading, Error, Empty, List };


    Kind kind() const { return _kind; }
    View view() const { return _view; }
    // The freights on screen, in the order read.
    const QList<core::FreightModel> &shownFreights() const { return _shown; }
    // The cards built (AvailableFreightCard or InProgressFreightCard), top to
    // bottom: those in view and a margin.
    QList<QWidget *> cards() const;
    design::RowWindow *rowWindow() const { return _scroll; }
    // The panel shown for an empty list or a failed read (nullptr otherwise).
    design::MessageWidgetHandler *messagePanel() const { return _panel; }
    // The centred error text of the available list.
    QString errorText() const;

    // Reads the list again, and the cards' drivers.
    void reload();

    // The card actions, as the cards call them.
    void openFreightDetails(const core::FreightModel &freight);
    void editFreight(const core::FreightModel &freight);
    QCoro::Task<void> showDriver(core::FreightModel freight);
    void linkDriver(const core::FreightModel &freight);
    QCoro::Task<void> openChat(core::FreightModel freight);
    void openNewFreight();

protected:
    FreightListPage(Kind kind, const Workspace &workspace, QWidget *parent);

private:
    QCoro::Task<void> read(int generation);
    void refresh() { read(++_generation); }
    QCoro::Task<QList<core::FreightModel>> fetch(QString companyId);
    void setView(View view);
    void showFreights(const QList<core::FreightModel> &freights);
    void showFailure(const QString &text);
    void showEmpty();
    void clearPanel();
    void clearCards();
    QWidget *cardFor(const core::FreightModel &freight);

    Kind _kind;
    Workspace _deps;
    View _view = View::Loading;
    int _generation = 0;
    QList<core::FreightModel> _shown;

    QStackedWidget *_stack = nullptr;
    QWidget *_loading = nullptr;
    QLabel *_error = nullptr;
    QWidget *_panelSlot = nullptr;
    design::MessageWidgetHandler *_panel = nullptr;
    design::RowWindow *_scroll = nullptr;
    std::unique_ptr<design::WindowedRows<core::FreightModel>> _rows;
    std::shared_ptr<DriverFaces> _faces;
};

// Freights with a driver linked and not yet paid out.
class InProgressFreightsPage : public FreightListPage {
    Q_OBJECT
public:
    explicit InProgressFreightsPage(const Workspace &workspace, QWidget *parent = nullptr)
        : FreightListPage(Kind::InProgress, workspace, parent) {}
};

// Published freights without a driver.
class AvailableFreightsPage : public FreightListPage {
    Q_OBJECT
public:
    explicit AvailableFreightsPage(const Workspace &workspace, QWidget *parent = nullptr)
        : FreightListPage(Kind::Available, workspace, parent) {}
};

// Freights whose payout is done.
class FinishedFreightsPage : public FreightListPage {
    Q_OBJECT
public:
    explicit FinishedFreightsPage(const Workspace &workspace, QWidget *parent = nullptr)
        : FreightListPage(Kind::Finished, workspace, parent) {}
};
