#pragma once

#include "core/models/chats/message_model.h"
#include "design_system/widgets/desktop/chat/message_thread.h"
#include "design_system/widgets/shared/callbacks.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class ChatController;
class HomeController;
class QLabel;
class QScrollArea;
class QStackedLayout;

namespace design {
class CoverPicture;
class ElidedLabel;
class FocusHandle;
class LiveDataNotice;
class LoadingWidget;
class SimpleIconButton;
class TextController;
class TextTextFieldWeb;
} // namespace design

// The open chat of the chats section: the driver in the header, the thread
// with a separator over each day's first message, and the input row for a
// text and an attached picture. Showing a driver's message marks it as seen;
// after each send the driver gets a notification of the messages unread.
class MessagesPage : public QWidget {
    Q_OBJECT
public:
    // Loading: the stream has not answered yet.
    enum class ThreadState { Loading, NoMessages, Messages, Failed };

    // Pictures above this many characters of Base64 would not fit in one
    // chat document: they are compressed at the pick, and refused when they
    // still do not fit.
    static constexpr int kMaxPictureBase64 = 1000000;

    MessagesPage(design::Callback onBack, std::shared_ptr<HomeController> home, std::shared_ptr<ChatController> chats,
                 QWidget *parent = nullptr);
    ~MessagesPage() override;

    // What the user sees, for the screen's tests.
    ThreadState threadState() const { return _threadState; }
    // The messages shown, oldest first (the thread's order on screen).
    QList<core::MessageModel> shownMessages() const { return _threadView->messages(); }
    // The thread's rows built so far, oldest first: DateMessageCard or
    // MessageCardWeb. A long thread builds its newest rows first and older
    // ones as the view nears its top.
    QList<QWidget *> threadRows() const { return _threadView->rows(); }
    // Rows a thread builds when it opens, and each time the view nears its top.
    static constexpr int kRowsAtATime = design::MessageThread::kRowsAtATime;
    QScrollArea *threadView() const { return _threadView->view(); }
    design::MessageThread *thread() const { return _threadView; }
    // Shown while the thread's data may be late.
    design::LiveDataNotice *lateNotice() const { return _late; }
    QString driverName() const;
    bool hasAttachment() const { return _attachment.has_value(); }
    bool showsAttachmentNote() const;
    design::TextTextFieldWeb *inputField() const { return _field; }
    // The keyboard goes to the message field.
    void focusInput();
    design::TextController *inputText() const { return _text; }
    design::SimpleIconButton *sendButton() const { return _send; }
    design::SimpleIconButton *attachButton() const { return _attach; }
    design::SimpleIconButton *backButton() const { return _back; }
    // The send in flight, with its after-send step (none when idle).
    bool isSending() const { return _sending; }

    QCoro::Task<void> _sendAMessage();
    QCoro::Task<void> _chooseImage();

private:
    void _visualizeANotification();
    void listen();
    void showMessages(const QList<core::MessageModel> &messages);
    void showNoMessages();
    void showFailure(const QString &text);
    void _buildMessageList(const QList<core::MessageModel> &messages);
    void _handleMessageVisualization(const core::MessageModel &message);
    void updateHeader();
    void setAttachment(std::optional<QString> base64);

    design::Callback _onBack;
    std::shared_ptr<HomeController> _home;
    std::shared_ptr<ChatController> _chats;

    std::optional<QString> _attachment;
    QString _chatId;
    int _generation = 0;
    bool _sending = false;
    // The message a failed send left: sent again unchanged, it keeps its id.
    struct PendingMessage {
        QString id;
        QString chatId;
        QString text;
        std::optional<QString> picture;
    };
    std::optional<PendingMessage> _pendingMessage;
    ThreadState _threadState = ThreadState::Loading;
    // Messages already asked to be marked as seen by this page.
    QSet<QString> _marked;
    platform::Subscription _subscription;

    design::TextController *_text;
    design::FocusHandle *_focus;
    design::SimpleIconButton *_back;
    QWidget *_avatarSlot;
    design::CoverPicture *_avatar = nullptr;
    design::ElidedLabel *_name;
    QStackedLayout *_threadStack;
    QWidget *_loading;
    QLabel *_noMessages;
    QWidget *_failureHolder;
    design::MessageThread *_threadView;
    design::LiveDataNotice *_late;
    design::SimpleIconButton *_attach;
    design::TextTextFieldWeb *_field;
    design::SimpleIconButton *_send;
    QLabel *_attachmentNote;
};
