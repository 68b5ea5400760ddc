#pragma once

#include "design_system/widgets/shared/callbacks.h"

#include <QStringList>
#include <QWidget>

namespace design {

class ChoiceBox;

// A drop-down of texts in a bordered panel with a widgets icon. It starts at
// the value it is given (its hint when that is none of the items) and keeps
// the user's pick while it lives.
class IconDropdownButtonWeb : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        qreal height = 60;
        qreal width = 300;
        QStringList items;
        QString hint;
        // The choice already in force, shown from the start; "" for none.
        QString value;
        qreal fontSize = 15;
        TextCallback onChanged;
    };

    explicit IconDropdownButtonWeb(Inputs inputs, QWidget *parent = nullptr);

    ~IconDropdownButtonWeb() override;

    // The value given, or the user's pick; "" while neither is one of the items.
    QString selectedValue() const { return m_selectedValue; }
    ChoiceBox *choiceBox() const { return m_box; }
    bool isFocusedLook() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void choose(int index);
    void refresh();
    QRect panelRect() const;

    Inputs m_in;
    QString m_selectedValue;
    ChoiceBox *m_box;
};

} // namespace design
