#pragma once

#include "app/modules/home/workspace.h"

#include "app/modules/home/submodules/freight/dialogs/shipment_progress_card.h"
#include "core/models/apps/freight_model.h"
#include "design_system/overlay/overlay_host.h"
#include "platform/stream.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class FreightController;
class HomeController;
class WarehouseController;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace design {
class LiveDataNotice;
}

// The one screen on which the company follows a freight: its data as it was
// when opened on the left, and on the right the status history, live, as a
// timeline of eight progress cards whose entries move the freight on.
class FreightDetailsDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1180;
    static constexpr int kHeight = 800;

    FreightDetailsDialog(core::FreightModel freight, const Workspace &workspace, QWidget *parent = nullptr);
    ~FreightDetailsDialog() override;

    // Opens the dialog over the window of context; a tap outside closes it
    // and ends the status stream. onClosed runs once it closed.
    static design::LayerHandle open(const QWidget *context, const core::FreightModel &freight, const Workspace &workspace,
                                    std::function<void()> onClosed = {});
    // The dialog's size in a window of that size: 80 % of the width up to
    // 1180, 800 high (never taller than the window).
    static QSize sizeIn(const QSize &window);

    const core::FreightModel &freight() const { return _freight; }
    // What the user sees, for the screen's tests.
    QString interestText() const;                       // "" once linked
    QList<QPair<QString, QString>> tableRows() const;   // label, value; section headings with ""
    QString statusMessage() const;                      // the right column's text, "" while cards show
    bool showsStatusSpinner() const;
    QList<ShipmentProgressCardDesktop *> cards() const { return _cards; }
    ShipmentProgressCardDesktop *card(StatusType type) const;
    QWidget *protocolButton() const { return _protocol; }
    QWidget *qrCodeLink() const { return _qrLink; }
    QScrollArea *cardList() const { return _cardScroll; }
    // Shown over the statuses while they may be late.
    design::LiveDataNotice *lateNotice() const { return _lateNotice; }

    // "Ver QR Code": the pickup warehouse, then its QR-code dialog.
    QCoro::Task<void> showWarehouseQrCode();
    // The protocol to the clipboard, then the standard toast.
    void copyProtocol();

Q_SIGNALS:
    void statusShown();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *buildLeftColumn();
    QWidget *buildRightColumn();
    void listen();
    void showStatus(const core::FreightStatusModel &status);
    void showStatusMessage(const QString &text);

    core::FreightModel _freight;
    Workspace _c;
    platform::Subscription _statusSubscription;

    QLabel *_interest = nullptr;
    QList<QPair<QString, QString>> _rows;
    QWidget *_protocol = nullptr;
    QWidget *_qrLink = nullptr;
    QStackedLayout *_right = nullptr;
    QWidget *_spinnerPage = nullptr;
    QLabel *_message = nullptr;
    design::LiveDataNotice *_lateNotice = nullptr;
    QScrollArea *_cardScroll = nullptr;
    QList<ShipmentProgressCardDesktop *> _cards;
};

