#pragma once

#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "design_system/widgets/desktop/cards/card_parts.h"

#include <QPair>

namespace design {

// A compact summary of a freight and its driver, as label-value lines. The
// driver and CNPJ lines appear only for a driver. A tap anywhere calls onTap.
class LightFreightCardDesktop : public TappableCard {
    Q_OBJECT
public:
    struct Inputs {
        qreal height = 160;  // accepted; see kMinimumHeight
        qreal width = 350;
        Callback onTap{};
        core::FreightModel freight{};
        core::DriverModel driver{};  // the empty driver when there is none
        QColor fillColor{};          // accepted; the card always uses its own fill
        QColor borderColor{};        // accepted; the card always uses its own border
    };

    using Line = QPair<QString, QString>;  // label, value

    // Nine lines of this face do not fit 160 pixels; the card grows to show
    // every line rather than cut the last ones off.
    static constexpr int kMinimumHeight = 160;

    explicit LightFreightCardDesktop(Inputs inputs, QWidget *parent = nullptr);

    // The lines shown, in order.
    static QList<Line> linesFor(const core::FreightModel &freight, const core::DriverModel &driver);
    const QList<Line> &lines() const { return m_lines; }
    // The height the card takes for that freight and driver, for a list that
    // places its rows before building them.
    static int heightFor(const core::FreightModel &freight, const core::DriverModel &driver);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs m_in;
    QList<Line> m_lines;
};

} // namespace design
