#pragma once

#include "design_system/widgets/shared/keyed_rows.h"

#include "core/models/chats/chat_model.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>
#include <memory>

class ChatController;
class ChatPagesView;
class HomeController;
class MessagesPage;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class UserRecentChatCard;
namespace app {
class ActionRun;
}
namespace design {
class LiveDataNotice;
}

// Home section 3: the company's recent chats with drivers on the left and, on
// the right, the idle panel or the messages page of the open chat.
class ChatsPage : public QWidget {
    Q_OBJECT
public:
    enum class ListState { Waiting, Empty, Chats, Failed };

    // Looks both controllers up in the running router.
    ChatsPage(std::shared_ptr<HomeController> home, std::shared_ptr<ChatController> chats, QWidget *parent = nullptr);
    ~ChatsPage() override;

    // What the user sees, for the screen's tests.
    ListState listState() const { return _listState; }
    // The recent-chat rows built (those in view and a margin), in the order shown.
    QList<UserRecentChatCard *> chatCards() const;
    QString listErrorText() const;
    // Shown over the list while it may be late.
    design::LiveDataNotice *lateNotice() const { return _lateNotice; }
    // 0 = idle panel, 1 = messages page.
    int rightPage() const;
    ChatPagesView *pagesView() const { return _pages; }
    MessagesPage *messagesPage() const;
    QWidget *newChatTab() const { return _newChatTab; }
    design::RowWindow *rowWindow() const { return _window; }

    // What a tap on a recent chat does.
    QCoro::Task<void> openChat(core::ChatModel chat);
    // The header's "Nova conversa" and the idle panel's button.
    void openNewChatDialog(bool animated);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void focusMessageField(app::ActionRun &run);
    void build();
    void listenChats();
    QCoro::Task<void> readFirstScreen(int generation);
    void followChats(int generation);
    void showChats(const QList<core::ChatModel> &chats);
    void showListPanel(ListState state, const QString &errorText = {});

    std::shared_ptr<HomeController> _home;
    std::shared_ptr<ChatController> _chats;
    QString _listenedCompany;
    int _generation = 0;
    ListState _listState = ListState::Waiting;
    platform::Subscription _subscription;

    QWidget *_newChatTab = nullptr;
    QStackedLayout *_listStack = nullptr;
    QWidget *_panelHolder = nullptr;
    QLabel *_errorLabel = nullptr;
    // Only the rows in view and a margin exist; each follows its unread count.
    design::RowWindow *_window = nullptr;
    std::unique_ptr<design::WindowedRows<core::ChatModel>> _rows;
    design::LiveDataNotice *_lateNotice = nullptr;
    ChatPagesView *_pages = nullptr;
    QWidget *_listColumn = nullptr;
};
