/*
 * Builds the warehouse form: ten fields in a scrolling two-column grid, with a message and button
 * row fixed below. In edit mode it is pre-filled from the given warehouse, and on save it is
 * turned back into a WarehouseModel. One Field index ties together kLooks, _texts, _focus and
 * _fields, so all four follow the enum order. The postal-code lookup and the save both run through
 * app::guardedAction, whose describe and showFailure options turn an exception into a message
 * shown by _showError. Save checks for empty fields, parses the number and coordinates, then
 * creates or updates through the controller; a create answering false keeps the form open.
 */
#include "app/modules/home/submodules/warehouses/pages/new_warehouse_dialog.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "core/services/google_maps_service.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/buttons/dialog_button_row.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text_fields/number_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/post_code_text_field_desktop.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "platform/errors.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

using namespace design;
using core::WarehouseModel;

namespace {

const QString kWarehouseSaved = QStringLiteral("Galpão cadastrado com sucesso.");
const QString kNicknameTaken = QStringLiteral("Apelido para Galpão já cadastrado. Selecione outro.");
const QString kTypeAPostCode = QStringLiteral("Digite um CEP válido.");
const QString kWarehouseCepNotFound = QStringLiteral("CEP não encontrado ou inexistente.");
const QString kWarehouseSaveFailed = QStringLiteral("Não foi possível salvar o galpão. Tente novamente.");
const QString kBadLatitude = QStringLiteral("Latitude inválida");
const QString kBadLongitude = QStringLiteral("Longitude inválida");

// Every field gets this width.
constexpr int kWarehouseFieldWidth = 340;
// The CEP field is not given this height and keeps its own.
constexpr int kFieldHeight = 50;

// One entry per Field. The hint is also the caption above the field, CEP included. An empty suffix
// becomes an empty QString.
struct FieldLook {
    const char *hint;
    Glyph icon;
    const char *suffix;
};

// Hints, icons and suffixes in focus order; "CEP" and "Nº" bring their own kinds.
const std::array<FieldLook, NewWarehouseDialog::FieldCount> kLooks{{
    {"Apelido", {GlyphFont::FontAwesomeSolid, 0xF494}, ""},      // warehouse
    {"CEP", {}, ""},
    {"Logradouro", {GlyphFont::FontAwesomeSolid, 0xF018}, ""},   // road
    {"Nº", {GlyphFont::FontAwesomeSolid, 0xF292}, ""},           // hashtag
    {"Complemento", {GlyphFont::FontAwesomeSolid, 0xF1AD}, ""},  // building
    {"Bairro", {GlyphFont::FontAwesomeSolid, 0xF277}, ""},       // signpost
    {"Cidade", {GlyphFont::FontAwesomeSolid, 0xF64F}, ""},       // city
    {"Estado", {GlyphFont::FontAwesomeSolid, 0xF279}, ""},       // map
    {"Latitude", {GlyphFont::FontAwesomeSolid, 0xF3C5}, "Lat"},  // map marker
    {"Longitude", {GlyphFont::FontAwesomeSolid, 0xF3C5}, "Long"},
}};

// A coordinate typed with a point; nullopt for anything else or out of range.
std::optional<double> coordinate(const QString &text, double limit) {
    bool ok = false;
    // The C locale means the decimal separator is always a point, whatever the user's locale:
    // "-23.5" parses and "-23,5" does not. The limit is inclusive, so 90 passes for latitude and
    // 90.5 fails. isfinite turns away inf or nan if the parser accepted them.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > limit) return std::nullopt;
    return value;
}

} // namespace

NewWarehouseDialog::NewWarehouseDialog(WarehouseModel warehouse, Dependencies dependencies, QWidget *parent)
    : QWidget(parent), _warehouse(std::move(warehouse)), _deps(std::move(dependencies)) {
    setObjectName(QStringLiteral("newWarehouseDialog"));
    // Edit mode depends only on a non-empty id. It sets the confirm label, locks the nickname and
    // picks update over create in save().
    _editMode = !_warehouse.id.isEmpty();
    // The text controllers and focus handles must exist before buildFields, which hands each field
    // its own pair.
    for (int i = 0; i < FieldCount; ++i) {
        _texts[i] = new TextController(this);
        _focus[i] = new FocusHandle(this);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 16, 6, 18);
    outer->setSpacing(12);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("newWarehouseScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The transparent backgrounds let the rounded white card drawn by paintEvent show through.
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(_scroll, 1);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(34, 4, 26, 8);
    layout->setSpacing(0);

    auto *title = styledLabel(QStringLiteral("Endereço"), label_styles::dialogTitle, body);
    layout->addWidget(title);
    layout->addSpacing(18);

    auto *columns = new QGridLayout;
    columns->setHorizontalSpacing(40);
    columns->setVerticalSpacing(14);
    layout->addLayout(columns);
    layout->addStretch(1);
    // The body must be inside the scroll area before buildFields, which takes _scroll->widget() as
    // the fields' parent.
    _scroll->setWidget(body);
    buildFields();
    for (int i = 0; i < FieldCount; ++i) {
        // A caption over each field, so a filled field still says what it holds.
        auto *block = new QWidget(body);
        auto *blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(4);
        auto *caption = styledLabel(QString::fromUtf8(kLooks[i].hint), label_styles::caption, block);
        caption->setContentsMargins(16, 0, 0, 0);
        blockLayout->addWidget(caption);
        // The field moves from body into its block, so caption and field form one widget; that
        // block is what the focus handler scrolls into view.
        _fields[i]->setParent(block);
        blockLayout->addWidget(_fields[i]);
        // Fields 0 to 4 fill the left column and 5 to 9 the right. For example, Latitude (8) lands
        // at row 3, column 1.
        columns->addWidget(block, i % 5, i / 5, Qt::AlignLeft);
    }

    // The message and the buttons stay in sight while the fields scroll.
    _message = styledLabel(QString(), label_styles::formError.withWeight(700));
    _message->setObjectName(QStringLiteral("newWarehouseMessage"));
    _message->setWordWrap(true);
    // Cancel closes the layer that holds this dialog; confirm starts save().
    auto *bottom =
        new DialogButtonRow({.confirmLabel = _editMode ? QStringLiteral("Atualizar") : QStringLiteral("Cadastrar"),
                             .margins = QMargins(34, 0, 34, 0),
                             .leading = _message,
                             .onCancel = [this] { LayerHandle::containing(this).close(); },
                             .onConfirm = [this] { save(); }},
                            this);
    // The row's buttons are kept for the accessors and for the Escape binding in open().
    _cancel = bottom->cancelButton();
    _save = bottom->confirmButton();
    outer->addWidget(bottom);

    // Runs last because it writes through _texts, which the fields are already bound to.
    fillFieldsToEdit();
}

void NewWarehouseDialog::buildFields() {
    QWidget *body = _scroll->widget();
    for (int i = 0; i < FieldCount; ++i) {
        const Field f = Field(i);
        const FieldLook &look = kLooks[i];
        // Enter moves on in the focus order; in "CEP" it looks the code up, in "Longitude" it does nothing.
        TextCallback onSubmitted;
        if (f == Cep) onSubmitted = [this](const QString &) { searchPostCode(); };
        else if (f != Longitude) onSubmitted = [this, f](const QString &) { focusNext(f); };

        if (f == Cep) {
            // The search button and Enter both start the same lookup.
            _fields[i] = new PostCodeTextFieldDesktop({.width = kWarehouseFieldWidth,
                                                       .controller = _texts[i],
                                                       .focusNode = _focus[i],
                                                       .onSubmitted = onSubmitted,
                                                       .onSearch = [this] { return searchPostCode(); },
                                                       .showSearch = true},
                                                      body);
        } else if (f == Numero) {
            // At most nine characters, so even 999999999 still fits the int that toInt produces in
            // warehouseFromFields.
            _fields[i] = new NumberTextFieldWeb({.width = kWarehouseFieldWidth,
                                                 .height = kFieldHeight,
                                                 .hint = QString::fromUtf8(look.hint),
                                                 .icon = look.icon,
                                                 .controller = _texts[i],
                                                 .focusNode = _focus[i],
                                                 .onSubmitted = onSubmitted,
                                                 .maxLength = 9},
                                                body);
        } else {
            Callback onTap;
            // The nickname of a stored warehouse is its name in freights and files: it stays.
            if (f == Apelido && _editMode) onTap = [this] { _focus[Apelido]->unfocus(); };
            // In edit mode the nickname is read-only, and a tap only drops its focus again.
            _fields[i] = new TextTextFieldWeb({.width = kWarehouseFieldWidth,
                                               .height = kFieldHeight,
                                               .hint = QString::fromUtf8(look.hint),
                                               .icon = look.icon,
                                               .controller = _texts[i],
                                               .focusNode = _focus[i],
                                               .onTap = onTap,
                                               .onSubmitted = onSubmitted,
                                               .suffix = QString::fromUtf8(look.suffix),
                                               .readOnly = f == Apelido && _editMode},
                                              body);
        }
        // Object names follow the Field index: Cep is warehouseField1, Longitude warehouseField9.
        _fields[i]->setObjectName(QStringLiteral("warehouseField%1").arg(i));
        // A field given the focus below the fold (Enter, a failed check) scrolls into sight.
        connect(_focus[i], &FocusHandle::focusChanged, this, [this, i](bool has) {
            if (has) _scroll->ensureWidgetVisible(_fields[i]->parentWidget(), 0, 12);  // the field with its caption
        });
    }
}

NewWarehouseDialog *NewWarehouseDialog::open(const QWidget *context, const WarehouseModel &warehouse,
                                             std::function<void()> onClosed, Dependencies dependencies,
                                             bool dismissible) {
    // The dialog is created without a parent and is placed at a fixed 800 by 400.
    auto *dialog = new NewWarehouseDialog(warehouse, std::move(dependencies));
    // Escape presses the cancel button, so it takes the same path as "Cancelar".
    OverlayHost::of(context)->open(dialog, {.dismissible = dismissible,
                                            .placement = placement::fixed(QSize(kWidth, kHeight)),
                                            .onClosed = std::move(onClosed),
                                            .onEscape = pressOnEscape(dialog->cancelButton())});
    return dialog;
}

QString NewWarehouseDialog::message() const { return _message->text(); }

// Raw text, not trimmed: the empty check and the parsing both see exactly what was typed.
QString NewWarehouseDialog::textOf(Field f) const { return _texts[f]->text(); }

void NewWarehouseDialog::fillFieldsToEdit() {
    // In create mode every field starts empty.
    if (!_editMode) return;
    const core::AddressModel &a = _warehouse.endereco;
    _texts[Apelido]->setText(_warehouse.nome);
    _texts[Cep]->setText(a.cep);
    _texts[Logradouro]->setText(a.logradouro);
    // The number is printed plainly, so a stored 0 shows as "0".
    _texts[Numero]->setText(QString::number(a.numero));
    _texts[Complemento]->setText(a.complemento);
    _texts[Bairro]->setText(a.bairro);
    _texts[Cidade]->setText(a.cidade);
    _texts[Estado]->setText(a.uf);
    // Coordinates use the same service formatter as a postal-code lookup.
    _texts[Latitude]->setText(core::GoogleMapsBusinessService::coordinateText(a.latitude));
    _texts[Longitude]->setText(core::GoogleMapsBusinessService::coordinateText(a.longitude));
}

void NewWarehouseDialog::focusNext(Field from) {
    // There is no wrap-around: from Estado (7) focus goes to Latitude (8), and from the last field
    // nothing happens.
    if (from + 1 < FieldCount) _focus[from + 1]->requestFocus();
}

void NewWarehouseDialog::_showError(FocusHandle *focus, const QString &text) {
    _message->setText(text);
    // A null handle, as save failures pass, leaves the focus where it is.
    if (focus) focus->requestFocus();
    // Each message starts its own wait; an older wait may empty a newer message early.
    QTimer::singleShot(_messageClearMs, this, [this] { _message->clear(); });
}

bool NewWarehouseDialog::_validateFields() {
    struct Check {
        Field field;
        const char *message;
    };
    // Checks run in focus order, so the first empty field in the form gets both the message and
    // the focus. Complemento is not listed and may stay empty.
    static const Check checks[] = {
        {Apelido, "Preencha o Apelido do galpão"}, {Cep, "CEP inválido"},
        {Logradouro, "Preencha o Logradouro"},     {Numero, "Preencha o Número"},
        {Bairro, "Preencha o Bairro"},             {Cidade, "Preencha a Cidade"},
        {Estado, "Preencha o Estado"},             {Latitude, "Preencha a Latitude"},
        {Longitude, "Preencha a Longitude"},
    };
    // Empty means no characters at all: blanks pass.
    for (const Check &c : checks) {
        if (textOf(c.field).isEmpty()) {
            _showError(_focus[c.field], QString::fromUtf8(c.message));
            return false;
        }
    }
    return true;
}

std::optional<WarehouseModel> NewWarehouseDialog::warehouseFromFields() {
    // This runs only after _validateFields, so the texts are not empty. The order is latitude,
    // longitude, then number: if both coordinates are bad, only the latitude message shows.
    const std::optional<double> latitude = coordinate(textOf(Latitude), 90.0);
    if (!latitude) {
        _showError(_focus[Latitude], kBadLatitude);
        return std::nullopt;
    }
    const std::optional<double> longitude = coordinate(textOf(Longitude), 180.0);
    if (!longitude) {
        _showError(_focus[Longitude], kBadLongitude);
        return std::nullopt;
    }
    bool numberOk = false;
    // Text such as "12A" fails toInt and gets the same message as an empty number.
    const int numero = textOf(Numero).toInt(&numberOk);
    if (!numberOk) {
        _showError(_focus[Numero], QStringLiteral("Preencha o Número"));
        return std::nullopt;
    }
    WarehouseModel w = WarehouseModel::newInstance();
    // The id is copied from the warehouse passed in, so an edit targets the same record and a
    // create keeps the empty id.
    w.id = _warehouse.id;
    w.nome = textOf(Apelido);
    w.endereco = core::AddressModel::create();
    w.endereco.cep = textOf(Cep);
    w.endereco.logradouro = textOf(Logradouro);
    w.endereco.numero = numero;
    w.endereco.complemento = textOf(Complemento);
    w.endereco.bairro = textOf(Bairro);
    w.endereco.cidade = textOf(Cidade);
    w.endereco.uf = textOf(Estado);
    // No field holds this code, so it is cleared on every save, edits included.
    w.endereco.ibge = std::nullopt;
    w.endereco.latitude = *latitude;
    w.endereco.longitude = *longitude;
    return w;
}

QCoro::Task<void> NewWarehouseDialog::searchPostCode() {
    return app::guardedAction(
        this,
        {.name = "looking up the warehouse's postal code",
         .describe = [](const std::exception &e) {
             // Only a NetworkError gets the lookup-unavailable text; any other exception reads as
             // postal code not found.
             return dynamic_cast<const platform::NetworkError *>(&e) ? core::kAddressLookupUnavailable
                                                                      : kWarehouseCepNotFound;
         },
         .showFailure = [this](const QString &text) { _showError(_focus[Cep], text); }},
        [this](app::ActionRun &run) -> QCoro::Task<void> {
            if (textOf(Cep).isEmpty()) {
                _showError(_focus[Cep], kTypeAPostCode);
                co_return;
            }
            // Only dots are removed: "01.310-100" becomes "01310-100", keeping the hyphen.
            const QString postCode = textOf(Cep).remove(QLatin1Char('.'));
            const core::GoogleMapsBusinessService service;
            // Awaiting through run lets a thrown exception reach describe and showFailure above.
            const core::AddressModel found = co_await run(service.getAddressFromPostCode(postCode));
            // A result with an empty postal code counts as not found without any exception.
            if (found.cep.isEmpty()) {
                _showError(_focus[Cep], kWarehouseCepNotFound);
                co_return;
            }
            // Only the address and coordinate fields are overwritten. Apelido, CEP, Numero and
            // Complemento keep what was typed.
            _texts[Logradouro]->setText(found.logradouro);
            _texts[Bairro]->setText(found.bairro);
            _texts[Cidade]->setText(found.cidade);
            _texts[Latitude]->setText(core::GoogleMapsBusinessService::coordinateText(found.latitude));
            _texts[Longitude]->setText(core::GoogleMapsBusinessService::coordinateText(found.longitude));
            _texts[Estado]->setText(found.uf);
            _focus[Logradouro]->requestFocus();
        });
}

QCoro::Task<void> NewWarehouseDialog::save() {
    // Nothing was written, or the write's outcome is unknown: the form keeps
    // everything typed and says so under the fields.
    return app::guardedAction(
        this,
        {.name = "saving the warehouse",
         .describe = [](const std::exception &) { return kWarehouseSaveFailed; },
         .showFailure = [this](const QString &text) { _showError(nullptr, text); }},
        [this, controller = _deps.controller](app::ActionRun &run) -> QCoro::Task<void> {
            if (!_validateFields()) co_return;
            const std::optional<WarehouseModel> warehouse = warehouseFromFields();
            if (!warehouse) co_return;
            // Without a controller the failure shows before any loading dialog opens.
            if (!controller) {
                _showError(nullptr, kWarehouseSaveFailed);
                co_return;
            }
            // Loading appears only after every local check has passed.
            run.showLoading(QStringLiteral("Salvando..."));
            // With no companyId callback, an empty string is sent.
            const QString companyId = _deps.companyId ? _deps.companyId() : QString();
            // Stays true for updates, which return nothing; only a create answering false counts
            // as refused.
            bool added = true;
            if (_editMode) co_await run(controller->updateWarehouse(companyId, *warehouse));
            else added = co_await run(controller->createWarehouse(companyId, *warehouse));
            // Loading closes before either outcome, the refusal toast or the close.
            run.closeLoading();
            if (!added) {
                // A refused create keeps the form and its text, and shows a toast instead of the
                // message under the fields.
                CustomToast(this).errorToast(kNicknameTaken);
                co_return;
            }
            // The layer closes first; then run reports the success message.
            LayerHandle::containing(this).close();
            run.success(kWarehouseSaved);
        });
}

void NewWarehouseDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 20-pixel rounded white card, seen through the transparent scroll area.
    path.addRoundedRect(QRectF(rect()), 20, 20);
    p.fillPath(path, Qt::white);
}
