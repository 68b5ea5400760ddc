/*
 * Builds the dialog that publishes a new freight or, when the given freight already has an id,
 * edits it. The constructor makes a text controller and focus handle per text control, fills them
 * from the freight in edit mode, lays out two fixed-width columns over a scroll area with a button
 * row beneath, and then subscribes to the company's warehouse list. form() reads every control
 * into a new_freight::Form. save() validates that form, measures the road distance from the chosen
 * warehouse to the delivery point, and then updates the freight or creates it through
 * FreightController.
 */
#include "app/modules/home/submodules/freight/pages/new_freight_dialog.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/pages/freight_price_calculation_dialog.h"
#include "app/modules/home/submodules/freight/pages/workspace_refresh.h"
#include "app/modules/home/submodules/freight/repository/freight_error_text.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "core/services/google_maps_service.h"
#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/buttons/dialog_button_row.h"
#include "design_system/widgets/desktop/buttons/generic_switch_button_web.h"
#include "design_system/widgets/desktop/buttons/icon_dropdown_button_web.h"
#include "design_system/widgets/desktop/buttons/icon_filled_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/buttons/title_switch_button_web.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/desktop/text_fields/date_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/number_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/post_code_text_field_desktop.h"
#include "design_system/widgets/desktop/text_fields/price_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/time_text_field_web.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/choice_box.h"
#include "design_system/widgets/shared/delayed_tool_tip.h"
#include "design_system/widgets/shared/live_data_notice.h"
#include "platform/errors.h"
#include "platform/http/redaction.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using namespace design;
using core::FreightModel;
using core::WarehouseModel;
using C = new_freight::Control;

namespace {

// Width of each form column; every row in a column adds up to it, as the following widths show.
constexpr int kColumn = 440;
// Two half fields plus the 10 spacing of pair() fill one column: 215 + 10 + 215 = 440.
constexpr int kHalf = 215;

// Shown both when the lookup returns no address and, through the describe callback, for any
// non-network failure of the lookup.
const QString kRouteCepNotFound = QStringLiteral("CEP não encontrado ou inexistente");
const QString kLoadingHelp = QStringLiteral(
    "Informe a data ou o intervalo de datas em que o caminhoneiro poderá buscar o frete.\n"
    "Exemplo, do dia 01 ao dia 15 estará permitida a coleta da carga.");
const QString kHoursHelp = QStringLiteral(
    "Informe a hora inicial e final do expediente do local de coleta.\n"
    "Exemplo, do dia 01 ao dia 15 a carga poderá ser coletada de 08:00 às 17:00");

// Each field's icon, as a Font Awesome solid glyph passed to the field constructors below.
constexpr Glyph kRoad{GlyphFont::FontAwesomeSolid, 0xF018};
constexpr Glyph kHashtag{GlyphFont::FontAwesomeSolid, 0xF292};
constexpr Glyph kBuilding{GlyphFont::FontAwesomeSolid, 0xF1AD};
constexpr Glyph kSignpost{GlyphFont::FontAwesomeSolid, 0xF277};
constexpr Glyph kCity{GlyphFont::FontAwesomeSolid, 0xF64F};
constexpr Glyph kMap{GlyphFont::FontAwesomeSolid, 0xF279};
constexpr Glyph kMarker{GlyphFont::FontAwesomeSolid, 0xF3C5};
constexpr Glyph kCalendar{GlyphFont::FontAwesomeSolid, 0xF073};
constexpr Glyph kClock{GlyphFont::FontAwesomeSolid, 0xF017};
constexpr Glyph kWeight{GlyphFont::FontAwesomeSolid, 0xF496};
constexpr Glyph kInvoice{GlyphFont::FontAwesomeSolid, 0xF570};
constexpr Glyph kDollar{GlyphFont::FontAwesomeSolid, 0xF155};

using design::palette::cssColor;

// A small amber circle with a question mark and its tool tip.
QLabel *helpMark(const QString &tip, QWidget *parent) {
    // A fixed 20×20 size with a 10px border radius turns the label into a circle.
    auto *mark = new design::TextLabel(QStringLiteral("?"), parent);
    mark->setObjectName(QStringLiteral("helpMark"));
    mark->setFixedSize(20, 20);
    mark->setAlignment(Qt::AlignCenter);
    mark->setFont(fonts::font(12, 700));
    mark->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 10px;")
                            .arg(cssColor(palette::warningOrange)));
    // The tool tip object is parented through the mark, so it goes away with it; the 500 is the
    // delay handed to DelayedToolTip.
    new DelayedToolTip(mark, tip, 500);
    return mark;
}

// A section title followed by its help mark, with a trailing stretch that keeps both pinned to the
// left.
QWidget *titleWithHelp(const QString &title, const QString &tip, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(styledLabel(title, label_styles::sectionTitle, row));
    layout->addWidget(helpMark(tip, row));
    layout->addStretch(1);
    return row;
}

// The 30 fixed width completes a range row: 205 + 30 + 205 = 440, with the row spacing set to 0.
QLabel *untilLabel(QWidget *parent) {
    auto *label = styledLabel(QStringLiteral("até"), label_styles::body.withColor(palette::secondaryGrey), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(30);
    return label;
}

// Lays out two widgets side by side with a trailing stretch; the caller adds the returned layout
// to a parent layout, which takes ownership of it.
QHBoxLayout *pair(QWidget *a, QWidget *b, int spacing = 10) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addWidget(a);
    row->addWidget(b);
    row->addStretch(1);
    return row;
}

} // namespace

NewFreightDialog::NewFreightDialog(FreightModel freight, const Workspace &workspace, Clocks clocks, QWidget *parent)
    : QWidget(parent), _freight(std::move(freight)), _deps(workspace), _clocks(std::move(clocks)) {
    setObjectName(QStringLiteral("newFreightDialog"));
    // Edit mode depends only on whether the freight has an id; it chooses the start form, the
    // confirm label, warehouse preselection, and whether save updates or creates.
    _editMode = !_freight.id.isEmpty();
    const new_freight::Form start = _editMode ? new_freight::formFromFreight(_freight) : new_freight::Form();
    // The three dropdown values live in members; each dropdown's onChanged writes back into its
    // member through a pointer.
    _cargoTypeValue = start.cargoType;
    _truckBodyValue = start.truckBody;
    _packingValue = start.packing;

    // Only these 18 text controls get a controller and a focus handle. CargoType and the switches
    // have none, which is why focusControl and hasFocus handle them separately.
    for (Control c : {C::Cep, C::Logradouro, C::Numero, C::Complemento, C::Bairro, C::Cidade, C::Uf, C::Latitude,
                      C::Longitude, C::LoadingStartDate, C::LoadingEndDate, C::LoadingStartHour, C::LoadingEndHour,
                      C::DeliveryDate, C::DeliveryHour, C::Tara, C::Price, C::InvoiceNumber}) {
        _texts.insert(c, new TextController(this));
        _focus.insert(c, new FocusHandle(this));
    }
    // Opening an available freight fills the form once, before the first display.
    const std::pair<Control, QString> filled[] = {
        {C::Cep, start.cep},
        {C::Logradouro, start.logradouro},
        {C::Numero, start.numero},
        {C::Complemento, start.complemento},
        {C::Bairro, start.bairro},
        {C::Cidade, start.cidade},
        {C::Uf, start.uf},
        {C::Latitude, start.latitude},
        {C::Longitude, start.longitude},
        {C::LoadingStartDate, start.loadingStartDate},
        {C::LoadingEndDate, start.loadingEndDate},
        {C::LoadingStartHour, start.loadingStartHour},
        {C::LoadingEndHour, start.loadingEndHour},
        {C::DeliveryDate, start.deliveryDate},
        {C::DeliveryHour, start.deliveryHour},
        {C::Tara, start.tara},
        {C::Price, start.price},
        {C::InvoiceNumber, start.invoiceNumber},
    };
    // In create mode the controllers start empty, so a default Form contributes only the dropdown
    // values and switch states.
    if (_editMode)
        for (const auto &[c, text] : filled) _texts[c]->setText(text);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 16, 6, 16);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("newFreightScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical bar is always shown, so the body's width stays the same whether or not the form
    // overflows.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area and the body inside its viewport are transparent, letting the rounded white
    // fill from paintEvent show through.
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(_scroll);

    auto *body = new QWidget;
    _scroll->setWidget(body);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(30, 4, 22, 8);
    layout->setSpacing(0);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(24);
    // The left column must be built first: it also creates the delivery date and hour fields that
    // buildRightColumn moves into place.
    columns->addWidget(buildLeftColumn(body), 0, Qt::AlignTop);
    auto *line = new QFrame(body);
    line->setFrameShape(QFrame::VLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(palette::dividerGrey)));
    columns->addWidget(line);
    columns->addWidget(buildRightColumn(body), 0, Qt::AlignTop);
    columns->addStretch(1);
    layout->addLayout(columns);
    layout->addStretch(1);

    // The buttons stay under the scrolling body, in sight on a short window.
    auto *bottom = new DialogButtonRow(
        {.confirmLabel = _editMode ? QStringLiteral("Atualizar frete") : QStringLiteral("Publicar Frete"),
         .confirmWidth = 170,
         .margins = QMargins(30, 16, 28, 0),
         .onCancel = [this] { LayerHandle::containing(this).close(); },
         .onConfirm = [this] { save(); }},
        this);
    // The button pointers are kept so that setSaving can disable confirm and open() can bind
    // Escape to cancel.
    _cancel = bottom->cancelButton();
    _confirm = bottom->confirmButton();
    outer->addWidget(bottom);

    // Called only once both columns exist, since it reads the receipt switch and hides or shows
    // the invoice row to match the start value.
    switchChanged();
    // Subscribes last, because a cached list may arrive at once and warehousesArrived needs
    // _warehouseRow built.
    listenToWarehouses();
}

NewFreightDialog::~NewFreightDialog() = default;

void NewFreightDialog::addTextField(Control c, ValidatedTextField *field) {
    // The object name includes the control's enum value, for example freightField0 for whichever
    // control has value 0, so every field gets a distinct name.
    field->setObjectName(QStringLiteral("freightField%1").arg(int(c)));
    _fields.insert(c, field);
}

QWidget *NewFreightDialog::buildLeftColumn(QWidget *parent) {
    auto *column = new QWidget(parent);
    column->setFixedWidth(kColumn);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    // Builds an onSubmitted callback that, on Enter, moves focus on from control c along the order
    // in focusNext.
    auto next = [this](Control c) { return [this, c](const QString &) { focusNext(c); }; };

    v->addWidget(styledLabel(QStringLiteral("Local de partida"), label_styles::sectionTitle, column));
    // From the register row, the new-warehouse dialog is dismissible unless the row is showing the
    // failure state; the add button always opens it non-dismissible.
    _warehouseRow = new PickupWarehouseRow(
        {.width = kColumn,
         .dropdownWidth = kColumn - 70,
         .addToolTip = QStringLiteral("Cadastrar novo galpão"),
         .onChoose = [this](const QString &name) { chooseWarehouse(name); },
         .onRegister = [this](WarehouseRow shown) { openNewWarehouse(shown != WarehouseRow::Failed); },
         .onAdd = [this] { openNewWarehouse(false); }},
        column);
    v->addWidget(_warehouseRow);
    // While the warehouses may be late they are read again at an interval, under this line.
    _lateNotice = new LiveDataNotice(QStringLiteral("Erro ao buscar Galpões.\n"), column);
    v->addWidget(_lateNotice);

    v->addSpacing(6);
    v->addWidget(styledLabel(QStringLiteral("Local de entrega"), label_styles::sectionTitle, column));
    // Submitting the postal code or pressing its search button runs the address lookup instead of
    // moving focus, which is why Cep has no entry in focusNext's order.
    addTextField(C::Cep, new PostCodeTextFieldDesktop({.width = kColumn,
                                                       .controller = _texts[C::Cep],
                                                       .focusNode = _focus[C::Cep],
                                                       .onSubmitted = [this](const QString &) { searchPostCode(); },
                                                       .onSearch = [this] { return searchPostCode(); },
                                                       .showSearch = true},
                                                      column));
    v->addWidget(_fields[C::Cep]);
    // Captures by reference, so it must only be called while this function runs; it registers the
    // field and returns it for the layout.
    auto text = [&](Control c, const char *hint, Glyph icon, int width, const char *suffix = "") {
        addTextField(c, new TextTextFieldWeb({.width = qreal(width),
                                              .hint = QString::fromUtf8(hint),
                                              .icon = icon,
                                              .controller = _texts[c],
                                              .focusNode = _focus[c],
                                              .onSubmitted = next(c),
                                              .suffix = QString::fromUtf8(suffix)},
                                             column));
        return _fields[c];
    };
    v->addWidget(text(C::Logradouro, "Logradouro", kRoad, kColumn));
    addTextField(C::Numero, new NumberTextFieldWeb({.width = kHalf,
                                                    .hint = QStringLiteral("Nº"),
                                                    .icon = kHashtag,
                                                    .controller = _texts[C::Numero],
                                                    .focusNode = _focus[C::Numero],
                                                    .onSubmitted = next(C::Numero),
                                                    .maxLength = 9},
                                                   column));
    v->addLayout(pair(_fields[C::Numero], text(C::Complemento, "Complemento", kBuilding, kHalf)));
    v->addWidget(text(C::Bairro, "Bairro", kSignpost, kColumn));
    // 290 + 10 + 140 = 440, so city and state share one column row.
    v->addLayout(pair(text(C::Cidade, "Cidade", kCity, 290), text(C::Uf, "UF", kMap, 140)));
    v->addWidget(text(C::Latitude, "Latitude", kMarker, kColumn, "Lat"));
    v->addWidget(text(C::Longitude, "Longitude", kMarker, kColumn, "Long"));

    // Date fields receive the dialog's clock rather than the system date, keeping their notion of
    // today in step with validation in runSave.
    const auto today = [this] { return this->today(); };
    auto date = [&](Control c, const char *hint, int width, const char *suffix = "") {
        addTextField(c, new DateTextFieldWeb({.width = qreal(width),
                                              .hint = QString::fromUtf8(hint),
                                              .icon = kCalendar,
                                              .controller = _texts[c],
                                              .focusNode = _focus[c],
                                              .onSubmitted = next(c),
                                              .suffix = QString::fromUtf8(suffix),
                                              .today = today},
                                             column));
        return _fields[c];
    };
    auto hour = [&](Control c, const char *hint, int width, const char *suffix = "") {
        addTextField(c, new TimeTextFieldWeb({.width = qreal(width),
                                              .hint = QString::fromUtf8(hint),
                                              .icon = kClock,
                                              .controller = _texts[c],
                                              .focusNode = _focus[c],
                                              .onSubmitted = next(c),
                                              .suffix = QString::fromUtf8(suffix)},
                                             column));
        return _fields[c];
    };
    v->addSpacing(6);
    v->addWidget(titleWithHelp(QStringLiteral("Carregamento"), kLoadingHelp, column));
    auto *loading = new QHBoxLayout;
    loading->setSpacing(0);
    loading->addWidget(date(C::LoadingStartDate, "Inicial", 205));
    loading->addWidget(untilLabel(column));
    loading->addWidget(date(C::LoadingEndDate, "Final", 205));
    v->addLayout(loading);
    v->addSpacing(6);
    v->addWidget(titleWithHelp(QStringLiteral("Horário"), kHoursHelp, column));
    auto *hours = new QHBoxLayout;
    hours->setSpacing(0);
    hours->addWidget(hour(C::LoadingStartHour, "Inicial", 205));
    hours->addWidget(untilLabel(column));
    hours->addWidget(hour(C::LoadingEndHour, "Final", 205));
    v->addLayout(hours);

    // The right column's date and hour come from here too, to share the helpers.
    date(C::DeliveryDate, "Dia", kHalf, "dia");
    // These two are created with the left column as parent but are never added to its layout;
    // buildRightColumn reparents them.
    hour(C::DeliveryHour, "Hora", kHalf, "hora");
    v->addStretch(1);
    return column;
}

QWidget *NewFreightDialog::buildRightColumn(QWidget *parent) {
    auto *column = new QWidget(parent);
    column->setFixedWidth(kColumn);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);

    v->addWidget(styledLabel(QStringLiteral("Prazo de entrega"), label_styles::sectionTitle, column));
    // Moves the delivery fields into the right column before they are laid out there.
    _fields[C::DeliveryDate]->setParent(column);
    _fields[C::DeliveryHour]->setParent(column);
    v->addLayout(pair(_fields[C::DeliveryDate], _fields[C::DeliveryHour]));

    v->addSpacing(6);
    v->addWidget(styledLabel(QStringLiteral("Detalhes da carga"), label_styles::sectionTitle, column));
    // Each dropdown writes its pick straight into the member that value points to, then drops
    // focus from the dialog; form() reads those members.
    auto dropdown = [&](const QStringList &items, const char *hint, QString *value) {
        auto *box = new IconDropdownButtonWeb({.height = 60,
                                               .width = kColumn,
                                               .items = items,
                                               .hint = QString::fromUtf8(hint),
                                               .value = *value,
                                               .onChanged = [this, value](const QString &picked) {
                                                   *value = picked;
                                                   // Clears focus from whatever editor held it, so that
                                                   // the choice does not leave a text field's caret
                                                   // active.
                                                   clearFocus();
                                               }},
                                              column);
        v->addWidget(box);
        return box;
    };
    _cargoType = dropdown(new_freight::cargoTypes(), "Tipo de carga", &_cargoTypeValue);
    _truckBody = dropdown(new_freight::truckBodies(), "Tipo de carroceria", &_truckBodyValue);
    _packing = dropdown(new_freight::packings(), "Paletizada ou Batida?", &_packingValue);

    addTextField(C::Tara, new NumberTextFieldWeb({.width = kColumn,
                                                  .hint = QStringLiteral("Tara"),
                                                  .icon = kWeight,
                                                  .controller = _texts[C::Tara],
                                                  .focusNode = _focus[C::Tara],
                                                  .onSubmitted = [this](const QString &) { focusNext(C::Tara); },
                                                  .maxLength = 9,
                                                  .suffix = QStringLiteral("Kg")},
                                                 column));
    v->addWidget(_fields[C::Tara]);

    addTextField(C::Price, new PriceTextFieldWeb({.controller = _texts[C::Price],
                                                  .focusNode = _focus[C::Price],
                                                  .onSubmitted = [this](const QString &) { focusNext(C::Price); },
                                                  .maxLength = 12},
                                                 column));
    // 370 for the price plus the 60-wide button and 10 spacing fills the 440 column.
    _fields[C::Price]->setFixedWidth(kColumn - 70);
    _priceButton = new IconFilledButton({.height = 60,
                                         .width = 60,
                                         .fillColor = palette::color(palette::successGreen),
                                         .iconSize = 22,
                                         .icon = kDollar,
                                         .onTap = [this]() -> QCoro::Task<void> {
                                             // The tap handler only opens the price dialog and
                                             // finishes at once; any price chosen arrives later
                                             // through takeSuggestedPrice.
                                             openSuggestedPrice();
                                             co_return;
                                         }},
                                        column);
    _priceButton->setToolTip(QStringLiteral("Utilizar preço sugerido"));
    v->addLayout(pair(_fields[C::Price], _priceButton));

    // Recomputed here to seed the four switches, using the same edit-mode rule as the constructor.
    const new_freight::Form start = _editMode ? new_freight::formFromFreight(_freight) : new_freight::Form();
    auto flag = [&](const char *title, bool value) {
        auto *s = new TitleSwitchButtonWeb(QString::fromUtf8(title), value, {}, column);
        // The switch is controlled: its knob moves when the form stores the value.
        s->switchButton()->setOnChanged([this, s](bool wanted) {
            // Stores the wanted value first, so that switchChanged and form() read the new state.
            s->setValue(wanted);
            switchChanged();
        });
        v->addWidget(s);
        return s;
    };
    _createLink = flag("Criar vínculo?", start.createLink);
    _special = flag("Carga especial?", start.specialCargo);
    _closed = flag("Carga fechada?", start.closedCargo);
    _receipt = flag("Foto do Canhoto obrigatória?", start.receiptRequired);

    addTextField(C::InvoiceNumber, new TextTextFieldWeb({.width = kColumn,
                                                         .hint = QStringLiteral("Número da Nota Fiscal"),
                                                         .icon = kInvoice,
                                                         .controller = _texts[C::InvoiceNumber],
                                                         .focusNode = _focus[C::InvoiceNumber],
                                                         .onSubmitted = [this](const QString &) {
                                                             focusNext(C::InvoiceNumber);
                                                         }},
                                                        column));
    // Kept separately because switchChanged toggles its visibility.
    _invoiceRow = _fields[C::InvoiceNumber];
    v->addWidget(_invoiceRow);
    v->addStretch(1);
    return column;
}

NewFreightDialog *NewFreightDialog::open(const QWidget *context, const FreightModel &freight, bool dismissible,
                                         std::function<void()> onClosed, const Workspace &workspace, Clocks clocks) {
    // Created without a parent; OverlayHost::open takes the widget into the overlay found from
    // context.
    auto *dialog = new NewFreightDialog(freight, workspace, std::move(clocks));
    OverlayHost::of(context)->open(dialog, {.dismissible = dismissible,
                                            .placement = placement::fixed(QSize(kWidth, kHeight)),
                                            .onClosed = std::move(onClosed),
                                            .onEscape = pressOnEscape(dialog->cancelButton())});
    // The pointer belongs to the overlay and can dangle once the dialog closes.
    return dialog;
}

// Both clocks fall back to the system time when no function is injected; validation and the
// freight record's timestamp use them.
QDate NewFreightDialog::today() const { return _clocks.today ? _clocks.today() : QDate::currentDate(); }
QDateTime NewFreightDialog::now() const { return _clocks.now ? _clocks.now() : QDateTime::currentDateTime(); }

QString NewFreightDialog::textOf(Control c) const {
    TextController *t = _texts.value(c);
    // A control without a text controller, such as a dropdown, reads as an empty string.
    return t ? t->text() : QString();
}

// A snapshot of the current inputs: the chosen warehouse, all 18 texts, the three dropdown members
// and the four switch values.
new_freight::Form NewFreightDialog::form() const {
    new_freight::Form f;
    f.warehouse = _warehouse;
    f.cep = textOf(C::Cep);
    f.logradouro = textOf(C::Logradouro);
    f.numero = textOf(C::Numero);
    f.complemento = textOf(C::Complemento);
    f.bairro = textOf(C::Bairro);
    f.cidade = textOf(C::Cidade);
    f.uf = textOf(C::Uf);
    f.latitude = textOf(C::Latitude);
    f.longitude = textOf(C::Longitude);
    f.loadingStartDate = textOf(C::LoadingStartDate);
    f.loadingEndDate = textOf(C::LoadingEndDate);
    f.loadingStartHour = textOf(C::LoadingStartHour);
    f.loadingEndHour = textOf(C::LoadingEndHour);
    f.deliveryDate = textOf(C::DeliveryDate);
    f.deliveryHour = textOf(C::DeliveryHour);
    f.tara = textOf(C::Tara);
    f.price = textOf(C::Price);
    f.invoiceNumber = textOf(C::InvoiceNumber);
    f.cargoType = _cargoTypeValue;
    f.truckBody = _truckBodyValue;
    f.packing = _packingValue;
    f.createLink = _createLink->value();
    f.specialCargo = _special->value();
    f.closedCargo = _closed->value();
    f.receiptRequired = _receipt->value();
    return f;
}

void NewFreightDialog::switchChanged() {
    // The invoice number belongs to a required receipt photo only.
    _invoiceRow->setVisible(_receipt->value());
}

// Warehouses -----------------------------------------------------------------

void NewFreightDialog::listenToWarehouses() {
    // Without a home controller the company id is empty, and then nothing is subscribed, so the
    // warehouse row keeps its initial state.
    const QString companyId = _deps.home ? _deps.home->currentCompany().id : QString();
    if (!_deps.warehouses || companyId.isEmpty()) return;
    // The stream's callbacks may run after the dialog is destroyed; the guarded pointer turns them
    // into no-ops then.
    QPointer<NewFreightDialog> self(this);
    _warehouseStream = _deps.warehouses->streamWarehouseList(companyId).listen(
        [self](const QList<WarehouseModel> &warehouses) {
            if (self) self->warehousesArrived(warehouses);
        },
        [self](const platform::PlatformError &e) {
            // The error text is redacted before logging; the row then switches to its failure
            // state.
            qDebug().noquote() << "the warehouse list failed:" << platform::redactText(e.message());
            if (self) self->showWarehouseRow(WarehouseRow::Failed);
        });
}

void NewFreightDialog::warehousesArrived(const QList<WarehouseModel> &warehouses) {
    QList<WarehouseModel> sorted = warehouses;
    // Case-insensitive order; stable, so equal names keep their arrival order. For example,
    // "beta", "Alpha" becomes "Alpha", "beta".
    std::stable_sort(sorted.begin(), sorted.end(), [](const WarehouseModel &a, const WarehouseModel &b) {
        return a.nome.toUpper() < b.nome.toUpper();
    });
    // Only the first list may preselect the edited freight's warehouse; later lists must not
    // override it.
    const bool first = !_warehouseListArrived;
    _warehouseListArrived = true;
    QStringList before;
    // The previous names are collected before _warehouses is replaced, for the comparison below.
    for (const WarehouseModel &w : _warehouses) before.append(w.nome);
    _warehouses = sorted;
    QStringList names;
    for (const WarehouseModel &w : _warehouses) names.append(w.nome);

    // An edited freight names its warehouse; the first of that name is taken.
    if (first && _editMode && !_warehousePicked) {
        for (const WarehouseModel &w : _warehouses)
            if (w.nome == _freight.nomeGalpaoPartida) {
                _warehouse = w;
                break;
            }
    }
    // An empty list shows the register prompt; any warehouse shows the choice.
    const WarehouseRow row = _warehouses.isEmpty() ? WarehouseRow::Register : WarehouseRow::Choice;
    // The drop-down keeps the user's pick while its names stay the same.
    if (row != _warehouseRow->state() || names != before || !_warehouseRow->dropdown()) showWarehouseRow(row);
}

// Passes the current warehouse id so the row can show the selection.
void NewFreightDialog::showWarehouseRow(WarehouseRow row) {
    _warehouseRow->setState(row, _warehouses, _warehouse.id);
}

void NewFreightDialog::chooseWarehouse(const QString &name) {
    // Takes the first warehouse with that name. An unknown name leaves both _warehouse and
    // _warehousePicked unchanged.
    for (const WarehouseModel &w : _warehouses)
        if (w.nome == name) {
            _warehouse = w;
            _warehousePicked = true;
            break;
        }
    clearFocus();
}

void NewFreightDialog::openNewWarehouse(bool dismissible) {
    _deps.go().openNewWarehouse(this, dismissible, {});
}

// Focus ----------------------------------------------------------------------

bool NewFreightDialog::hasFocus(Control c) const {
    // Text fields are matched first; among the others, only CargoType and the receipt and
    // closed-cargo switches can report focus, and any other control reads as unfocused.
    if (ValidatedTextField *f = _fields.value(c)) return f->editor() && f->editor()->hasFocus();
    if (c == C::CargoType) return _cargoType->choiceBox()->hasFocus();
    if (c == C::ReceiptSwitch) return _receipt->switchButton()->hasFocus();
    if (c == C::ClosedCargoSwitch) return _closed->switchButton()->hasFocus();
    return false;
}

void NewFreightDialog::clearFocus() {
    // Clears focus only when the focused widget is inside this dialog, so focus held by another
    // window or overlay is left alone.
    if (QWidget *w = QApplication::focusWidget(); w && isAncestorOf(w)) w->clearFocus();
}

void NewFreightDialog::focusControl(Control c) {
    if (c == C::None) {
        clearFocus();
        return;
    }
    // Text controls focus through their handle; the fallback below covers the three widgets that
    // have none.
    if (FocusHandle *f = _focus.value(c)) {
        f->requestFocus();
        return;
    }
    QWidget *target = nullptr;
    if (c == C::CargoType) target = _cargoType->choiceBox();
    else if (c == C::ReceiptSwitch) target = _receipt->switchButton();
    else if (c == C::ClosedCargoSwitch) target = _closed->switchButton();
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        // The scroll area is moved so that a target below the fold becomes visible.
        _scroll->ensureWidgetVisible(target);
    }
}

void NewFreightDialog::focusNext(Control from) {
    // Maps each control to the one Enter moves to. For example, Enter in Logradouro focuses
    // Numero. A control missing from the map, such as Cep, moves nothing.
    static const QHash<Control, Control> order{
        {C::Logradouro, C::Numero},
        {C::Numero, C::Complemento},
        {C::Complemento, C::Bairro},
        {C::Bairro, C::Cidade},
        {C::Cidade, C::Uf},
        {C::Uf, C::Latitude},
        {C::Latitude, C::Longitude},
        {C::Longitude, C::LoadingStartDate},
        {C::LoadingStartDate, C::LoadingEndDate},
        {C::LoadingEndDate, C::LoadingEndHour},
        {C::LoadingStartHour, C::LoadingEndHour},
        {C::LoadingEndHour, C::DeliveryDate},
        {C::DeliveryDate, C::DeliveryHour},
        {C::DeliveryHour, C::CargoType},
        {C::Tara, C::Price},
        {C::Price, C::Latitude},
        {C::InvoiceNumber, C::ClosedCargoSwitch},
    };
    if (order.contains(from)) focusControl(order.value(from));
}

// Postal code, suggested price, save --------------------------------------------

QCoro::Task<void> NewFreightDialog::searchPostCode() {
    // Runs through guardedAction with a describe callback that picks the failure text by exception
    // type.
    return app::guardedAction(
        this,
        {.name = "looking up the delivery postal code",
         .describe = [](const std::exception &e) {
             // Network errors report the lookup as unavailable; any other exception reads as "CEP
             // não encontrado ou inexistente".
             return dynamic_cast<const platform::NetworkError *>(&e) ? core::kAddressLookupUnavailable : kRouteCepNotFound;
         }},
        [this](app::ActionRun &run) -> QCoro::Task<void> {
            // Dots are stripped before the lookup, so "12.345-678" is sent as "12345-678"; the
            // hyphen stays.
            const QString postCode = textOf(C::Cep).remove(QLatin1Char('.'));
            const core::GoogleMapsBusinessService service;
            const core::AddressModel found = co_await run(service.getAddressFromPostCode(postCode));
            // An address with an empty CEP counts as not found, and every field keeps its previous
            // text.
            if (found.cep.isEmpty()) {
                CustomToast(this).errorToast(kRouteCepNotFound);
                co_return;
            }
            // Numero and Complemento are not in the result, so they keep whatever the user typed.
            _texts[C::Logradouro]->setText(found.logradouro);
            _texts[C::Bairro]->setText(found.bairro);
            _texts[C::Cidade]->setText(found.cidade);
            // Coordinates are written as text through decimalText; runSave parses them back with
            // coordinateFromText.
            _texts[C::Latitude]->setText(new_freight::decimalText(found.latitude));
            _texts[C::Longitude]->setText(new_freight::decimalText(found.longitude));
            _texts[C::Uf]->setText(found.uf);
            // After the fill, focus lands on Logradouro, ready for the user to check the street
            // and go on to the number.
            focusControl(C::Logradouro);
        });
}

void NewFreightDialog::openSuggestedPrice() {
    // The price dialog can call back after this dialog is gone; the guarded pointer drops that
    // call.
    QPointer<NewFreightDialog> self(this);
    FreightPriceCalculationDialog::Inputs in;
    in.freight = _freight;
    in.cargoType = _cargoTypeValue;
    // The raw CEP text and the current warehouse and cargo type are passed as they stand, even
    // when incomplete.
    in.postCode = textOf(C::Cep);
    in.warehouse = _warehouse;
    in.onPrice = [self](double reais) {
        if (self) self->takeSuggestedPrice(reais);
    };
    FreightPriceCalculationDialog::open(this, std::move(in), _deps);
}

// The suggested amount is formatted by moneyText into the price field, replacing what was typed.
void NewFreightDialog::takeSuggestedPrice(double reais) { _texts[C::Price]->setText(new_freight::moneyText(reais)); }

QCoro::Task<void> NewFreightDialog::save() {
    // Disabled, and behind "Salvando..." once the form is valid, until the
    // save ends whatever its outcome; every failure is told and keeps the
    // form for another try.
    return app::guardedAction(this,
                              {.name = _editMode ? "updating the freight" : "creating the freight",
                               .busy = [this](bool on) { setSaving(on); }},
                              [this](app::ActionRun &run) { return runSave(run); });
}

// _saving mirrors the busy state that guardedAction reports; only the confirm button is disabled,
// and cancel stays usable.
void NewFreightDialog::setSaving(bool saving) {
    _saving = saving;
    _confirm->setEnabled(!saving);
}

QCoro::Task<void> NewFreightDialog::runSave(app::ActionRun &run) {
    const new_freight::Form f = form();
    // Validation runs in order: the first failing rule of firstFailure, then latitude, then
    // longitude. Each shows a warning, focuses the offending control and ends the save without
    // loading.
    if (const auto failure = new_freight::firstFailure(f, today())) {
        CustomToast(this).warningToast(failure->text);
        focusControl(failure->focus);
        co_return;
    }
    // Free text in the coordinates: a value that is not a number would place
    // the delivery at 0, so it is refused here.
    const std::optional<double> latitude = new_freight::coordinateFromText(f.latitude);
    if (!latitude) {
        CustomToast(this).warningToast(QStringLiteral("Latitude do Local de destino inválida"));
        focusControl(C::Latitude);
        co_return;
    }
    const std::optional<double> longitude = new_freight::coordinateFromText(f.longitude);
    if (!longitude) {
        CustomToast(this).warningToast(QStringLiteral("Longitude do Local de destino inválida"));
        focusControl(C::Longitude);
        co_return;
    }
    // Without a freight or home controller the save ends silently, after validation and before any
    // loading is shown.
    if (!_deps.freights || !_deps.home) co_return;

    // These copies live in the coroutine frame, so the steps after each await use the controllers,
    // company and mode as they stood when the save began.
    const std::shared_ptr<FreightController> freights = _deps.freights;
    const std::shared_ptr<HomeController> home = _deps.home;
    const core::CompanyModel company = home->currentCompany();
    const FreightModel edited = _freight;
    const bool editing = _editMode;
    run.showLoading(QStringLiteral("Salvando..."));

    // Each step sets its own failure prefix before it is awaited.
    run.setFailurePrefix(QStringLiteral("Não foi possível calcular a distância até o local de entrega. "));
    const core::GoogleMapsBusinessService maps;
    // The road distance runs from the delivery coordinates to the chosen warehouse's address, in
    // that argument order.
    const double distance = co_await run(maps.measureRoadDistance(*latitude, *longitude, f.warehouse.endereco.latitude,
                                                                  f.warehouse.endereco.longitude));

    FreightModel record =
        new_freight::freightFromForm(f, edited, editing, company, distance, *latitude, *longitude, now());
    // The new freight's id is chosen once and kept until the dialog closes:
    // a press after a failure whose write went through finds that freight
    // instead of publishing a second one.
    if (!editing) {
        // The id is only requested when empty. For example, a first press that fails after writing
        // keeps id X, and a second press sends X again.
        if (_newFreightId.isEmpty()) _newFreightId = freights->newFreightId();
        record.id = _newFreightId;
    }
    if (editing) {
        run.setFailurePrefix(QStringLiteral("Erro ao atualizar frete!\n"));
        // An update that fails stops here, leaving the dialog open; on success the loading closes
        // before the layer, and the toast comes last.
        co_await run(freights->updateFreight(record));
        run.closeLoading();
        LayerHandle::containing(this).close();
        run.success(QStringLiteral("Frete modificado com sucesso."));
        co_return;
    }
    run.setFailurePrefix(QStringLiteral("Erro ao cadastrar frete!\n"));
    // Awaited whatever becomes of the form: the search must learn of a new protocol.
    const platform::Result<bool> created = co_await freights->createFreight(company.id, record);
    if (!created.ok()) {
        // The toast needs this dialog as its parent, so it is skipped when the dialog is already
        // gone.
        if (run.ownerAlive()) CustomToast(this).errorToast(QStringLiteral("Erro ao cadastrar frete!\n") + created.error());
        co_return;
    }
    run.closeLoading();
    // The search offers the new protocol, which the company record holds.
    refreshCompanyInBackground(home);
    // Past this point the code touches this, so it stops when the dialog no longer exists.
    if (!run.ownerAlive()) co_return;
    LayerHandle::containing(this).close();
    run.success(QStringLiteral("Frete cadastrado com sucesso."));
}

void NewFreightDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Only the rounded 20px rectangle is filled, so the corners outside it stay unpainted.
    path.addRoundedRect(QRectF(rect()), 20, 20);
    p.fillPath(path, Qt::white);
}
