/*
 * Declares the price calculator dialog: the Inputs its opener fills, the state it keeps between
 * calculations, and accessors for that state and its child widgets.
 */
#pragma once

#include "app/modules/home/workspace.h"

#include "app/modules/home/submodules/freight/pages/pickup_warehouse_row.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/warehouse_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class HomeController;
class QHBoxLayout;
class QLabel;
class WarehouseController;

namespace design {
class ChoiceBox;
class FocusHandle;
class IconDropdownButtonWeb;
class StandardButton;
class TextController;
class ValidatedTextField;
} // namespace design

// Suggests a freight price from the ANTT minimum floors: the road distance
// from a warehouse to a postal code, the cargo type and the number of axles.
// "Total" hands the sum to the form that opened it and closes.
class FreightPriceCalculationDialog : public QWidget {
    Q_OBJECT
public:
    // freight only seeds the warehouse choice, and only when its id is set. onPrice receives trip
    // plus loading from "Total". The other fields seed the form.
    struct Inputs {
        core::FreightModel freight = core::FreightModel::create();
        std::function<void(double reais)> onPrice;
        QString cargoType;
        QString postCode;
        core::WarehouseModel warehouse = core::WarehouseModel::newInstance();
    };

    // The width of the form column and the result panel; kContentHeight only feeds sizeHint.
    static constexpr int kContentWidth = 400;
    static constexpr int kContentHeight = 700;

    using WarehouseRow = PickupWarehouseRow::State;

    FreightPriceCalculationDialog(Inputs inputs, const Workspace &workspace, QWidget *parent = nullptr);
    ~FreightPriceCalculationDialog() override;

    // A modal layer that a tap outside closes.
    static FreightPriceCalculationDialog *open(const QWidget *context, Inputs inputs, const Workspace &workspace);

    // The warehouse from the inputs until one is picked, or until a freight's own warehouse is
    // found in the list.
    const core::WarehouseModel &startingWarehouse() const { return _warehouse; }
    QString cargoType() const { return _cargoType; }
    QStringList axleChoices() const { return _axleChoices; }
    int selectedAxles() const { return _axles; }
    // In metres, 0 until a distance is measured.
    double distance() const { return _distance; }
    // Zero until a calculation finds a floor; both keep their last values when a later run finds
    // none.
    double tripAmount() const { return _trip; }
    double loadingAmount() const { return _loading; }

    design::TextController *postCodeText() const { return _postCode; }
    // These read from the pickup row, which changes state when the warehouse list arrives, fails
    // or is empty.
    WarehouseRow warehouseRow() const { return _warehouseRow->state(); }
    QStringList warehouseNames() const { return _warehouseRow->names(); }
    design::StandardButton *warehouseButton() const { return _warehouseRow->button(); }
    design::IconDropdownButtonWeb *warehouseDropdown() const { return _warehouseRow->dropdown(); }
    design::IconDropdownButtonWeb *cargoDropdown() const { return _cargoDropdown; }
    design::StandardButton *calculateButton() const { return _calculateButton; }
    design::StandardButton *totalButton() const { return _total; }
    design::ChoiceBox *axleBox() const { return _axleBox; }
    QString distanceText() const;
    QString tripText() const;
    QString loadingText() const;
    QString totalText() const;

    // These update the selection only; none of them recalculates the amounts.
    void chooseWarehouse(const QString &name);
    void chooseCargoType(const QString &type);
    void chooseAxles(int axles);
    // "Calcular".
    QCoro::Task<void> calculate();
    // "Total".
    void useTotal();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _initFields();
    void _changeCalculationRules();
    bool _validateFields();
    void _calculate();
    QCoro::Task<void> readWarehouses();
    void showWarehouseRow(WarehouseRow row);
    void openNewWarehouse(bool dismissible);
    void refreshAxles();
    void refreshPanel();

    // Kept whole, as useTotal needs onPrice and readWarehouses needs the freight after
    // construction.
    Inputs _in;
    Workspace _deps;
    core::WarehouseModel _warehouse;
    QString _cargoType;
    double _distance = 0;
    double _trip = 0;
    double _loading = 0;
    QStringList _axleChoices;
    int _axles = 0;
    // Set by a choice in the row; from then on a list read never overrides the selection.
    bool _warehousePicked = false;
    // True after the first successful list read, which alone may preselect the freight's
    // warehouse.
    bool _listArrived = false;
    QList<core::WarehouseModel> _warehouses;

    design::TextController *_postCode = nullptr;
    design::FocusHandle *_postCodeFocus = nullptr;
    QWidget *_body = nullptr;
    PickupWarehouseRow *_warehouseRow = nullptr;
    design::IconDropdownButtonWeb *_cargoDropdown = nullptr;
    design::ChoiceBox *_axleBox = nullptr;
    design::StandardButton *_calculateButton = nullptr;
    QLabel *_distanceLabel = nullptr;
    QLabel *_tripLabel = nullptr;
    QLabel *_loadingLabel = nullptr;
    design::StandardButton *_total = nullptr;
};
