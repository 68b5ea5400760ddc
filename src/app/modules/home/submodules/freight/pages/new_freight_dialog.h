#pragma once

#include "app/modules/home/workspace.h"

#include "app/modules/home/submodules/freight/pages/new_freight_form.h"
#include "app/modules/home/submodules/freight/pages/pickup_warehouse_row.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/warehouse_model.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace app {
class ActionRun;
}

class FreightController;
class HomeController;
class QHBoxLayout;
class QScrollArea;
class WarehouseController;

namespace design {
class FocusHandle;
class IconDropdownButtonWeb;
class IconFilledButton;
class LiveDataNotice;
class StandardButton;
class TextController;
class TitleSwitchButtonWeb;
class ValidatedTextField;
} // namespace design

// The form that publishes a new freight (opened with a freight whose id is
// "") or changes an available one. The pickup is one of the company's
// warehouses, followed live; the delivery address comes from a postal-code
// lookup. Saving checks the fields in a fixed order, measures the road
// distance and writes the freight; it closes after a successful save and on
// "Cancelar", and keeps everything typed after a failed one.
class NewFreightDialog : public QWidget {
    Q_OBJECT
public:
    using Control = new_freight::Control;

    // Today and now; the local clock when not given.
    struct Clocks {
        std::function<QDate()> today;
        std::function<QDateTime()> now;
    };

    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 800;

    // What the warehouse row shows.
    using WarehouseRow = PickupWarehouseRow::State;

    NewFreightDialog(core::FreightModel freight, const Workspace &workspace, Clocks clocks = {},
                     QWidget *parent = nullptr);
    ~NewFreightDialog() override;

    // Opens the form as a modal layer over the window of context; onClosed
    // runs when it closes, however it closes.
    static NewFreightDialog *open(const QWidget *context, const core::FreightModel &freight, bool dismissible,
                                  std::function<void()> onClosed, const Workspace &workspace, Clocks clocks = {});

    bool isEditMode() const { return _editMode; }
    const core::FreightModel &freight() const { return _freight; }
    // The form's values as they are now.
    new_freight::Form form() const;
    const core::WarehouseModel &selectedWarehouse() const { return _warehouse; }

    design::TextController *text(Control c) const { return _texts.value(c); }
    design::ValidatedTextField *field(Control c) const { return _fields.value(c); }
    // True when the control holds the keyboard focus.
    bool hasFocus(Control c) const;
    design::IconDropdownButtonWeb *cargoTypeDropdown() const { return _cargoType; }
    design::IconDropdownButtonWeb *truckBodyDropdown() const { return _truckBody; }
    design::IconDropdownButtonWeb *packingDropdown() const { return _packing; }
    design::TitleSwitchButtonWeb *createLinkSwitch() const { return _createLink; }
    design::TitleSwitchButtonWeb *specialCargoSwitch() const { return _special; }
    design::TitleSwitchButtonWeb *closedCargoSwitch() const { return _closed; }
    design::TitleSwitchButtonWeb *receiptSwitch() const { return _receipt; }
    design::IconFilledButton *suggestedPriceButton() const { return _priceButton; }
    design::StandardButton *confirmButton() const { return _confirm; }
    design::StandardButton *cancelButton() const { return _cancel; }
    QScrollArea *scrollArea() const { return _scroll; }

    WarehouseRow warehouseRow() const { return _warehouseRow->state(); }
    // Shown under the warehouse choice while the warehouses may be late.
    design::LiveDataNotice *lateNotice() const { return _lateNotice; }
    // The names in the warehouse drop-down, in its order.
    QStringList warehouseNames() const { return _warehouseRow->names(); }
    design::IconDropdownButtonWeb *warehouseDropdown() const { return _warehouseRow->dropdown(); }
    // "Cadastrar Galpão" / "Cadastrar novo galpão" while the row shows one.
    design::StandardButton *warehouseButton() const { return _warehouseRow->button(); }
    // Picks the first warehouse of that name, as a choice in the drop-down does.
    void chooseWarehouse(const QString &name);

    // The postal-code lookup (Enter in "CEP", the search button).
    QCoro::Task<void> searchPostCode();
    // The confirm button: validation, distance, write.
    QCoro::Task<void> save();
    // "Utilizar preço sugerido".
    void openSuggestedPrice();
    // Writes a suggested price into "Preço do frete" as money.
    void takeSuggestedPrice(double reais);
    // A save is running: the confirm button is disabled meanwhile.
    bool isSaving() const { return _saving; }

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *buildLeftColumn(QWidget *parent);
    QWidget *buildRightColumn(QWidget *parent);
    void addTextField(Control c, design::ValidatedTextField *field);
    void listenToWarehouses();
    void warehousesArrived(const QList<core::WarehouseModel> &warehouses);
    void showWarehouseRow(WarehouseRow row);
    void openNewWarehouse(bool dismissible);
    void focusControl(Control c);
    void focusNext(Control from);
    void clearFocus();
    void switchChanged();
    QString textOf(Control c) const;
    QDate today() const;
    QDateTime now() const;
    QCoro::Task<void> runSave(app::ActionRun &run);
    void setSaving(bool saving);

    core::FreightModel _freight;
    Workspace _deps;
    Clocks _clocks;
    bool _editMode = false;
    core::WarehouseModel _warehouse = core::WarehouseModel::newInstance();
    bool _warehousePicked = false;
    bool _warehouseListArrived = false;
    QList<core::WarehouseModel> _warehouses;
    platform::Subscription _warehouseStream;
    QString _cargoTypeValue;
    QString _truckBodyValue;
    QString _packingValue;
    QString _newFreightId;
    bool _saving = false;

    QHash<Control, design::TextController *> _texts;
    QHash<Control, design::FocusHandle *> _focus;
    QHash<Control, design::ValidatedTextField *> _fields;
    QScrollArea *_scroll = nullptr;
    PickupWarehouseRow *_warehouseRow = nullptr;
    design::LiveDataNotice *_lateNotice = nullptr;
    design::IconDropdownButtonWeb *_cargoType = nullptr;
    design::IconDropdownButtonWeb *_truckBody = nullptr;
    design::IconDropdownButtonWeb *_packing = nullptr;
    design::TitleSwitchButtonWeb *_createLink = nullptr;
    design::TitleSwitchButtonWeb *_special = nullptr;
    design::TitleSwitchButtonWeb *_closed = nullptr;
    design::TitleSwitchButtonWeb *_receipt = nullptr;
    QWidget *_invoiceRow = nullptr;
    design::IconFilledButton *_priceButton = nullptr;
    design::StandardButton *_confirm = nullptr;
    design::StandardButton *_cancel = nullptr;
};
