/*
 * Builds the freight details dialog as two columns. The left column is a fixed snapshot of the
 * freight taken at construction: the protocol link, the company logo and name, the interest line
 * and a scrolling label/value table. The right column is a stacked area that starts on a spinner
 * and later shows either a message or the list of progress cards. The constructor builds both
 * columns and then calls listen(), whose status stream creates the cards on the first status and
 * updates them afterwards. Errors switch to the message page, every page switch emits statusShown,
 * and the read-only accessors report what is on screen from _rows and the current stacked page.
 */
#include "app/modules/home/submodules/freight/dialogs/freight_details_dialog.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "design_system/formatting/formatting.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/link_text.h"
#include "design_system/widgets/desktop/text/outlined_table_text.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/live_data_notice.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "platform/errors.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Renders a boolean as the Portuguese yes/no text used for the table's values.
QString yesNo(bool flag) { return flag ? QStringLiteral("Sim") : QStringLiteral("Não"); }

const char *kThinScroll =
    "QScrollArea { background: transparent; border: none; }";

// Wraps body in a frameless, transparent scroll area that sizes body to its width. The vertical
// bar is always shown and the horizontal one always hidden, so long content only scrolls up and
// down.
QScrollArea *scrollOf(QWidget *body, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QString::fromLatin1(kThinScroll));
    // Both the viewport and the body stop filling their backgrounds, so the white rounded shape
    // from paintEvent shows through behind the rows and cards.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// The freight is taken by value and moved in, so the left column always shows the data as it was
// when the dialog was created; only the right column changes later.
FreightDetailsDialog::FreightDetailsDialog(core::FreightModel freight, const Workspace &workspace, QWidget *parent)
    : QWidget(parent), _freight(std::move(freight)), _c(workspace) {
    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(28, 24, 20, 24);
    columns->setSpacing(28);
    // Stretch factors 3 and 4 split the free width 3:4 between the left and right columns.
    columns->addWidget(buildLeftColumn(), 3);
    columns->addWidget(buildRightColumn(), 4);
    // listen() runs last because its callbacks switch _right and fill _cardScroll, which
    // buildRightColumn creates.
    listen();
}

FreightDetailsDialog::~FreightDetailsDialog() = default;

// For a 1000-wide window the width is int(800.0) = 800. At 1600 wide, 0.8 × 1600 = 1280 is capped
// at kMaxWidth 1180. The int cast drops any fractional pixel.
QSize FreightDetailsDialog::sizeIn(const QSize &window) {
    // Never flush with the window: the overlay's margin stays on every side.
    return QSize(qMin(int(0.8 * window.width()), kMaxWidth),
                 qMin(kHeight, window.height() - 2 * design::placement::kWindowMargin));
}

// The dialog is created without a parent and handed to the overlay host found for context,
// together with dismissible, placement and onClosed options; the handle returned is the one the
// host gives back.
design::LayerHandle FreightDetailsDialog::open(const QWidget *context, const core::FreightModel &freight,
                                               const Workspace &workspace, std::function<void()> onClosed) {
    auto *dialog = new FreightDetailsDialog(freight, workspace);
    return design::OverlayHost::of(context)->open(
        dialog, {.dismissible = true,
                 .placement =
                     [](const QSize &window, const QSize &) {
                         const QSize size = sizeIn(window);
                         // Centres the dialog and ignores the placement's second size. For
                         // example, a 1000×900 window gives an 800-wide dialog at x = (1000 − 800)
                         // / 2 = 100.
                         return QRect(QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 2),
                                      size);
                     },
                 .onClosed = std::move(onClosed)});
}

// Reads only _freight and the workspace, once; nothing in this column is refreshed by later
// statuses. Every table row and section heading is also appended to _rows in display order, which
// tableRows() returns.
QWidget *FreightDetailsDialog::buildLeftColumn() {
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // Heading with the protocol to copy.
    auto *heading = new QHBoxLayout;
    heading->addWidget(
        design::styledLabel(QStringLiteral("Detalhes do Frete"), design::label_styles::dialogTitle, column));
    heading->addStretch(1);
    auto *protocol = new design::LinkText(QStringLiteral("#") + _freight.protocolo, [this] { copyProtocol(); }, column);
    protocol->setFont(design::fonts::font(16, 600));
    protocol->setStyleSheet(QStringLiteral("color: #263A96;"));
    protocol->setToolTip(QStringLiteral("Copiar"));
    _protocol = protocol;
    heading->addWidget(protocol);
    layout->addLayout(heading);

    // The company with price and weight.
    auto *company = new QHBoxLayout;
    company->setSpacing(16);
    auto *logo = new design::TextLabel(column);
    logo->setFixedSize(100, 90);
    logo->setAlignment(Qt::AlignCenter);
    // logoEmpresa holds encoded image bytes. If they do not decode, or are empty, the brand
    // placeholder is used instead. Either image is scaled to fit the 100×90 label while keeping
    // its aspect ratio.
    QPixmap picture = QPixmap::fromImage(QImage::fromData(_freight.logoEmpresa));
    if (picture.isNull()) picture = design::brand::pixmap(design::brand::kCompanyPlaceholder);
    logo->setPixmap(picture.scaled(logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    company->addWidget(logo);
    auto *names = new QVBoxLayout;
    names->setSpacing(6);
    names->addStretch(1);
    // The company name comes from the home controller's current company, not from the freight;
    // without a home controller the label stays empty.
    auto *corporate = design::styledLabel(_c.home ? _c.home->currentCompany().razaoSocial : QString(),
                                          design::label_styles::sectionTitle, column);
    corporate->setWordWrap(true);
    names->addWidget(corporate);
    // The price uses the decimal number format and the tara the whole-number format, joined as "R$
    // price | weight KG".
    names->addWidget(design::styledLabel(QStringLiteral("R$ ") + design::format::number(_freight.precoFrete) +
                                             QStringLiteral("   |   ") + design::format::wholeNumber(_freight.tara) +
                                             QStringLiteral(" KG"),
                                         design::label_styles::body.withColor(design::palette::primaryBlue), column));
    names->addStretch(1);
    company->addLayout(names, 1);
    layout->addLayout(company);

    // Interest and views while nobody is linked.
    _interest =
        design::styledLabel(QString(), design::label_styles::bodySmall.withColor(design::palette::hintDark), column);
    _interest->setAlignment(Qt::AlignCenter);
    // The interest line depends on the link status at the time of opening. Once linked it is
    // hidden, and interestText() then returns an empty string.
    if (!_freight.statusFrete.vinculado.situacao) {
        const auto interested = _freight.motoristasInteressados.size();
        const QString views = QString::number(_freight.visualizacoes);
        // Exactly one interested driver gives the singular with a zero-padded "01". Any other
        // count, including 0, gives the plural, for example "3 pessoas demonstraram interesse".
        _interest->setText(interested == 1
                               ? QStringLiteral("01 pessoa demonstrou interesse \n Visualizações: ") + views
                               : QString::number(interested) + QStringLiteral(" pessoas demonstraram interesse \n Visualizações: ") + views);
    } else {
        _interest->hide();
    }
    layout->addWidget(_interest);

    // The table.
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 14, 0);
    rows->setSpacing(0);
    // group adds one run of outlined rows and marks the first and last of the run, so the outline
    // closes around that block; a one-item run is both first and last.
    const auto group = [&](const QList<QPair<QString, QString>> &items) {
        for (int i = 0; i < items.size(); ++i) {
            rows->addWidget(new design::OutlinedTableText(
                {.isFirst = i == 0, .isLast = i == items.size() - 1, .label = items[i].first, .value = items[i].second}, body));
            _rows << items[i];
        }
    };
    // section adds a heading, with an optional widget to its right and spacing above and below. It
    // records the heading in _rows with an empty value, which is how tableRows() tells headings
    // apart from data rows.
    const auto section = [&](const QString &title, QWidget *extra) {
        rows->addSpacing(18);
        auto *line = new QHBoxLayout;
        line->addWidget(design::styledLabel(title, design::label_styles::fieldTitle, body));
        line->addStretch(1);
        if (extra) line->addWidget(extra);
        rows->addLayout(line);
        rows->addSpacing(8);
        _rows << qMakePair(title, QString());
    };
    // Both addresses use these six rows in the same order. The street number is an integer
    // rendered as digits.
    const auto addressRows = [](const core::AddressModel &a) {
        return QList<QPair<QString, QString>>{{QStringLiteral("Logradouro: "), a.logradouro},
                                              {QStringLiteral("Número: "), QString::number(a.numero)},
                                              {QStringLiteral("Bairro: "), a.bairro},
                                              {QStringLiteral("Cidade: "), a.cidade},
                                              {QStringLiteral("UF: "), a.uf},
                                              {QStringLiteral("CEP: "), a.cep}};
    };
    group({{QStringLiteral("Tipo da carga: "), _freight.tipoCarga},
           {QStringLiteral("Tipo da carroceria: "), _freight.tipoCarroceria},
           {QStringLiteral("Paletizada ou Batida: "), _freight.detalhesCarga},
           {QStringLiteral("Carga especial: "), yesNo(_freight.cargaEspecial)},
           {QStringLiteral("Possui vínculo: "), yesNo(_freight.criarVinculo)},
           {QStringLiteral("Carga fechada: "), yesNo(_freight.cargaFechada)},
           {QStringLiteral("Canhoto obrigatório: "), yesNo(_freight.comprovanteObrigatorio)},
           {QStringLiteral("Nº da nota fiscal: "), _freight.numeroNotaFiscal}});
    // The QR link sits in the pickup heading because the code it opens belongs to the pickup
    // warehouse.
    auto *qr = new design::LinkText(QStringLiteral("Ver QR Code"), [this] { showWarehouseQrCode(); }, body);
    qr->setFont(design::fonts::font(14, 600));
    qr->setStyleSheet(QStringLiteral("color: #263A96; text-decoration: underline;"));
    _qrLink = qr;
    section(QStringLiteral("Endereço de coleta"), qr);
    // Pickup starts with the warehouse name followed by the six address rows, so it has seven rows
    // against delivery's six.
    QList<QPair<QString, QString>> pickup{{QStringLiteral("Galpão: "), _freight.nomeGalpaoPartida}};
    pickup << addressRows(_freight.enderecoPartida);
    group(pickup);
    section(QStringLiteral("Endereço de entrega"), nullptr);
    group(addressRows(_freight.enderecoDestino));
    rows->addStretch(1);
    // Only the table scrolls; the heading, company and interest lines stay fixed above it, and
    // stretch 1 gives the scroll area all the remaining height.
    layout->addWidget(scrollOf(body, column), 1);
    return column;
}

// Lays out the late-data notice above a stacked layout with three pages: spinner, message label
// and card scroll.
QWidget *FreightDetailsDialog::buildRightColumn() {
    auto *column = new QWidget(this);
    auto *lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    // While the statuses may be late they are read again at an interval, under this line.
    _lateNotice = new design::LiveDataNotice(QStringLiteral("Erro ao buscar status do frete.\nErro: "), column);
    lines->addWidget(_lateNotice);
    auto *stack = new QWidget(column);
    lines->addWidget(stack, 1);
    _right = new QStackedLayout(stack);

    _spinnerPage = new QWidget(stack);
    auto *spin = new QVBoxLayout(_spinnerPage);
    spin->addWidget(new design::LoadingWidget(30, design::palette::color(design::palette::primaryBlue), _spinnerPage), 0,
                    Qt::AlignCenter);
    _right->addWidget(_spinnerPage);

    _message = design::styledLabel(QString(), design::label_styles::bodySmall, stack);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _right->addWidget(_message);

    // The card list starts empty. showStatus fills it and reaches it through
    // _cardScroll->widget()->layout() with a static_cast, so this layout must stay a QVBoxLayout.
    auto *list = new QWidget;
    auto *cards = new QVBoxLayout(list);
    cards->setContentsMargins(4, 0, 18, 0);
    cards->setSpacing(0);
    _cardScroll = scrollOf(list, stack);
    _right->addWidget(_cardScroll);
    // The spinner stays up until the first status or error arrives.
    _right->setCurrentWidget(_spinnerPage);
    return column;
}

void FreightDetailsDialog::listen() {
    // Without a freight controller nothing subscribes, and the right column remains on the
    // spinner.
    if (!_c.freights) return;
    // The callbacks hold a QPointer and check it, so a value that arrives after the dialog is
    // destroyed is dropped instead of touching deleted widgets.
    QPointer<FreightDetailsDialog> self(this);
    // The subscription is kept in a member for as long as the dialog exists.
    _statusSubscription = _c.freights->streamFreightStatus(_freight.id).listen(
        [self](const core::FreightStatusModel &status) {
            if (self) self->showStatus(status);
        },
        [self](const platform::PlatformError &error) {
            if (!self) return;
            // A freight whose document is gone has no status history left.
            if (error.kind() == platform::ErrorKind::NotFound)
                self->showStatusMessage(QStringLiteral("Não foram encontrados status vinculados ao frete."));
            else
                self->showStatusMessage(QStringLiteral("Erro ao buscar status do frete.\nErro: ") + error.message() +
                                        QStringLiteral("}"));
        });
}

// On the first status, one card is created per entry of allStatusTypes, in that order. Each card
// is preceded by 10 px of spacing except the finished card, which also has no connector and is 290
// high instead of 180. Later statuses reuse the same cards and only pass them the new status.
void FreightDetailsDialog::showStatus(const core::FreightStatusModel &status) {
    if (_cards.isEmpty()) {
        auto *layout = static_cast<QVBoxLayout *>(_cardScroll->widget()->layout());
        for (StatusType type : allStatusTypes()) {
            const bool last = type == StatusType::finished;
            if (!last) layout->addSpacing(10);
            auto *card = new ShipmentProgressCardDesktop(
                {.status = status, .freight = _freight, .showConnector = !last, .height = last ? 290.0 : 180.0, .type = type},
                _c, _cardScroll->widget());
            layout->addWidget(card);
            _cards << card;
        }
        // The trailing stretch keeps the cards packed at the top when they are shorter than the
        // view.
        layout->addStretch(1);
    } else {
        for (auto *card : _cards) card->setStatus(status);
    }
    // The card page is selected even if an error message was showing before, so a recovering
    // stream brings the cards back.
    _right->setCurrentWidget(_cardScroll);
    Q_EMIT statusShown();
}

// An error replaces whatever the right column showed, including cards already built; those cards
// stay in _cards for the next status.
void FreightDetailsDialog::showStatusMessage(const QString &t) {
    _message->setText(t);
    _right->setCurrentWidget(_message);
    Q_EMIT statusShown();
}

QString FreightDetailsDialog::interestText() const { return _interest->isHidden() ? QString() : _interest->text(); }
QList<QPair<QString, QString>> FreightDetailsDialog::tableRows() const { return _rows; }
// The label is read only while it is the current page, so an older error text is not reported once
// the cards show.
QString FreightDetailsDialog::statusMessage() const { return _right->currentWidget() == _message ? _message->text() : QString(); }
bool FreightDetailsDialog::showsStatusSpinner() const { return _right->currentWidget() == _spinnerPage; }

// Searches the cards linearly and returns null before the first status has created them.
ShipmentProgressCardDesktop *FreightDetailsDialog::card(StatusType type) const {
    for (auto *c : _cards)
        if (c->type() == type) return c;
    return nullptr;
}

// Copies the protocol without the "#" that the link displays, then shows the standard toast.
void FreightDetailsDialog::copyProtocol() {
    QApplication::clipboard()->setText(_freight.protocolo);
    design::CustomToast(this).standardToast();
}

// Warehouses and navigator are captured from the workspace when the action starts. No
// loading-dialog text is passed to guardedAction.
QCoro::Task<void> FreightDetailsDialog::showWarehouseQrCode() {
    return app::guardedAction(this, {.name = "showing the warehouse's QR code", .loadingDialog = QString()},
                              [this, warehouses = _c.warehouses, navigator = _c.navigator](app::ActionRun &run)
                                  -> QCoro::Task<void> {
                                  // Without a warehouse controller the action ends at once and no
                                  // dialog opens.
                                  if (!warehouses) co_return;
                                  // The warehouse is looked up by the freight's company id and
                                  // pickup warehouse id, and the result is awaited through run.
                                  const core::WarehouseModel warehouse = co_await run(
                                      warehouses->getWarehouse(_freight.idEmpresa, _freight.idGalpaoPartida));
                                  // The loading state is closed before the QR-code dialog opens
                                  // over this widget.
                                  run.closeLoading();
                                  navigator->openWarehouseQrCode(this, warehouse);
                              });
}

// Paints the dialog's white background as a rectangle with 14 px rounded corners, antialiased and
// without an outline.
void FreightDetailsDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(rect(), 14, 14);
}
