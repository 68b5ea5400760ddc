#pragma once

#include "core/models/apps/complaint_model.h"
#include "design_system/widgets/desktop/cards/card_parts.h"

namespace design {

class ElidedLabel;

// One complaint in the complaints list: freight, reason, state and opening
// time in four equal columns. A tap anywhere starts onTap.
class DesktopComplaintCard : public TappableCard {
    Q_OBJECT
public:
    struct Inputs {
        core::ComplaintModel complaint{};
        qreal height = 100;  // accepted; the card is always 100 high
        AsyncCallback onTap{};
    };

    static constexpr int kHeight = 100;

    explicit DesktopComplaintCard(Inputs inputs, QWidget *parent = nullptr);

    // The four column values, in order.
    QStringList values() const;
    const ElidedLabel *statusLabel() const { return m_values.at(2); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs m_in;
    QList<ElidedLabel *> m_values;
};

} // namespace design
