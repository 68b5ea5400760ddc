/*
 * Suggests a freight price from a road distance, a cargo type and an axle count. The constructor
 * copies the inputs into the fields and derives the axle choices from the cargo type. It then lays
 * out the form and the white result panel, fills the axle box and the panel, and starts reading
 * the company's warehouses. Choosing a cargo type rebuilds the axle choices. "Calcular" validates,
 * turns the postal code into coordinates, measures the distance to the warehouse, and only then
 * sets the trip and loading amounts and repaints the panel. "Total" closes the layer and hands
 * trip plus loading to the opener's callback.
 */
#include "app/modules/home/submodules/freight/pages/freight_price_calculation_dialog.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/freight/pages/suggested_price_tables.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "core/services/google_maps_service.h"
#include "design_system/formatting/formatting.h"
#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/buttons/icon_dropdown_button_web.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/desktop/text_fields/post_code_text_field_desktop.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/choice_box.h"
#include "platform/errors.h"
#include "platform/http/redaction.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using namespace design;
using core::WarehouseModel;

namespace {

// Horizontal margin of the dialog. The right side uses 10 less, as the scroll area is 10 wider
// than the content and the body keeps those 10 pixels as its right margin.
constexpr int kMargin = 30;
// Shown both when the coordinates come back as zero and when the lookup fails with NotFoundError,
// so the user sees one answer for both.
const QString kPriceCepNotFound = QStringLiteral("CEP não encontrado ou inexistente");

// The axle frame: white, rounded, a truck and the drop-down of counts.
class AxleFrame : public QWidget {
public:
    using QWidget::QWidget;
    // The box inside draws no focus of its own: the frame shows it, as the
    // other drop-downs do.
    void watch(ChoiceBox *box) {
        // Held as a QPointer, so a paint after the box is gone falls back to the idle look instead
        // of reading a deleted widget.
        m_box = box;
        // The box draws no focus of its own, so the frame repaints whenever the box's look changes
        // to keep the highlight in step.
        connect(box, &ChoiceBox::lookChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Focused while the box has the keyboard focus or its popup is open; with no box watched,
        // the frame always paints idle.
        const bool focused = m_box && (m_box->hasFocus() || m_box->isPopupOpen());
        QPainterPath path;
        // Inset by half of the widest pen (1.5), so the focused border is not clipped at the
        // widget's edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
        p.fillPath(path, focused ? palette::atOpacity(palette::primaryBlue, 0.2) : QColor(Qt::white));
        p.setPen(QPen(palette::color(focused ? palette::primaryBlue : palette::idleBorderGrey), focused ? 1.5 : 1));
        p.drawPath(path);
        // The truck sits in a 28-pixel strip from x = 12 to 40, left of the box, which starts at x
        // = 46.
        paintGlyph(p, QRectF(12, 0, 28, height()), glyphs::truck, palette::color(palette::primaryBlue), 20);
    }

private:
    QPointer<ChoiceBox> m_box;
};

// The white result panel.
class ResultPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Inset by half the 1-pixel pen, so the border lands on whole pixels inside the rect.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, Qt::white);
        p.setPen(QPen(palette::color(palette::idleBorderGrey), 1));
        p.drawPath(path);
    }
};

} // namespace

// Order matters: the text controller must exist before _initFields writes the postal code.
// _changeCalculationRules must run before the widgets are built, because the cargo dropdown takes
// _cargoType and refreshAxles reads the axle choices.
FreightPriceCalculationDialog::FreightPriceCalculationDialog(Inputs inputs, const Workspace &workspace, QWidget *parent)
    : QWidget(parent), _in(std::move(inputs)), _deps(workspace) {
    setObjectName(QStringLiteral("freightPriceCalculationDialog"));
    _postCode = new TextController(this);
    _postCodeFocus = new FocusHandle(this);
    _initFields();
    _changeCalculationRules();

    auto *outer = new QVBoxLayout(this);
    // The right margin is 10 smaller because the scroll area already adds 10 pixels on its right.
    outer->setContentsMargins(kMargin, 24, kMargin - 10, 24);
    outer->setSpacing(4);
    outer->addWidget(styledLabel(QStringLiteral("Calcular preço do frete"), label_styles::dialogTitle, this));
    outer->addWidget(
        styledLabel(QStringLiteral("Piso mínimo - ANTT"), label_styles::body.withColor(palette::mutedGrey), this));
    outer->addSpacing(14);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As tall as the content where the window allows, shorter (scrolling) where it does not.
    scroll->setFixedWidth(kContentWidth + 10);
    scroll->setMinimumHeight(0);
    // Both the viewport and the body are transparent, so the light surface painted by the dialog
    // shows behind the form.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll, 1);

    _body = new QWidget;
    // The filter lets a press on an empty spot of the body clear the focus; presses over the body
    // never reach the dialog's own mousePressEvent.
    _body->installEventFilter(this);
    scroll->setWidget(_body);
    auto *v = new QVBoxLayout(_body);
    v->setContentsMargins(0, 0, 10, 0);
    v->setSpacing(10);

    v->addWidget(styledLabel(QStringLiteral("Local de partida"), label_styles::fieldTitle, _body));
    // onChoose selects by name. onRegister is offered when the list is empty and opens a
    // non-dismissible new-warehouse dialog. onAdd opens a dismissible one.
    _warehouseRow = new PickupWarehouseRow({.width = kContentWidth,
                                            .dropdownWidth = 310,
                                            .onChoose = [this](const QString &name) { chooseWarehouse(name); },
                                            .onRegister = [this](WarehouseRow) { openNewWarehouse(false); },
                                            .onAdd = [this] { openNewWarehouse(true); }},
                                           _body);
    v->addWidget(_warehouseRow);

    v->addSpacing(4);
    v->addWidget(styledLabel(QStringLiteral("Local de entrega"), label_styles::fieldTitle, _body));
    // The field edits the shared _postCode controller, which is what _validateFields and calculate
    // read; a tap moves focus into it through _postCodeFocus.
    auto *cep = new PostCodeTextFieldDesktop({.width = kContentWidth,
                                              .controller = _postCode,
                                              .focusNode = _postCodeFocus,
                                              .onTap = [this] { _postCodeFocus->requestFocus(); }},
                                             _body);
    v->addWidget(cep);

    v->addSpacing(4);
    v->addWidget(styledLabel(QStringLiteral("Tipo da carga"), label_styles::fieldTitle, _body));
    // Starts on the cargo type from the inputs; a change rebuilds the axle choices through
    // chooseCargoType.
    _cargoDropdown = new IconDropdownButtonWeb({.height = 60,
                                                .width = kContentWidth,
                                                .items = suggested_price::cargoTypes(),
                                                .hint = QStringLiteral("Tipo de carga"),
                                                .value = _cargoType,
                                                .onChanged = [this](const QString &type) { chooseCargoType(type); }},
                                               _body);
    v->addWidget(_cargoDropdown);

    v->addSpacing(4);
    v->addWidget(styledLabel(QStringLiteral("Número de eixos"), label_styles::fieldTitle, _body));
    auto *axleRow = new QHBoxLayout;
    axleRow->setSpacing(0);
    auto *frame = new AxleFrame(_body);
    frame->setFixedSize(220, 60);
    // Sits inside the frame right of the truck: x from 46 to 214 (width 220 - 52 = 168) and 5
    // pixels from top and bottom.
    _axleBox = new ChoiceBox(frame);
    _axleBox->setObjectName(QStringLiteral("axleBox"));
    _axleBox->setGeometry(46, 5, 220 - 52, 50);
    _axleBox->setChevron(glyphs::forwardChevron, 16, palette::color(palette::mutedGrey));
    _axleBox->setMenuLook(fonts::font(15), 8);
    frame->watch(_axleBox);
    // The index is mapped through _axleChoices, so it is checked against that list. activated
    // fires only on a user choice, not on the rebuilds done in refreshAxles.
    connect(_axleBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < _axleChoices.size()) chooseAxles(_axleChoices.at(index).toInt());
    });
    axleRow->addWidget(frame);
    axleRow->addStretch(1);
    _calculateButton = new StandardButton({.label = QStringLiteral("Calcular"),
                                     .height = 58,
                                     .width = 150,
                                     .fontSize = 15,
                                     .onPressed = [this] { calculate(); }},
                                    _body);
    axleRow->addWidget(_calculateButton);
    v->addLayout(axleRow);

    v->addSpacing(8);
    auto *panel = new ResultPanel(_body);
    panel->setFixedSize(kContentWidth, 206);
    auto *pv = new QVBoxLayout(panel);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(0);
    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(18, 16, 18, 0);
    lines->setSpacing(10);
    // The three lines start empty; refreshPanel fills them, first with zero amounts and later
    // after each calculation.
    _distanceLabel = styledLabel(QString(), label_styles::body, panel);
    _tripLabel = styledLabel(QString(), label_styles::body, panel);
    _loadingLabel = styledLabel(QString(), label_styles::body, panel);
    lines->addWidget(_distanceLabel);
    lines->addWidget(_tripLabel);
    lines->addWidget(_loadingLabel);
    pv->addLayout(lines);
    pv->addStretch(1);
    // The total closes the panel, as wide as it.
    _total = new StandardButton({.label = QString(),
                                 .height = 60,
                                 .width = kContentWidth,
                                 .fillColor = palette::color(palette::successGreen),
                                 .fontSize = 17,
                                 .onPressed = [this] { useTotal(); }},
                                panel);
    // The total button sets its label from totalText in refreshPanel; pressing it runs useTotal.
    _total->setToolTip(QStringLiteral("Clique para usar o preço sugerido"));
    pv->addWidget(_total);
    v->addWidget(panel);
    v->addStretch(1);

    // These calls run last because they need the box, the labels and the warehouse row built
    // above. readWarehouses may finish later, after an await.
    refreshAxles();
    refreshPanel();
    readWarehouses();
}

FreightPriceCalculationDialog::~FreightPriceCalculationDialog() = default;

// The dialog is created without a parent and handed to the overlay host found from the context
// widget as a dismissible layer. The returned pointer reaches it while it is open.
FreightPriceCalculationDialog *FreightPriceCalculationDialog::open(const QWidget *context, Inputs inputs,
                                                                   const Workspace &workspace) {
    auto *dialog = new FreightPriceCalculationDialog(std::move(inputs), workspace);
    OverlayHost::of(context)->open(dialog, {.dismissible = true});
    return dialog;
}

// 400 + 2 × 30 + 10 = 470 wide and 700 + 130 = 830 tall.
QSize FreightPriceCalculationDialog::sizeHint() const { return QSize(kContentWidth + 2 * kMargin + 10, kContentHeight + 130); }

// The warehouse from the inputs counts as chosen from the start, even before the list arrives.
void FreightPriceCalculationDialog::_initFields() {
    _postCode->setText(_in.postCode);
    _cargoType = _in.cargoType;
    _warehouse = _in.warehouse;
}

// For example, if axleChoices gives {2, 3}, the list becomes "2", "3" and _axles becomes 2. An
// empty list sets 0, which refreshAxles shows as the hint text.
void FreightPriceCalculationDialog::_changeCalculationRules() {
    _axleChoices.clear();
    for (int axles : suggested_price::axleChoices(_cargoType)) _axleChoices.append(QString::number(axles));
    _axles = _axleChoices.isEmpty() ? 0 : _axleChoices.first().toInt();
}

void FreightPriceCalculationDialog::refreshAxles() {
    // Blocked so that clearing and refilling the box emits no change signals while it is rebuilt.
    _axleBox->blockSignals(true);
    _axleBox->clear();
    _axleBox->addItems(_axleChoices);
    // indexOf gives -1 when _axles is not in the list (for example 0), leaving no item selected.
    _axleBox->setCurrentIndex(int(_axleChoices.indexOf(QString::number(_axles))));
    _axleBox->blockSignals(false);
    // The box shows the hint in the hint colour while no axle count is set.
    const QString shown = _axles > 0 ? QString::number(_axles) : QStringLiteral("Eixos do veículo");
    _axleBox->setDisplay(shown, fonts::font(16, 500),
                         palette::color(_axles > 0 ? palette::textDark : palette::hintDark));
}

void FreightPriceCalculationDialog::refreshPanel() {
    _distanceLabel->setText(distanceText());
    _tripLabel->setText(tripText());
    _loadingLabel->setText(loadingText());
    // Copies the button's inputs and swaps only the label, keeping its size, colour and callback.
    StandardButton::Inputs in = _total->inputs();
    in.label = totalText();
    _total->setInputs(in);
}

QString FreightPriceCalculationDialog::distanceText() const {
    // _distance is in metres: 12345 becomes 12.345 before formatting, shown as km.
    return QStringLiteral("Distância: ") + format::number(_distance / 1000.0) + QStringLiteral(" km");
}
QString FreightPriceCalculationDialog::tripText() const { return QStringLiteral("Deslocamento: ") + format::money(_trip); }
QString FreightPriceCalculationDialog::loadingText() const {
    return QStringLiteral("Carga e descarga: ") + format::money(_loading);
}
// The same sum that useTotal hands to onPrice.
QString FreightPriceCalculationDialog::totalText() const { return QStringLiteral("Total: ") + format::money(_trip + _loading); }

// Resets the axle count to the first choice for the new type. The distance and amounts on the
// panel stay until the next calculation.
void FreightPriceCalculationDialog::chooseCargoType(const QString &type) {
    _cargoType = type;
    _changeCalculationRules();
    refreshAxles();
    // Clears the focus only when it lies inside this dialog, so the dropdown loses its focus look
    // after a choice.
    if (QWidget *w = QApplication::focusWidget(); w && isAncestorOf(w)) w->clearFocus();
}

// Only the selection changes; the amounts on the panel are not recalculated until "Calcular".
void FreightPriceCalculationDialog::chooseAxles(int axles) {
    _axles = axles;
    refreshAxles();
}

// Takes the first warehouse with that name. An unknown name leaves both the selection and
// _warehousePicked unchanged. Once set, _warehousePicked stops a later read from replacing the
// choice with the freight's own warehouse.
void FreightPriceCalculationDialog::chooseWarehouse(const QString &name) {
    for (const WarehouseModel &w : _warehouses)
        if (w.nome == name) {
            _warehouse = w;
            _warehousePicked = true;
            break;
        }
    if (QWidget *w = QApplication::focusWidget(); w && isAncestorOf(w)) w->clearFocus();
}

// The controller and company id are copied before suspending. With either missing, the read ends
// at once and the row stays as built. The QPointer tells whether the dialog still exists after the
// await.
QCoro::Task<void> FreightPriceCalculationDialog::readWarehouses() {
    QPointer<FreightPriceCalculationDialog> self(this);
    const std::shared_ptr<WarehouseController> controller = _deps.warehouses;
    const QString companyId = _deps.home ? _deps.home->currentCompany().id : QString();
    if (!controller || companyId.isEmpty()) co_return;
    std::optional<QList<WarehouseModel>> read;
    try {
        // A failure is logged with its text redacted; read stays empty, and the row shows the
        // Failed state.
        read = co_await controller->getWarehouseList(companyId);
    } catch (const std::exception &e) {
        qDebug().noquote() << "the warehouse list failed:" << platform::redactText(QString::fromUtf8(e.what()));
    }
    // The dialog may have closed while the list was read; nothing is touched then.
    if (!self) co_return;
    if (!read) {
        showWarehouseRow(WarehouseRow::Failed);
        co_return;
    }
    QList<WarehouseModel> sorted = *read;
    // Case-insensitive and stable: "beta", "Alpha" become "Alpha", "beta", and names that compare
    // equal keep the order they were read in.
    std::stable_sort(sorted.begin(), sorted.end(), [](const WarehouseModel &a, const WarehouseModel &b) {
        return a.nome.compare(b.nome, Qt::CaseInsensitive) < 0;
    });
    _warehouses = sorted;
    // A stored freight starts from its own warehouse until the user picks one.
    if (!_listArrived && !_in.freight.id.isEmpty() && !_warehousePicked)
        for (const WarehouseModel &w : _warehouses)
            if (w.nome == _in.freight.nomeGalpaoPartida) {
                _warehouse = w;
                break;
            }
    // Set after the first successful read, so later reads (after a new warehouse is saved) no
    // longer preselect the freight's warehouse.
    _listArrived = true;
    // An empty list switches the row to Register, which offers to create the first warehouse.
    showWarehouseRow(_warehouses.isEmpty() ? WarehouseRow::Register : WarehouseRow::Choice);
}

void FreightPriceCalculationDialog::showWarehouseRow(WarehouseRow row) {
    // Passes the selected id so the row can mark the current warehouse among the list.
    _warehouseRow->setState(row, _warehouses, _warehouse.id);
}

// The callback holds a QPointer, since the dialog may be gone when the new-warehouse dialog
// closes.
void FreightPriceCalculationDialog::openNewWarehouse(bool dismissible) {
    QPointer<FreightPriceCalculationDialog> self(this);
    // A warehouse saved there joins the list when it closes.
    _deps.go().openNewWarehouse(this, dismissible, [self] {
        if (self) self->readWarehouses();
    });
}

// Checks the warehouse before the postal code and shows one warning for the first gap found.
bool FreightPriceCalculationDialog::_validateFields() {
    // An empty id means no warehouse has been chosen yet.
    if (_warehouse.id.isEmpty()) {
        CustomToast(this).warningToast(QStringLiteral("Selecione um Local de partida!"));
        return false;
    }
    if (_postCode->text().isEmpty()) {
        CustomToast(this).warningToast(QStringLiteral("Informe o CEP de entrega!"));
        return false;
    }
    return true;
}

// measuring is shared by the error text and the body so describe knows which step failed. Before
// the address is found, a NotFoundError reads as the postal code not being found and other
// failures as the lookup being unavailable. Once measuring is set, failures read as the distance
// failing.
QCoro::Task<void> FreightPriceCalculationDialog::calculate() {
    const auto measuring = std::make_shared<bool>(false);
    return app::guardedAction(
        this,
        {.name = "calculating the suggested price",
         .describe = [measuring](const std::exception &e) {
             if (*measuring)
                 return QStringLiteral("Não foi possível calcular a distância até o local de entrega. ") +
                        app::failureText(e);
             // No result at all is the same answer as a code without a place.
             return dynamic_cast<const platform::NotFoundError *>(&e) ? kPriceCepNotFound : core::kAddressLookupUnavailable;
         }},
        [this, measuring](app::ActionRun &run) -> QCoro::Task<void> {
            if (!_validateFields()) co_return;
            // Strips the mask: "12.345-678" becomes "12345678".
            const QString postCode = _postCode->text().remove(QLatin1Char('.')).remove(QLatin1Char('-'));
            // Copied so that a warehouse change during the awaits does not alter this run.
            const WarehouseModel from = _warehouse;
            const core::GoogleMapsBusinessService maps;
            const core::AddressModel address = co_await run(maps.getAddressFromPostCode(postCode));
            // A zero latitude or longitude is taken as no place for the code; the amounts stay as
            // they were.
            if (address.latitude == 0 || address.longitude == 0) {
                CustomToast(this).errorToast(kPriceCepNotFound);
                co_return;
            }
            *measuring = true;
            _distance = co_await run(maps.getDistanceBetweenCoords(address.latitude, address.longitude,
                                                                   from.endereco.latitude, from.endereco.longitude));
            // Runs only once the distance has arrived, so the floor uses the new distance.
            _calculate();
        });
}

void FreightPriceCalculationDialog::_calculate() {
    // When priceFloor gives no floor for this cargo type, axle count and distance, the amounts and
    // the panel keep their previous values.
    const std::optional<suggested_price::PriceFloor> floor = suggested_price::priceFloor(_cargoType, _axles, _distance);
    if (!floor) return;
    _trip = floor->trip;
    _loading = floor->loading;
    refreshPanel();
}

// The total and the callback are read before the layer is closed, so nothing is read from the
// dialog after it closes. Trip 800 and loading 200 hand 1000 to onPrice.
void FreightPriceCalculationDialog::useTotal() {
    const double total = _trip + _loading;
    const auto onPrice = _in.onPrice;
    LayerHandle::containing(this).close();
    if (onPrice) onPrice(total);
}

// A press on the dialog outside its fields drops the focus from any child, then normal handling
// goes on.
void FreightPriceCalculationDialog::mousePressEvent(QMouseEvent *event) {
    if (QWidget *w = QApplication::focusWidget(); w && isAncestorOf(w)) w->clearFocus();
    QWidget::mousePressEvent(event);
}

bool FreightPriceCalculationDialog::eventFilter(QObject *watched, QEvent *event) {
    // A tap on an empty spot of the content takes the focus away from the fields.
    if (watched == _body && event->type() == QEvent::MouseButtonPress)
        if (QWidget *w = QApplication::focusWidget(); w && isAncestorOf(w)) w->clearFocus();
    return QWidget::eventFilter(watched, event);
}

// Only a rounded light fill is painted, with no border; the scroll area and body are transparent
// over it.
void FreightPriceCalculationDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 20, 20);
    p.fillPath(path, palette::color(palette::lightSurface));
}
