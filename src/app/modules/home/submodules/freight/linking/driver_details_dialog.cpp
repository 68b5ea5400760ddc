/*
 * Builds a fixed-size, rounded dialog that shows a driver's picture, name and contact lines above
 * a table of vehicle data, plus an unlink button when the driver's current freight belongs to the
 * home controller's current company. The constructor lays everything out once from the record it
 * is given, so a later change to the driver is not reflected. open() creates the dialog without a
 * parent and hands it to the context's overlay host, centred and dismissible. Unlinking first asks
 * for confirmation in a decision dialog, then runs a guarded action that calls
 * FreightController::removeDriverFromFreight and afterwards closes the layer holding these
 * details.
 */
#include "app/modules/home/submodules/freight/linking/driver_details_dialog.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/repository/freight_error_text.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/outlined_table_text.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/manager/custom_toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace design;

namespace {

// Colour of the close button's icon, passed through palette::color like the palette's own entries.
constexpr QRgb kCloseGrey = 0xFFAFAFAF;
constexpr Glyph kBadge{GlyphFont::Material, 0xE85E};  // assignment_ind
constexpr Glyph kMail{GlyphFont::Material, 0xE0BE};   // email
constexpr Glyph kPhone{GlyphFont::Material, 0xE0CD};  // phone

// One contact row: an 18-pixel glyph pixmap in muted grey, then the text in an eliding label that
// takes all remaining width (stretch 1). Zero margins keep the rows flush with the name label
// above them.
QWidget *contactLine(const Glyph &icon, const QString &text, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    auto *glyph = new design::TextLabel(row);
    glyph->setPixmap(glyphPixmap(icon, palette::color(palette::mutedGrey), 18));
    l->addWidget(glyph);
    l->addWidget(new ElidedLabel(text, fonts::font(14), palette::color(palette::secondaryGrey), row), 1);
    return row;
}

} // namespace

DriverDetailsDialog::DriverDetailsDialog(core::DriverModel driver, std::shared_ptr<HomeController> home,
                                         std::shared_ptr<FreightController> freights, QWidget *parent)
    : QWidget(parent), _driver(std::move(driver)), _home(std::move(home)), _freights(std::move(freights)) {
    setObjectName(QStringLiteral("driverDetailsDialog"));
    // setFixedSize sets both minimum and maximum, so the children added below can never grow or
    // shrink the dialog.
    setFixedSize(sizeHint());
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(30, 22, 30, 24);
    col->setSpacing(0);

    auto *heading = new QHBoxLayout;
    auto *title = new design::TextLabel(QStringLiteral("Dados do motorista"), this);
    title->setFont(fonts::font(20, 600));
    heading->addWidget(title);
    heading->addStretch(1);
    // Tapping close shuts the overlay layer that contains this dialog, not just the widget, so the
    // host's onClosed callback is handled by the layer.
    _close = new SimpleIconButton({.height = 30,
                                   .width = 30,
                                   .iconColor = palette::color(kCloseGrey),
                                   .iconSize = 24,
                                   .icon = glyphs::close,
                                   .tooltip = QStringLiteral("Sair"),
                                   .onTap = [this] { LayerHandle::containing(this).close(); }},
                                  this);
    heading->addWidget(_close);
    col->addLayout(heading);
    col->addSpacing(16);

    auto *person = new QHBoxLayout;
    person->setSpacing(18);
    // The picture is either the driver's profile image or the brand placeholder, clipped to
    // 12-pixel rounded corners with no visible border.
    auto *picture = new CoverPicture(pictureOrPlaceholder(_driver.imagemPerfil, brand::kCompanyPlaceholder),
                                     {.clipRadius = 12, .borderColor = Qt::transparent, .borderRadius = 12, .borderGap = 0},
                                     this);
    picture->setFixedSize(120, 120);
    person->addWidget(picture);
    auto *info = new QVBoxLayout;
    info->setSpacing(6);
    info->addStretch(1);
    info->addWidget(new ElidedLabel(_driver.nome, fonts::font(22, 700), palette::color(palette::textDark), this));
    info->addWidget(contactLine(kBadge, _driver.cnpj, this));
    info->addWidget(contactLine(kMail, _driver.email, this));
    info->addWidget(contactLine(kPhone, _driver.telefone, this));
    info->addStretch(1);
    person->addLayout(info, 1);
    col->addLayout(person);
    col->addSpacing(18);

    const core::VehicleModel &v = _driver.veiculo;
    // Label and value pairs in display order. The year is the valid date converted to local time
    // and formatted "yyyy"; an invalid date leaves the value empty. Insurance is always shown as
    // "Sim" or "Não".
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Veículo: "), v.modelo},
        {QStringLiteral("Ano: "), v.ano.isValid() ? v.ano.toLocalTime().toString(QStringLiteral("yyyy")) : QString()},
        {QStringLiteral("Categoria: "), v.categoria},
        {QStringLiteral("Carroceria: "), v.carroceria},
        {QStringLiteral("Tara: "), tareText(v.tara)},
        {QStringLiteral("Possui seguro: "), _driver.veiculoPossuiSeguro ? QStringLiteral("Sim") : QStringLiteral("Não")},
    };
    _table = new QWidget(this);
    auto *table = new QVBoxLayout(_table);
    table->setContentsMargins(0, 0, 0, 0);
    table->setSpacing(0);
    // isFirst and isLast mark the ends of the table: with the six rows here, row 0 is first and
    // row 5 is last, and the rows between are neither.
    for (int i = 0; i < rows.size(); ++i)
        table->addWidget(new OutlinedTableText({.height = 40,
                                                .isFirst = i == 0,
                                                .isLast = i == rows.size() - 1,
                                                .label = rows[i].first,
                                                .value = rows[i].second,
                                                .borderColor = palette::color(palette::dividerGrey),
                                                .fillColor = Qt::white},
                                               _table));
    col->addWidget(_table);
    col->addStretch(1);

    // Decided once, from the record the dialog was given.
    const bool companysFreight = !_driver.currentFreight.idEmpresa.isEmpty() && _home &&
                                 _driver.currentFreight.idEmpresa == _home->currentCompany().id;
    if (companysFreight) {
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        _unlink = new StandardButton({.label = QStringLiteral("Desvincular do frete"),
                                      .height = 50,
                                      .width = 180,
                                      .fillColor = palette::color(palette::primaryBlue),
                                      .textColor = Qt::white,
                                      .fontSize = 14,
                                      .radius = 10,
                                      .onPressed = [this] { askToUnlink(); }},
                                     this);
        actions->addWidget(_unlink);
        col->addSpacing(12);
        col->addLayout(actions);
    }
}

// The dialog is created with no parent and owned by the overlay host found from context. The
// returned pointer is the same dialog; onClosed is passed to the host unchanged.
DriverDetailsDialog *DriverDetailsDialog::open(const QWidget *context, const core::DriverModel &driver,
                                               std::shared_ptr<HomeController> home,
                                               std::shared_ptr<FreightController> freights, std::function<void()> onClosed) {
    auto *dialog = new DriverDetailsDialog(driver, std::move(home), std::move(freights));
    OverlayHost::of(context)->open(dialog, {.dismissible = true, .placement = placement::centred(), .onClosed = std::move(onClosed)});
    return dialog;
}

// The tare is always printed with two decimals, e.g. 1234.5 becomes "1234.50 Kg" and 0 becomes
// "0.00 Kg".
QString DriverDetailsDialog::tareText(double tare) { return QString::number(tare, 'f', 2) + QStringLiteral(" Kg"); }

// Names the driver and the current freight's protocol, e.g. a driver "Ana" on freight "F-1" gives
// "Deseja desvincular o motorista Ana do frete F-1?" followed by the warning on its own paragraph.
QString DriverDetailsDialog::unlinkQuestion(const core::DriverModel &driver) {
    return QStringLiteral("Deseja desvincular o motorista ") + driver.nome + QStringLiteral(" do frete ") +
           driver.currentFreight.protocolo + QStringLiteral("?\n\nEsta ação não poderá ser desfeita.");
}

// Each entry is a table row's label text joined directly to its value text, e.g. "Ano: 2019", so
// the labels' trailing spaces separate the two.
QStringList DriverDetailsDialog::vehicleRows() const {
    QStringList out;
    for (auto *row : _table->findChildren<OutlinedTableText *>()) out << row->labelView()->text() + row->valueView()->text();
    return out;
}

// The controller, driver record and layer handle are copied before the dialog is shown, so the
// action never reads this dialog's members; the QPointer only tells whether the dialog still
// exists. Choosing keep does nothing. The trailing false is passed to TakeADecisionDialog::show as
// given.
void DriverDetailsDialog::askToUnlink() {
    QPointer<DriverDetailsDialog> self(this);
    const LayerHandle details = LayerHandle::containing(this);
    auto freights = _freights;
    const core::DriverModel driver = _driver;
    TakeADecisionDialog::show(
        this,
        {.title = QStringLiteral("Atenção"),
         .message = unlinkQuestion(driver),
         .keepLabel = QStringLiteral("Manter"),
         .keepColor = palette::color(palette::successGreen),
         .onKeep = []() -> QCoro::Task<void> { co_return; },
         .actionLabel = QStringLiteral("Desvincular"),
         .actionColor = palette::color(palette::errorRed),
         .onAction = [self, freights, driver, details]() -> QCoro::Task<void> {
             // The confirmation closes itself after this returns. The
             // unlinking decides on the freight as stored: a freight
             // collected, paid, delivered or finished keeps its driver.
             if (!self) co_return;
             // The guarded action is tied to the dialog through self and gets a name and a prefix
             // for its failure message. run awaits the removal, and the details layer is closed
             // only after that await returns.
             auto action = app::guardedAction(
                 self, {.name = "unlinking the driver",
                        .failurePrefix = QStringLiteral("Não foi possível desvincular o motorista. ")},
                 [freights, driver, details](app::ActionRun &run) -> QCoro::Task<void> {
                     co_await run(freights->removeDriverFromFreight(driver));
                     details.close();
                 });
             co_await std::move(action);
         }},
        false);
}

// Only the rounded 20-pixel rectangle is filled with the light surface colour; the corners outside
// the path are left unpainted.
void DriverDetailsDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 20, 20);
    p.fillPath(path, palette::color(palette::lightSurface));
}
