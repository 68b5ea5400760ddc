#pragma once

#include "design_system/widgets/shared/callbacks.h"

#include <QWidget>

namespace design {
class StandardButton;
}

// The idle panel while no chat is open: the chat picture, a hint and the
// button that starts a new chat.
class ClosedChatPage : public QWidget {
    Q_OBJECT
public:
    explicit ClosedChatPage(design::Callback onNewChat, QWidget *parent = nullptr);

    static QString hintText();
    design::StandardButton *newChatButton() const { return _button; }

private:
    design::Callback _onNewChat;
    design::StandardButton *_button;
};
