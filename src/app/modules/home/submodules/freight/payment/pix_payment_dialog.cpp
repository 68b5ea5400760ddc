/*
 * Carries a freight's payment from the "Pagar com Pix" press to the dialog that shows its QR code.
 * Under one guarded action per freight, payWithPix rereads the freight and its driver. When
 * needsNewOrder finds no usable order, it builds one with assembleOrder, sends it to the payment
 * service and stores the answer, then opens PixPaymentDialog. The dialog does not rely on what it
 * was given: each rebuild rereads the freight and picks a view from what is stored, and
 * PixQrCodeView draws the code. priceToCents, statusTitle and expiryText turn stored values into
 * the order's amount and the dialog's texts.
 */
#include "app/modules/home/submodules/freight/payment/pix_payment_dialog.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/repository/freight_error_text.h"
#include "design_system/formatting/formatting.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/standard_data_card.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/outlined_table_text.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "platform/http/redaction.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

#include <qrencode.h>

using namespace design;

namespace pix {

qint64 priceToCents(double price) {
    // NaN and infinities give 0 centavos and never reach the conversion.
    if (!std::isfinite(price)) return 0;
    // The shortest text that reads back as the same double is the decimal
    // the price was typed as; round that text, not the binary value.
    char buffer[64];
    // With no precision given, fixed format writes the shortest digits that read back as this
    // double. It works on the magnitude, and the sign is restored only at the end.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::abs(price), std::chars_format::fixed);
    // If the text does not fit the buffer, falls back to rounding the binary value.
    if (ec != std::errc()) return std::llround(price * 100.0);
    const std::string text(buffer, end);
    const auto dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    // Pads to at least three fraction digits: two centavo digits plus the one that decides
    // rounding. "1500.1" gives whole 1500 and fraction "100", so 150010.
    fraction.resize(std::max<size_t>(fraction.size(), 3), '0');
    qint64 cents = std::stoll(whole) * 100 + (fraction[0] - '0') * 10 + (fraction[1] - '0');
    // Only the third digit is looked at: 2.345 gives 234 plus one, 235, while 2.3449 gives 234
    // because the digits past the 4 are ignored.
    if (fraction[2] >= '5') ++cents;
    // Rounding ran on the magnitude, so -2.345 gives -235, away from zero.
    return price < 0 ? -cents : cents;
}

// Any status not listed here, an empty one included, shows as "Falha".
QString statusTitle(const QString &status) {
    if (status == QLatin1String("waiting_payment")) return QStringLiteral("Aguardando pagamento");
    if (status == QLatin1String("paid")) return QStringLiteral("Pagamento recebido");
    if (status == QLatin1String("pending_refuded")) return QStringLiteral("Transação aguardando estorno");
    if (status == QLatin1String("refunded")) return QStringLiteral("Transação estornada");
    if (status == QLatin1String("with_error")) return QStringLiteral("Erro na transação");
    return QStringLiteral("Falha");
}

QString expiryText(const QDateTime &when) {
    // An invalid time gives an empty text, so the expiry row shows no value.
    if (!when.isValid()) return {};
    // Shown in the computer's local zone, whatever zone the time was stored in.
    const QDateTime local = when.toLocalTime();
    // Day and hour are zero-padded, and the month comes as a name from format::monthName.
    return QStringLiteral("%1 de %2 de %3 às %4")
        .arg(local.toString(QStringLiteral("dd")), format::monthName(local.date().month()),
             local.toString(QStringLiteral("yyyy")), local.toString(QStringLiteral("HH:mm")));
}

core::OrderModel assembleOrder(const core::UserModel &user, const core::CompanyModel &company,
                               const core::FreightModel &freight, const core::DriverModel &driver) {
    // Starts from the model's defaults, then sets id and status empty and closed true, whatever
    // those defaults were.
    core::OrderModel order = core::OrderModel::create();
    order.id = QString();
    order.closed = true;
    order.status = QString();

    core::CustomerModel &c = order.customer;
    c.id = QString();
    c.name = user.nome;
    c.email = user.email;
    // The customer code is the company id, while name, email and CPF are the signed-in user's.
    c.code = company.id;
    c.document = user.cpf;
    c.type = QStringLiteral("individual");
    c.documentType = QStringLiteral("CPF");
    c.address = company.endereco;
    c.homePhone.countryCode = QStringLiteral("55");
    c.homePhone.areaCode = QStringLiteral("00");
    c.homePhone.number = company.telefoneEmpresa;
    // The mobile phone is a copy of the home phone: the company's number with fixed country and
    // area codes.
    c.mobilePhone = c.homePhone;

    order.item.code = freight.id;
    order.item.description = QStringLiteral("Pagamento integral do frete ") + freight.protocolo +
                             QStringLiteral(". Empresa: ") + company.cnpj + QStringLiteral(".");
    // Centavos through priceToCents, so a price of 99.995 becomes 10000.
    order.item.amount = priceToCents(freight.precoFrete);
    order.item.quantity = 1;

    // The order goes out with a fresh transaction model; what gets stored is the order the service
    // returns, not this one.
    order.lastTransaction = core::TransactionModel::create();
    // payWithPix copies this recipient id and the freight id onto the returned order before
    // storing it.
    order.recipientId = driver.dadosRecebedor.id;
    order.freightId = freight.id;
    return order;
}

// Mirrors the condition under which FreightRepository::storePaymentOrder still writes an order: no
// Pix code stored and the order not closed.
bool needsNewOrder(const core::FreightModel &freight) {
    return freight.pagamento.lastTransaction.qrCode.isEmpty() && !freight.pagamento.closed;
}

namespace {

// False once the widget is deleted, which turns the QPointer null, or once it is hidden.
bool onScreen(const QPointer<QWidget> &context) { return context && context->isVisible(); }

} // namespace

QCoro::Task<void> payWithPix(QPointer<QWidget> context, core::FreightModel freight, Dependencies deps) {
    // With no context or a missing controller, returns at once and shows no loading dialog.
    if (!context || !deps.home || !deps.freights) co_return;
    // One press at a time per freight in the window, whose card may be
    // rebuilt meanwhile: a second press while the first is still creating or
    // storing the order would create a second order.
    auto action = app::guardedAction(
        context->window(),
        {.name = "paying with Pix", .key = freight.id,
         .loadingDialog = QStringLiteral("Buscando dados de pagamento...")},
        [context, freight, deps](app::ActionRun &run) -> QCoro::Task<void> {
            // Rereads the freight instead of relying on the caller's copy.
            const core::FreightModel stored = co_await run(deps.freights->getFreight(freight.id));
            // A freight that is gone gets no order; the dialog tells so.
            core::DriverModel driver;
            // The driver is read only for a freight that still exists; otherwise driver stays
            // default and no order is built.
            if (!stored.id.isEmpty()) driver = co_await run(deps.home->getDriverData(stored.idMotoristaResponsavel));
            // The lookup's loading dialog closes first, so a freight that needs no order goes
            // straight to the dialog.
            run.closeLoading();

            QString refusal;
            // Only a stored freight with no Pix code and an order not closed gets a new order; an
            // existing order is shown as it is.
            if (!stored.id.isEmpty() && needsNewOrder(stored)) {
                // The second loading dialog appears only while the context is still on screen.
                if (onScreen(context)) run.showLoading(QStringLiteral("Gerando chave Pix..."));
                run.setFailurePrefix(QStringLiteral("Não foi possível gerar a chave Pix. "));
                // The amount is the price as the details dialog was opened with.
                core::FreightModel priced = stored;
                priced.precoFrete = freight.precoFrete;
                const core::OrderModel order =
                    assembleOrder(deps.home->currentUser(), deps.home->currentCompany(), priced, driver);
                CreateOrder create = deps.createOrder;
                if (!create)
                    create = [](core::OrderModel o) { return core::PagarMeApi::instance().createOrder(std::move(o)); };
                // Awaited whatever becomes of the card: a created order is always stored.
                const core::PagarMeOrderResult result = co_await create(order);
                // A refusal stores nothing, so the freight still needs an order and a later press
                // sends a new one.
                if (!result.accepted()) {
                    // The service words its refusals in English: the user reads
                    // ours, the debug console keeps the service's.
                    qDebug().noquote() << "paying with Pix: the order was refused:" << result.status
                                       << platform::redactText(result.message);
                    // The same text feeds both the toast and the dialog, which then shows the
                    // Refused panel instead of Waiting.
                    refusal = QStringLiteral("O serviço de pagamento recusou o pedido (código %1).").arg(result.status);
                } else {
                    // Stored with the freight at once, so every later press (here
                    // or on another computer) finds it instead of ordering again.
                    core::OrderModel created = result.order;
                    // The service's answer replaces the order sent, but the recipient and freight
                    // ids are carried over so the stored order still names both.
                    created.recipientId = order.recipientId;
                    created.freightId = order.freightId;
                    co_await deps.freights->storePaymentOrder(freight.id, created);
                }
                // Closes the "Gerando chave Pix..." loading dialog before the toast and the dialog
                // appear.
                run.closeLoading();
                if (!refusal.isEmpty())
                    CustomToast(run.window()).errorToast(QStringLiteral("Não foi possível gerar a chave Pix. ") + refusal);
            }

            // Opens with the caller's freight, but the dialog rereads it at once. refusal is empty
            // unless the service refused, and it selects the Refused panel over the waiting one.
            if (onScreen(context)) PixPaymentDialog::open(context, freight, deps.freights, refusal);
        });
    // The caller's task ends only when the guarded run has ended.
    co_await std::move(action);
}

} // namespace pix

// ---------------------------------------------------------------------------

namespace {

// Colour of the dialog's close icon.
constexpr QRgb kPixCloseGrey = 0xFFAFAFAF;
// Frame pen width in pixels; together with kQuiet it sets how much of kSide the modules may fill.
constexpr int kFrame = 1;
// Blank margin in pixels between the frame and the modules.
constexpr int kQuiet = 6;

} // namespace

// Encodes once here and keeps one dark or light flag per module, so painting needs no library
// call.
PixQrCodeView::PixQrCodeView(const QString &code, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pixQrCode"));
    setFixedSize(kSide, kSide);
    const QByteArray utf8 = code.toUtf8();
    // An empty code, or a failed encode just below, leaves m_modules at 0, and the view paints
    // only its frame.
    if (utf8.isEmpty()) return;
    // Version 0: the smallest symbol that holds the whole code.
    QRcode *qr = QRcode_encodeData(utf8.size(), reinterpret_cast<const unsigned char *>(utf8.constData()), 0, QR_ECLEVEL_M);
    if (!qr) return;
    m_modules = qr->width;
    m_dark.resize(m_modules * m_modules);
    // Keeps only bit 0 of each byte, the bit libqrencode sets for a dark module; the other bits
    // describe module kinds.
    for (int i = 0; i < m_modules * m_modules; ++i) m_dark[i] = qr->data[i] & 1;
    // The library's symbol is freed here; m_dark holds the copy.
    QRcode_free(qr);
}

void PixQrCodeView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The half-pixel offset puts the one-pixel border on whole pixels.
    frame.addRoundedRect(QRectF(0.5, 0.5, kSide - 1, kSide - 1), 8, 8);
    p.fillPath(frame, Qt::white);
    p.setPen(QPen(palette::color(palette::idleBorderGrey), kFrame));
    p.drawPath(frame);
    if (m_modules == 0) return;
    p.setRenderHint(QPainter::Antialiasing, false);
    // Whole pixels per module keep the edges sharp for the bank's camera.
    const int room = kSide - 2 * (kFrame + kQuiet);
    // room is 160 - 2 × (1 + 6) = 146. A 29-module code gets 146 / 29 = 5 pixels per module, side
    // 145 and origin (160 - 145) / 2 = 7, so it sits centred. std::max keeps each module at least
    // one pixel.
    const int module = std::max(1, room / m_modules);
    const int side = module * m_modules;
    const int origin = (kSide - side) / 2;
    const QColor dark = palette::color(palette::textDark);
    for (int y = 0; y < m_modules; ++y)
        for (int x = 0; x < m_modules; ++x)
            if (m_dark[y * m_modules + x]) p.fillRect(origin + x * module, origin + y * module, module, module, dark);
}

// Keeps only the freight id and the controller; the freight passed in is never shown, because
// rebuild rereads it.
PixPaymentDialog::PixPaymentDialog(core::FreightModel freight, std::shared_ptr<FreightController> freights, QString refusal,
                                   QWidget *parent)
    : QWidget(parent), _freightId(freight.id), _freights(std::move(freights)), _refusal(std::move(refusal)) {
    setObjectName(QStringLiteral("pixPaymentDialog"));
    // Fixed at sizeHint, 600 by 635.
    setFixedSize(sizeHint());
    // The layout made here is the one show() later fills through layout().
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 24, 30, 24);
    // The first build starts in the constructor, so a new dialog shows the spinner at once.
    rebuild();
}

PixPaymentDialog *PixPaymentDialog::open(const QWidget *context, const core::FreightModel &freight,
                                         std::shared_ptr<FreightController> freights, const QString &refusal) {
    // Created without a parent and handed to the overlay host found from context, which places it
    // centred.
    auto *dialog = new PixPaymentDialog(freight, std::move(freights), refusal);
    OverlayHost::of(context)->open(dialog, {.dismissible = true, .placement = placement::centred(), .onClosed = {}});
    return dialog;
}

// Replaces the body: the old one is hidden at once and deleted later. deleteLater is needed
// because show can run from a button inside the body being replaced, through rebuild.
void PixPaymentDialog::show(QWidget *content, View view) {
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    _body = content;
    _view = view;
    layout()->addWidget(content);
    content->show();
}

void PixPaymentDialog::rebuild() {
    // These pointers point into the body about to be replaced. They are cleared so the accessors
    // return null until a new view sets them.
    _qr = nullptr;
    _codeCard = nullptr;
    _panel = nullptr;
    auto *spinnerBox = new QWidget(this);
    auto *l = new QVBoxLayout(spinnerBox);
    l->addWidget(new LoadingWidget(30, palette::color(palette::primaryBlue), spinnerBox), 0, Qt::AlignCenter);
    show(spinnerBox, View::Loading);
    // read is not awaited; its result arrives later through show.
    read();
}

// Picks one view, checked in this order: read error, freight gone (empty id), no Pix code stored
// (Refused when _refusal is set, otherwise Waiting), and otherwise Payment.
QCoro::Task<void> PixPaymentDialog::read() {
    // The dialog can be closed and deleted during the await; self turns null then.
    QPointer<PixPaymentDialog> self(this);
    // Each read takes a new generation. If a later rebuild has started meanwhile, the numbers
    // differ and this stale read leaves the screen alone, so two quick presses of Verificar status
    // show only the second answer.
    const int generation = ++_generation;
    // Copied to locals before the await, so the read does not depend on members of a dialog that
    // may be gone.
    auto freights = _freights;
    const QString id = _freightId;
    core::FreightModel freight;
    QString error;
    try {
        freight = co_await freights->getFreight(id);
    } catch (const std::exception &e) {
        // textFor gives the user text and logs every failure except a refusal.
        error = freight_errors::textFor(e, "Pix payment: reading the freight");
    }
    if (!self || generation != self->_generation) co_return;
    // Set even on error, in which case it holds the default freight.
    _shown = freight;
    // Closes the overlay layer that holds the dialog, if the dialog still exists.
    auto closeSelf = [self]() -> QCoro::Task<void> {
        if (self) LayerHandle::containing(self).close();
        co_return;
    };
    if (!error.isEmpty()) {
        _panel = new MessageWidgetHandler({.title = QStringLiteral("Erro ao buscar dados de pagamento!"),
                                           .message = QStringLiteral("Erro: ") + error,
                                           .handlerType = HandlerType::error,
                                           .showButton = true,
                                           .buttonLabel = QStringLiteral("Fechar"),
                                           .onPressed = closeSelf},
                                          this);
        show(_panel, View::Error);
        co_return;
    }
    if (freight.id.isEmpty()) {
        auto *box = new QWidget(this);
        auto *l = new QVBoxLayout(box);
        auto *text = styledLabel(QStringLiteral("Não foram encontrados status vinculados ao frete."),
                                 label_styles::message, box);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        l->addWidget(text, 0, Qt::AlignCenter);
        show(box, View::NoFreight);
        co_return;
    }
    if (freight.pagamento.lastTransaction.qrCode.isEmpty()) {
        // Verificar status rereads through rebuild, so the dialog moves on once a code is stored.
        auto verify = [self]() -> QCoro::Task<void> {
            if (self) self->rebuild();
            co_return;
        };
        // _refusal lasts for the dialog's life, so every reread that still finds no code shows the
        // refusal rather than Waiting.
        if (!_refusal.isEmpty()) {
            _panel = new MessageWidgetHandler({.title = QStringLiteral("Não foi possível gerar a chave Pix!"),
                                               .message = QStringLiteral("Erro: ") + _refusal,
                                               .handlerType = HandlerType::error,
                                               .showButton = true,
                                               .buttonLabel = QStringLiteral("Verificar status"),
                                               .onPressed = verify,
                                               .buttonWidth = 250},
                                              this);
            show(_panel, View::Refused);
            co_return;
        }
        _panel = new MessageWidgetHandler({.title = QStringLiteral("Aguarde!"),
                                           .message = QStringLiteral("Gerando chave Pix..."),
                                           .handlerType = HandlerType::info,
                                           .showButton = true,
                                           .buttonLabel = QStringLiteral("Verificar status"),
                                           .onPressed = verify,
                                           .buttonWidth = 250},
                                          this);
        show(_panel, View::Waiting);
        co_return;
    }
    // Only a stored Pix code reaches the payment view.
    show(paymentView(freight), View::Payment);
}

// Sets _qr and _codeCard for the accessors; rebuild cleared the old ones.
QWidget *PixPaymentDialog::paymentView(const core::FreightModel &freight) {
    const core::TransactionModel &tx = freight.pagamento.lastTransaction;
    auto *view = new QWidget(this);
    auto *col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *heading = new QHBoxLayout;
    heading->addWidget(styledLabel(QStringLiteral("Pagamento do Frete"), label_styles::dialogTitle, view));
    heading->addStretch(1);
    QPointer<PixPaymentDialog> self(this);
    // The tap is guarded by self in case the dialog is gone when it arrives.
    heading->addWidget(new SimpleIconButton({.height = 30,
                                             .width = 30,
                                             .iconColor = palette::color(kPixCloseGrey),
                                             .iconSize = 24,
                                             .icon = glyphs::close,
                                             .tooltip = QStringLiteral("Sair"),
                                             .onTap = [self] { if (self) LayerHandle::containing(self).close(); }},
                                            view));
    col->addLayout(heading);
    col->addSpacing(14);

    auto *scan = styledLabel(QStringLiteral("Escaneie o código QR com o aplicativo do seu banco:"),
                             label_styles::bodySmall, view);
    col->addWidget(scan);
    col->addSpacing(10);
    // The same stored text feeds both the QR code and the copyable card, so scanning and pasting
    // pay the same code.
    _qr = new PixQrCodeView(tx.qrCode, view);
    col->addWidget(_qr, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    col->addWidget(styledLabel(QStringLiteral("Ou copie a chave aleatória abaixo:"), label_styles::bodySmall, view));
    col->addSpacing(4);
    _codeCard = new StandardDataCard({.height = 140, .icon = {}, .value = tx.qrCode, .label = QString(), .fontSize = 12}, view);
    col->addWidget(_codeCard);
    col->addSpacing(12);

    // The amount is the price of the freight as just reread; status and expiry come from its
    // stored transaction.
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("Status: "), pix::statusTitle(tx.status)},
        {QStringLiteral("Valor: "), format::money(freight.precoFrete)},
        {QStringLiteral("Pix expira em: "), pix::expiryText(tx.expiresAt)},
    };
    // isFirst and isLast tell each row whether it opens or closes the outlined table.
    for (int i = 0; i < rows.size(); ++i)
        col->addWidget(new OutlinedTableText({.height = 40,
                                              .isFirst = i == 0,
                                              .isLast = i == rows.size() - 1,
                                              .label = rows[i].first,
                                              .value = rows[i].second,
                                              .borderColor = palette::color(palette::dividerGrey),
                                              .fillColor = Qt::white},
                                             view));
    col->addStretch(1);
    return view;
}

// Paints the light rounded surface behind the whole dialog; the corners outside the 20-pixel
// radius stay unpainted.
void PixPaymentDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 20, 20);
    p.fillPath(path, palette::color(palette::lightSurface));
}
