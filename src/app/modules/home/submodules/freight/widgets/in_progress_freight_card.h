#pragma once

#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "design_system/widgets/shared/callbacks.h"

#include <QCoroTask>
#include <QHash>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>

class HomeController;
class QHBoxLayout;
class QLabel;

namespace design {
class ElidedLabel;
class SimpleIconButton;
} // namespace design

// The drivers of one list's cards: each distinct driver is read once, and
// its picture decoded once at the size the cards draw it, shared by every
// card of that driver. The drivers the cards built in one go ask for are read
// together, in one request. A list keeps one until it is asked to read again.
class DriverFaces : public QObject {
    Q_OBJECT
public:
    struct Face {
        QString driverId;  // "" when the read failed or the driver is gone
        QString name;
        QPixmap picture;   // null without a picture
    };
    // The drivers of these ids that exist.
    using Reader = std::function<QCoro::Task<QList<core::DriverModel>>(QStringList)>;

    explicit DriverFaces(Reader read, QObject *parent = nullptr) : QObject(parent), _read(std::move(read)) {}
    // Reads through the workspace's drivers.
    static std::shared_ptr<DriverFaces> ofWorkspace(std::shared_ptr<HomeController> home);

    // The face when it is known; otherwise starts its read (once) and tells
    // faceReady when it ends.
    const Face *face(const QString &driverId);
    static constexpr int kPictureSize = 65;

Q_SIGNALS:
    void faceReady(const QString &driverId);

private:
    void readQueued();
    QCoro::Task<void> read(QStringList driverIds);

    Reader _read;
    QHash<QString, Face> _known;
    QHash<QString, bool> _pending;
    QStringList _queued; // asked for in this turn of the loop
};

// One freight with a linked driver in the in-progress and finished lists:
// the driver's picture and name, the protocol, the route, the price, and the
// driver, chat and details controls. It only shows; the list decides what the
// controls do. The card shows its driver as the list's DriverFaces gives it.
class InProgressFreightCard : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        core::FreightModel freight{};
        qreal height = 80;
        design::Callback onOpenDetails{};
        design::Callback onChat{};
        design::Callback onShowDriver{};
        // The list's drivers; a card given none reads its driver itself.
        std::shared_ptr<DriverFaces> faces{};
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
    void showFace(const DriverFaces::Face &face);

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
