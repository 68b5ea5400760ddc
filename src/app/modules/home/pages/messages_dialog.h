#pragma once

#include "core/models/apps/company_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/chats/chat_model.h"
#include "core/models/chats/message_model.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/chat/message_thread.h"
#include "design_system/widgets/shared/callbacks.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <optional>
#include <QSet>
#include <QWidget>
#include <memory>

class HomeController;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace design {
class CoverPicture;
class FocusHandle;
class LiveDataNotice;
class SimpleIconButton;
class TextController;
class TextTextFieldWeb;
} // namespace design

// The chat window with one driver that the workspace opens over any screen:
// the chat of HomeController::selectedChat, its messages live (newest at the
// bottom, a day separator above the first message of each day), the
// driver's messages marked as seen as they are shown, and a text input.
class MessagesDialog : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        design::Callback onBack{};
        qreal height = 600;
        qreal width = 800;
    };

    // Padding of the dialog's frame around the content.
    static constexpr int kFramePadding = 24;

    MessagesDialog(std::shared_ptr<HomeController> controller, Inputs inputs, QWidget *parent = nullptr);
    ~MessagesDialog() override;

    // True when the two times fall on different calendar days.
    static bool dateIsBefore(const QDateTime &a, const QDateTime &b);

    // What the user sees, for the screen's tests.
    QString driverName() const;
    design::CoverPicture *driverPicture() const { return _picture; }
    design::SimpleIconButton *backButton() const { return _backButton; }
    design::SimpleIconButton *sendButton() const { return _sendButton; }
    design::TextTextFieldWeb *inputField() const { return _inputField; }
    design::TextController *inputText() const { return _inputText; }
    design::FocusHandle *inputFocus() const { return _inputFocus; }
    // The thread's rows, top (oldest) to bottom (newest): MessageCardWeb or DateMessageCard.
    QList<QWidget *> threadRows() const { return _thread->rows(); }
    // The error shown in place of the thread, "" while there is none.
    QString threadErrorText() const;
    QScrollArea *threadView() const { return _thread->view(); }
    design::MessageThread *thread() const { return _thread; }
    // Shown while the thread's data may be late.
    design::LiveDataNotice *lateNotice() const { return _late; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *buildHeader();
    QWidget *buildInputRow();
    void showSelectedChat();
    void listenToMessages();
    void showMessages(const QList<core::MessageModel> &messages);
    void showThreadError(const QString &text);
    void _visualizeANotification();
    QCoro::Task<void> _sendAMessage();

    std::shared_ptr<HomeController> _controller;
    Inputs _in;
    core::ChatModel _shownChat;
    platform::Subscription _messages;
    bool _hasMessages = false;
    QSet<QString> _markedSeen;
    // The message a failed send left: sent again unchanged, it keeps its id.
    struct PendingMessage {
        QString id;
        QString chatId;
        QString text;
    };
    std::optional<PendingMessage> _pendingMessage;

    design::SimpleIconButton *_backButton = nullptr;
    design::CoverPicture *_picture = nullptr;
    QWidget *_pictureSlot = nullptr;
    QLabel *_name = nullptr;
    design::MessageThread *_thread = nullptr;
    design::LiveDataNotice *_late = nullptr;
    QLabel *_error = nullptr;
    design::TextController *_inputText = nullptr;
    design::FocusHandle *_inputFocus = nullptr;
    design::TextTextFieldWeb *_inputField = nullptr;
    design::SimpleIconButton *_sendButton = nullptr;
};

// Shows MessagesDialog on HomeController::selectedChat over the window of
// context, at 70 % of the window in each direction; a tap outside or the back
// button closes it.
design::LayerHandle showMessagesDialog(const QWidget *context, std::shared_ptr<HomeController> controller);

// The way every workspace screen opens a chat with a driver: the current
// company's chat with the driver is looked up, created when there is none,
// selected, and shown in the messages dialog. Returns once the dialog is
// open, without waiting for it to close. A failed read or write reaches the
// caller and opens nothing.
QCoro::Task<design::LayerHandle> openMessagesDialogWith(QPointer<QWidget> context,
                                                        std::shared_ptr<HomeController> controller,
                                                        core::DriverModel driver);
