#pragma once

#include "core/models/apps/freight_model.h"
#include "design_system/widgets/shared/callbacks.h"

#include <QWidget>

namespace design {

class ElidedLabel;
class SimpleIconButton;

// One published freight in the list of available freights: protocol, route,
// price and four actions. The driver button links a driver while none is
// linked and shows the linked driver once the "vinculado" step is done.
class AvailableFreightCard : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        core::FreightModel freight{};
        qreal height = 80;  // accepted; the card is always 80 high
        Callback onLinkDriver{};
        Callback onShowDriver{};
        Callback onEdit{};
        Callback onOpen{};
    };

    static constexpr int kPanelHeight = 80;
    static constexpr int kSpacing = 5;  // above and below the panel

    explicit AvailableFreightCard(Inputs inputs, QWidget *parent = nullptr);

    bool showsLinkedDriver() const { return m_linked; }
    SimpleIconButton *driverButton() const { return m_driver; }
    SimpleIconButton *editButton() const { return m_edit; }
    SimpleIconButton *viewsButton() const { return m_views; }
    SimpleIconButton *openButton() const { return m_open; }
    const ElidedLabel *protocolLabel() const { return m_protocol; }
    const ElidedLabel *pickupCityLabel() const { return m_pickup; }
    const ElidedLabel *deliveryCityLabel() const { return m_delivery; }
    // The price as drawn: the currency sign and the number.
    QString priceText() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs m_in;
    bool m_linked;
    ElidedLabel *m_protocol;
    ElidedLabel *m_pickup;
    ElidedLabel *m_delivery;
    SimpleIconButton *m_driver;
    SimpleIconButton *m_edit;
    SimpleIconButton *m_views;
    SimpleIconButton *m_open;
};

} // namespace design
