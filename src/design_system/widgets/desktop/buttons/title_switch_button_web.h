#pragma once

#include "design_system/widgets/shared/callbacks.h"

#include <QWidget>

namespace design {

class GenericSwitchButtonWeb;

// A 350 by 60 panel with a switch and a title; its border turns blue while
// the switch has focus. Controlled like GenericSwitchButtonWeb.
class TitleSwitchButtonWeb : public QWidget {
    Q_OBJECT
public:
    TitleSwitchButtonWeb(QString title, bool value, FlagCallback onChanged, QWidget *parent = nullptr);

    bool value() const;
    void setValue(bool value);
    GenericSwitchButtonWeb *switchButton() const { return m_switch; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_title;
    GenericSwitchButtonWeb *m_switch;
};

} // namespace design
