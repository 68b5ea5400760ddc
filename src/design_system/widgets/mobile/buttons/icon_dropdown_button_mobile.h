#pragma once

#include "design_system/widgets/shared/callbacks.h"

#include <QStringList>
#include <QWidget>

namespace design {

class ChoiceBox;

// The reasons of a complaint in a mobile-style panel. It shows initialValue
// and sends nothing until the user picks.
class IconDropdownButtonMobile : public QWidget {
    Q_OBJECT
public:
    static const QStringList &choices();

    IconDropdownButtonMobile(qreal width, QString initialValue, TextCallback onChanged, QWidget *parent = nullptr);

    ~IconDropdownButtonMobile() override;

    QString selectedValue() const { return m_selectedValue; }
    ChoiceBox *choiceBox() const { return m_box; }
    bool isFocusedLook() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void choose(int index);
    void refresh();
    QRect panelRect() const;

    QString m_selectedValue;
    TextCallback m_onChanged;
    ChoiceBox *m_box;
};

} // namespace design
