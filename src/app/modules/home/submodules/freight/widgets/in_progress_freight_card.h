#pragma once

#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "design_system/widgets/shared/callbacks.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>

class HomeController;
class QHBoxLayout;
class QLabel;

namespace design {
class ElidedLabel;
class SimpleIconButton;
} // namespace design

// One freight with a linked driver in the in-progress and finished lists:
// the driver's picture and name, the protocol, the route, the price, and the
// driver, chat and details controls. It only shows; the list decides what the
// controls do. Each card reads its driver when it is built.
class InProgressFreightCard : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        core::FreightModel freight{};
        qreal height = 80;
        design::Callback onOpenDetails{};
        design::Callback onChat{};
        design::Callback onShowDriver{};
        // The workspace state; the container's when none is given.
        std::shared_ptr<HomeController> home{};
    };

    static constexpr int kSpacing = 5;  // above and below the panel

    enum class DriverBlock { Loading, Picture, Placeholder };

    explicit InProgressFreightCard(Inputs inputs, QWidget *parent = nullptr);

    DriverBlock driverBlock() const { return _block; }
    // The name shown beside the picture ("" when none is shown).
    QString driverName() const;
    bool showsDriverDivider() const { return _showName; }
    QString priceText() const;
    const design::ElidedLabel *protocolLabel() const { return _protocol; }
    const design::ElidedLabel *pickupCityLabel() const { return _pickup; }
    const design::ElidedLabel *deliveryCityLabel() const { return _delivery; }
    design::SimpleIconButton *driverButton() const { return _driverButton; }
    design::SimpleIconButton *chatButton() const { return _chatButton; }
    design::SimpleIconButton *detailsButton() const { return _detailsButton; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<void> readDriver();
    void showDriver(const std::optional<core::DriverModel> &driver);

    Inputs _in;
    bool _showName = false;
    DriverBlock _block = DriverBlock::Loading;
    QWidget *_driverSlot = nullptr;
    QHBoxLayout *_driverLayout = nullptr;
    design::ElidedLabel *_name = nullptr;
    design::ElidedLabel *_protocol = nullptr;
    design::ElidedLabel *_pickup = nullptr;
    design::ElidedLabel *_delivery = nullptr;
    design::SimpleIconButton *_driverButton = nullptr;
    design::SimpleIconButton *_chatButton = nullptr;
    design::SimpleIconButton *_detailsButton = nullptr;
};
