#pragma once

#include "design_system/widgets/shared/callbacks.h"

#include <QWidget>

namespace design {

class ElidedLabel;
class SimpleIconButton;

// One warehouse of the warehouses list: nickname, address line, postal code,
// and the QR-code and edit buttons.
class WarehouseCard : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString name{};
        QString addressLine{};  // callers pass "city - UF"
        QString postCode{};
        qreal height = 80;  // accepted; the card is always 80 high
        Callback onEdit{};
        Callback onQrCode{};
    };

    static constexpr int kPanelHeight = 80;
    static constexpr int kSpacing = 5;

    explicit WarehouseCard(Inputs inputs, QWidget *parent = nullptr);

    const ElidedLabel *nameLabel() const { return m_name; }
    const ElidedLabel *addressLabel() const { return m_address; }
    const ElidedLabel *postCodeLabel() const { return m_postCode; }
    SimpleIconButton *qrCodeButton() const { return m_qrCode; }
    SimpleIconButton *editButton() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs m_in;
    ElidedLabel *m_name;
    ElidedLabel *m_address;
    ElidedLabel *m_postCode;
    SimpleIconButton *m_qrCode;
    SimpleIconButton *m_edit;
};

} // namespace design
