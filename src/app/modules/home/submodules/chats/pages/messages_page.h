#pragma once

#include "core/models/chats/message_model.h"
#include "design_system/widgets/shared/callbacks.h"
#include "design_system/widgets/shared/keyed_rows.h"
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
class QVBoxLayout;

namespace design {
class CoverPicture;
class ElidedLabel;
class FocusHandle;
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
    enum class ThreadState { NoMessages, Messages, Failed };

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
    const QList<core::MessageModel> &shownMessages() const { return _shown; }
    // The thread's rows built so far, oldest first: DateMessageCard or
    // MessageCardWeb. A long thread builds its newest rows first and older
    // ones as the view nears its top.
    QList<QWidget *> threadRows() const;
    // Rows a thread builds when it opens, and each time the view nears its top.
    static constexpr int kRowsAtATime = 40;
    QScrollArea *threadView() const { return _scroll; }
    QString driverName() const;
    bool hasAttachment() const { return _attachment.has_value(); }
    bool showsAttachmentNote() const;
    design::TextTextFieldWeb *inputField() const { return _field; }
    design::TextController *inputText() const { return _text; }
    design::SimpleIconButton *sendButton() const { return _send; }
    design::SimpleIconButton *attachButton() const { return _attach; }
    design::SimpleIconButton *backButton() const { return _back; }
    // The send in flight, with its after-send step (none when idle).
    bool isSending() const { return _sending > 0; }

    QCoro::Task<void> _sendAMessage();
    QCoro::Task<void> _chooseImage();

private:
    void _visualizeANotification();
    void listen();
    void showMessages(QList<core::MessageModel> messages);
    void showNoMessages();
    void showFailure(const QString &text);
    // One row of the thread: a message, with the day's separator over the day's first.
    struct ThreadRow {
        core::MessageModel message;
        bool firstOfDay = false;
        bool operator==(const ThreadRow &) const = default;
    };

    void _buildMessageList(const QList<core::MessageModel> &newestFirst);
    void showBuiltRows();
    void buildOlderRows();
    QWidget *_buildMessageItem(const ThreadRow &row);
    void _handleMessageVisualization(const core::MessageModel &message);
    void updateHeader();
    void setAttachment(std::optional<QString> base64);
    QCoro::Task<void> afterSend(QString chatId, QString driverId, QString companyId, QString companyName,
                                QString messageId);

    design::Callback _onBack;
    std::shared_ptr<HomeController> _home;
    std::shared_ptr<ChatController> _chats;

    std::optional<QString> _attachment;
    QString _chatId;
    int _generation = 0;
    int _sending = 0;
    // The message a failed send left: sent again unchanged, it keeps its id.
    struct PendingMessage {
        QString id;
        QString chatId;
        QString text;
        std::optional<QString> picture;
    };
    std::optional<PendingMessage> _pendingMessage;
    bool _stickToBottom = true;
    ThreadState _threadState = ThreadState::NoMessages;
    QList<core::MessageModel> _shown;
    QList<core::MessageModel> _newestFirst;
    int _builtCount = 0; // the newest messages that have rows
    std::optional<int> _keepFromBottom; // older rows went in on top: the view stays where it was
    bool _keepingInPlace = false;       // the bar moves for _keepFromBottom, not for the user
    std::unique_ptr<design::KeyedRows<ThreadRow>> _rows;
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
    QLabel *_noMessages;
    QWidget *_failureHolder;
    QScrollArea *_scroll;
    QWidget *_threadHolder;
    QVBoxLayout *_thread;
    design::SimpleIconButton *_attach;
    design::TextTextFieldWeb *_field;
    design::SimpleIconButton *_send;
    QLabel *_attachmentNote;
};
