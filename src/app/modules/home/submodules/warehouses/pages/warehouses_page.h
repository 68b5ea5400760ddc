#pragma once

#include "app/modules/home/workspace.h"

#include "design_system/widgets/shared/keyed_rows.h"

#include "core/models/apps/warehouse_model.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class HomeController;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class WarehouseController;

namespace design {
class LiveDataNotice;
class StandardButton;
class WarehouseCard;
} // namespace design

// The warehouses section of the workspace: the live list of the current
// company's warehouses with their edit and QR-code actions, and the way to
// register a new one.
class WarehousesPage : public QWidget {
    Q_OBJECT
public:

    // What the list area shows.
    enum class View { Empty, Loading, Error, List };

    explicit WarehousesPage(const Workspace &workspace, QWidget *parent = nullptr);
    ~WarehousesPage() override;

    // 0 "Meus Galpões", 1 "Cadastrar Galpão" (only while a form opened here is open).
    int selectedTab() const { return _selectedTab; }
    View view() const { return _view; }
    QString errorText() const;
    QList<design::WarehouseCard *> cards() const;
    QLabel *listTab() const { return _listTab; }
    QLabel *createTab() const { return _createTab; }
    design::StandardButton *emptyStateButton() const { return _emptyButton; }
    QString emptyStateText() const;
    // Shown over the list while its data may be late.
    design::LiveDataNotice *lateNotice() const { return _lateNotice; }

    // Selects the second tab, opens the form for the warehouse (create mode
    // for a blank one) and selects the first tab again when it closes.
    void openForm(const core::WarehouseModel &warehouse);

private:
    void listen();
    void companyMaybeChanged();
    void streamed(const QList<core::WarehouseModel> &warehouses);
    QCoro::Task<void> readList(int generation);
    void showList(const QList<core::WarehouseModel> &warehouses);
    void showError(const QString &text);
    void setView(View view);
    void selectTab(int tab);

    Workspace _deps;
    QString _companyId;
    platform::Subscription _subscription;
    int _generation = 0;
    int _selectedTab = 0;
    View _view = View::Empty;

    QLabel *_listTab = nullptr;
    QLabel *_createTab = nullptr;
    design::LiveDataNotice *_lateNotice = nullptr;
    QStackedWidget *_stack = nullptr;
    QWidget *_emptyState = nullptr;
    QLabel *_emptyText = nullptr;
    design::StandardButton *_emptyButton = nullptr;
    QWidget *_loading = nullptr;
    QLabel *_error = nullptr;
    // Only the cards in view and a margin exist; a change keeps the list's place.
    design::RowWindow *_scroll = nullptr;
    std::unique_ptr<design::WindowedRows<core::WarehouseModel>> _rows;
};
