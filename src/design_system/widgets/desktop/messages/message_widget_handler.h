#pragma once

#include "design_system/widgets/shared/callbacks.h"
#include "design_system/widgets/shared/handler_type.h"

#include <QWidget>

class QLabel;

namespace design {

class StandardButton;

// The centred panel that stands in for an empty list, a failed read or a page
// that cannot be shown: an icon by kind, a title, a second line and an
// optional button. It shows the texts it is given; callers clean error texts
// with userErrorText.
class MessageWidgetHandler : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString title;
        QString message;
        HandlerType handlerType = HandlerType::emptyFreight;
        bool showButton = false;
        QString buttonLabel;
        AsyncCallback onPressed;
        qreal buttonWidth = 200;  // 160 stands for 80 % of the window's width
        bool centerMessage = true;
    };

    explicit MessageWidgetHandler(Inputs inputs, QWidget *parent = nullptr);

    const Inputs &inputs() const { return m_in; }
    StandardButton *button() const { return m_button; }
    QLabel *iconLabel() const { return m_icon; }

protected:
    void showEvent(QShowEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitButton();

    Inputs m_in;
    QLabel *m_icon;
    StandardButton *m_button = nullptr;
    QWidget *m_watchedWindow = nullptr;
};

} // namespace design
