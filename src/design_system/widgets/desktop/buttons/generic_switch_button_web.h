#pragma once

#include "design_system/widgets/shared/callbacks.h"

#include <QAbstractButton>

class QVariantAnimation;

namespace design {

// A controlled switch in a 40 by 40 area. A click only reports the wanted
// value through onChanged; the knob moves when the caller sets the value.
class GenericSwitchButtonWeb : public QAbstractButton {
    Q_OBJECT
public:
    GenericSwitchButtonWeb(bool value, FlagCallback onChanged, QWidget *parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    void setOnChanged(FlagCallback onChanged) { m_onChanged = std::move(onChanged); }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

Q_SIGNALS:
    void focusChanged(bool focused);

private:
    bool m_value;
    FlagCallback m_onChanged;
    qreal m_knob;  // 0 off .. 1 on, animated
    QVariantAnimation *m_slide;
};

} // namespace design
