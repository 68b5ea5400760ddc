#pragma once

#include "core/models/apps/company_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/user_model.h"
#include "core/services/pagar_me_api.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class FreightController;
class HomeController;
class QStackedLayout;

namespace design {
class StandardDataCard;
class SimpleIconButton;
class MessageWidgetHandler;
} // namespace design

namespace pix {

// Reais to centavos on the decimal the price reads as, so 1500.10 is 150010
// and never 150009 from the binary value below it. Half a centavo rounds away
// from zero.
qint64 priceToCents(double price);

// The status line of a Pix transaction.
QString statusTitle(const QString &status);

// "05 de março de 2024 às 14:07", local time.
QString expiryText(const QDateTime &when);

// The order the company sends for a freight: the signed-in user pays with
// the company's address and phone, the driver's recipient takes the split.
core::OrderModel assembleOrder(const core::UserModel &user, const core::CompanyModel &company,
                               const core::FreightModel &freight, const core::DriverModel &driver);

// A freight needs a new order when its stored one has no Pix code and is not closed.
bool needsNewOrder(const core::FreightModel &freight);

using CreateOrder = std::function<QCoro::Task<core::PagarMeOrderResult>(core::OrderModel)>;

struct Dependencies {
    std::shared_ptr<HomeController> home;
    std::shared_ptr<FreightController> freights;
    CreateOrder createOrder;  // PagarMeApi::instance().createOrder when empty
};

// "Pagar com Pix": re-reads the freight and its driver, creates the order
// when the freight holds none, then opens PixPaymentDialog over context.
// Nothing opens once context has left the screen; every loading dialog
// closes whatever happens.
QCoro::Task<void> payWithPix(QPointer<QWidget> context, core::FreightModel freight, Dependencies deps);

} // namespace pix

// The Pix QR code of a text, 160 by 160, in a thin rounded frame.
class PixQrCodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 160;
    explicit PixQrCodeView(const QString &code, QWidget *parent = nullptr);
    // Modules per side; 0 when the text could not be encoded.
    int moduleCount() const { return m_modules; }
    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_modules = 0;
    QVector<bool> m_dark;
};

// The payment of one freight: each build reads the freight again and shows
// its stored order's Pix code, QR code, status, amount and expiry, or the
// waiting panel until the back end stores the order.
class PixPaymentDialog : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, NoFreight, Waiting, Refused, Payment };

    // refusal: the payment service's reason when it refused the order just
    // sent; shown in place of the waiting panel while no code is stored.
    PixPaymentDialog(core::FreightModel freight, std::shared_ptr<FreightController> freights, QString refusal = {},
                     QWidget *parent = nullptr);

    // Opens the dialog over the window of context; a tap outside closes it.
    static PixPaymentDialog *open(const QWidget *context, const core::FreightModel &freight,
                                  std::shared_ptr<FreightController> freights, const QString &refusal = {});

    View view() const { return _view; }
    const core::FreightModel &shownFreight() const { return _shown; }
    QWidget *body() const { return _body; }
    PixQrCodeView *qrCode() const { return _qr; }
    design::StandardDataCard *codeCard() const { return _codeCard; }
    design::MessageWidgetHandler *panel() const { return _panel; }
    QSize sizeHint() const override { return {600, 635}; }

    // Reads the freight again and shows what it holds ("Verificar status").
    void rebuild();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<void> read();
    void show(QWidget *content, View view);
    QWidget *paymentView(const core::FreightModel &freight);

    QString _freightId;
    std::shared_ptr<FreightController> _freights;
    QString _refusal;
    View _view = View::Loading;
    int _generation = 0;
    core::FreightModel _shown;
    QWidget *_body = nullptr;
    PixQrCodeView *_qr = nullptr;
    design::StandardDataCard *_codeCard = nullptr;
    design::MessageWidgetHandler *_panel = nullptr;
};
