#pragma once

#include "design_system/formatting/formatting.h"

#include <QColor>
#include <QWidget>

namespace design {

class ElidedLabel;

// One label-value row of a bordered table. Rows stacked without spacing draw
// one table: only the outer corners are rounded, and a row below another
// leaves out its top edge so the lines between rows stay 1 pixel thick.
class OutlinedTableText : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        qreal height = 40;  // accepted; the row is always 40 high
        bool isFirst = false;
        bool isLast = false;
        QString label{};
        QString value{};
        QColor borderColor{};  // accepted; the row always uses the divider grey
        QColor fillColor{};    // accepted; the row is always white
    };

    static constexpr int kHeight = 40;
    static constexpr qreal kRadius = 12;

    explicit OutlinedTableText(Inputs inputs, QWidget *parent = nullptr);

    format::RowCorners corners() const { return m_corners; }
    const ElidedLabel *labelView() const { return m_label; }
    const ElidedLabel *valueView() const { return m_value; }
    // The outline of the row in its own coordinates.
    QPainterPath outline() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void fitLabel();

    Inputs m_in;
    format::RowCorners m_corners;
    ElidedLabel *m_label;
    ElidedLabel *m_value;
};

} // namespace design
