/*
 * Shows the current company's recent chats in a fixed-width windowed list on the left. On the
 * right, a two-page view switches between the idle panel and the messages page of the open chat.
 * Loading runs listenChats, then readFirstScreen, then followChats: a one-shot read of the newest
 * chats fills the list quickly, then a live stream replaces it. Each pass carries a generation
 * number, and answers from an older pass or for a destroyed page are dropped. The list stack holds
 * the empty panel, the error label and the row window at indexes 0, 1 and 2, and showListPanel and
 * showChats keep _listState matching the one shown.
 */
#include "app/modules/home/submodules/chats/pages/chats_page.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"

#include "app/utils/guarded_action.h"
#include "design_system/overlay/overlay_host.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "app/modules/home/submodules/chats/pages/messages_page.h"
#include "app/modules/home/submodules/chats/widgets/chat_pages_view.h"
#include "app/modules/home/submodules/chats/widgets/closed_chat_page.h"
#include "app/modules/home/submodules/chats/widgets/new_chat_dialog.h"
#include "app/modules/home/submodules/chats/widgets/user_recent_chat_card.h"
#include "design_system/widgets/shared/live_data_notice.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/desktop/text/link_text.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/error_text.h"

#include <QDebug>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

using namespace design;
using namespace core;

namespace {

// SectionPanel also draws its divider at this x, so the list width and the divider move together.
constexpr int kListWidth = 300;
// More rows than the tallest section shows, with the margin built around them.
constexpr int kFirstScreenChats = 30;

// The header's bold tab text.
void styleHeaderTab(QLabel *tab, QRgb color) {
    tab->setFont(fonts::font(18, 700));
    // Masking with 0xFFFFFF drops the alpha byte, and the padding to six hex digits turns the QRgb
    // into a #RRGGBB stylesheet colour.
    tab->setStyleSheet(QStringLiteral("color: #%1; background: transparent;").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}

class SectionPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintCardPanel(p, rect(), palette::color(palette::lightSurface), 15);
        // A one-pixel line at x = kListWidth, inset 15 pixels at the top and bottom (height - 30),
        // separates the list from the right-hand pages.
        p.fillRect(QRect(kListWidth, 15, 1, height() - 30), palette::color(palette::idleBorderGrey));
    }
};

} // namespace

ChatsPage::ChatsPage(std::shared_ptr<HomeController> home, std::shared_ptr<ChatController> chats, QWidget *parent)
    : QWidget(parent), _home(std::move(home)), _chats(std::move(chats)) {
    // build runs before the first listen because showChats and showListPanel use the widgets it
    // creates.
    build();
    // The list is the current company's; follow it when it changes.
    connect(_home.get(), &HomeController::companyChanged, this, [this] {
        // Only a real change of company id restarts loading. A signal for the same company keeps
        // the current subscription and list.
        if (_home->currentCompany().id != _listenedCompany) listenChats();
    });
    listenChats();
}

ChatsPage::~ChatsPage() = default;

void ChatsPage::build() {
    auto *recent = new TextLabel(QStringLiteral("Conversas recentes"));
    styleHeaderTab(recent, palette::warningOrange);
    // A link, so the keyboard reaches it too.
    auto *newChat = new LinkText(QStringLiteral("Nova conversa"), [this] { openNewChatDialog(false); });
    styleHeaderTab(newChat, palette::mutedGrey);
    // The new-chat tab is the first part of the custom focus order in focusNextPrevChild.
    _newChatTab = newChat;
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 0, 10, 0);
    header->setSpacing(30);
    header->addWidget(recent);
    header->addWidget(newChat);
    header->addStretch(1);

    auto *panel = new SectionPanel;

    // Left: the recent chats.
    auto *left = new QWidget;
    // The list column is the second part of that focus order.
    _listColumn = left;
    left->setFixedWidth(kListWidth);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    // Over the list while it may be late: the list stays, read again at an interval.
    _lateNotice = new LiveDataNotice(QStringLiteral("Erro ao carregar conversas.\nErro: "));
    leftColumn->addWidget(_lateNotice);
    _listStack = new QStackedLayout;
    leftColumn->addLayout(_listStack, 1);
    _panelHolder = new QWidget;
    new QVBoxLayout(_panelHolder);
    _errorLabel = new design::TextLabel;
    _errorLabel->setFont(fonts::font(14, 500));
    _errorLabel->setWordWrap(true);
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setMargin(15);
    _errorLabel->setStyleSheet(QStringLiteral("color: #FE4140; background: transparent;"));
    // 10 pixels above and below each row.
    _window = new RowWindow(80, 20);
    _window->setInsets(QMargins(10, 10, 10, 10));
    _window->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _window->viewport()->setAutoFillBackground(false);
    // setWidget turns the fill on; the panel behind shows through.
    _window->widget()->setAutoFillBackground(false);
    {
        // The row factory can run after the page is gone. It therefore holds a QPointer and builds
        // nothing (nullptr) once the page is destroyed.
        QPointer<ChatsPage> self(this);
        _rows = std::make_unique<WindowedRows<ChatModel>>(
            _window, [](const ChatModel &c) { return c.id; },
            [](const ChatModel &a, const ChatModel &b) {
                // Rows are keyed by chat id. A kept row counts as changed only when driver name,
                // photo, last-message time or driver id differ, so changes to any other field of a
                // chat leave its card as it is.
                return a.nomeMotorista == b.nomeMotorista && a.imagemPerfilMotorista == b.imagemPerfilMotorista &&
                       a.ultimaMensagemEnviadaEm == b.ultimaMensagemEnviadaEm && a.idMotorista == b.idMotorista;
            },
            [self](const ChatModel &chat) -> QWidget * {
                if (!self) return nullptr;
                UserRecentChatCard::Inputs inputs{.height = 80,
                                                  .onTap = {},
                                                  .name = chat.nomeMotorista,
                                                  .photo = chat.imagemPerfilMotorista,
                                                  .chat = chat};
                // The tap handler captures the chat by value and the page by QPointer, so a tap
                // that comes after the page is destroyed does nothing.
                inputs.onTap = [self, chat]() -> QCoro::Task<void> {
                    if (self) co_await self->openChat(chat);
                };
                return new UserRecentChatCard(std::move(inputs), self->_chats);
            });
    }
    _listStack->addWidget(_panelHolder);
    _listStack->addWidget(_errorLabel);
    _listStack->addWidget(_window);

    // Right: the idle panel, or the messages page of the open chat.
    QPointer<ChatsPage> self(this);
    // The order of the two factories sets the page numbers: 0 is the idle panel and 1 is the
    // messages page. These numbers are used by animateToPage, jumpToPage and rightPage.
    _pages = new ChatPagesView({
        [self]() -> QWidget * {
            return new ClosedChatPage([self] {
                if (self) self->openNewChatDialog(true);
            });
        },
        [self]() -> QWidget * {
            return new MessagesPage(
                [self] {
                    if (!self) return;
                    // The selection is cleared before sliding back. A later openChat for the same
                    // driver then runs the full path instead of the already-open shortcut.
                    self->_chats->clearSelectedChat();
                    self->_pages->animateToPage(0);
                },
                self->_home, self->_chats);
        },
    });

    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 10, 10, 10);
    row->setSpacing(1);
    row->addWidget(left);
    row->addSpacing(10);
    row->addWidget(_pages, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(15);
    column->addLayout(header);
    column->addWidget(panel, 1);
    // Until the first read or stream answer arrives, the list shows the empty panel in the Waiting
    // state.
    showListPanel(ListState::Waiting);
}

QList<UserRecentChatCard *> ChatsPage::chatCards() const {
    QList<UserRecentChatCard *> cards;
    // Only built rows exist in the window, and widgets that are not cards are skipped by
    // qobject_cast.
    for (QWidget *w : _window->rows())
        if (auto *card = qobject_cast<UserRecentChatCard *>(w)) cards.append(card);
    return cards;
}

// The label keeps its old text after a recovery, so the text is reported only while the state is
// Failed.
QString ChatsPage::listErrorText() const { return _listState == ListState::Failed ? _errorLabel->text() : QString(); }

int ChatsPage::rightPage() const { return _pages->page(); }

// qobject_cast yields null when the widget at page 1 is absent or is not a MessagesPage.
MessagesPage *ChatsPage::messagesPage() const { return qobject_cast<MessagesPage *>(_pages->pageWidget(1)); }

void ChatsPage::listenChats() {
    // Bumping the generation first makes every callback of the previous read or stream stale,
    // including one already queued. The old subscription is then cancelled.
    const int generation = ++_generation;
    // This fixes the company the pass reads, and the companyChanged handler compares the new
    // company against it.
    _listenedCompany = _home->currentCompany().id;
    _subscription.cancel();
    // The returned task is not awaited here. It starts the stream itself once the first read ends.
    readFirstScreen(generation);
}

QCoro::Task<void> ChatsPage::readFirstScreen(int generation) {
    // The newest chats first, so the list shows without waiting for the whole
    // history; the live list follows and replaces them. Without the index
    // the read fails, and the live list alone fills the section.
    QPointer<ChatsPage> self(this);
    // The controller is copied into the frame so the await does not rely on `this`.
    const std::shared_ptr<ChatController> chats = _chats;
    std::optional<QList<ChatModel>> first;
    try {
        // Reads at most kFirstScreenChats, that is 30, of the newest chats.
        first = co_await chats->getLatestChats(_listenedCompany, kFirstScreenChats);
    } catch (const std::exception &e) {
        qDebug().noquote() << "chats: first screen not read:" << userErrorText(e);
    }
    // After the await the page may be gone, or a newer listen may have started. Either case ends
    // this pass before any member is touched.
    if (!self || generation != _generation) co_return;
    // A failed first read leaves the list as it was, and the stream is still started.
    if (first) showChats(*first);
    // The stream starts only after the first read, so its fuller answers arrive later and
    // overwrite the first screen.
    followChats(generation);
}

void ChatsPage::followChats(int generation) {
    QPointer<ChatsPage> self(this);
    // Keeping the subscription lets the next listenChats cancel it.
    _subscription = _chats->streamChats(_listenedCompany)
                        .listen(
                            [self, generation](const QList<ChatModel> &chats) {
                                if (self && generation == self->_generation) self->showChats(chats);
                            },
                            [self, generation](const platform::PlatformError &error) {
                                if (!self || generation != self->_generation) return;
                                // The service's own text is for the console; the user reads Portuguese.
                                qDebug().noquote() << "chats: list not read:" << userErrorText(error);
                                // An error switches to the error label. If the stream answers
                                // again, showChats switches back to the rows.
                                self->showListPanel(ListState::Failed,
                                                    QStringLiteral("Erro ao carregar conversas.\nErro: não foi possível "
                                                                   "ler as conversas. Verifique sua conexão e tente novamente."));
                            });
}

// Failed only swaps to the error label and keeps the panel. Waiting and Empty rebuild the panel
// from scratch.
void ChatsPage::showListPanel(ListState state, const QString &errorText) {
    _listState = state;
    if (state == ListState::Failed) {
        _errorLabel->setText(errorText);
        _listStack->setCurrentWidget(_errorLabel);
        return;
    }
    // The old layout and the holder's direct child widgets are deleted first, because a QWidget
    // accepts a new layout only when it has none.
    delete _panelHolder->layout();
    qDeleteAll(_panelHolder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    auto *column = new QVBoxLayout(_panelHolder);
    column->setContentsMargins(5, 0, 5, 0);
    QPointer<ChatsPage> self(this);
    column->addWidget(new MessageWidgetHandler({.title = QStringLiteral("Não há nenhuma conversa recente!"),
                                                .message = QString(),
                                                .handlerType = HandlerType::emptyFreight,
                                                .showButton = true,
                                                .buttonLabel = QStringLiteral("Recarregar"),
                                                .onPressed = [self]() -> QCoro::Task<void> {
                                                    // Reload restarts from listenChats with a new
                                                    // generation, not just the stream.
                                                    if (self) self->listenChats();
                                                    co_return;
                                                },
                                                .buttonWidth = 200}));
    _listStack->setCurrentWidget(_panelHolder);
}

void ChatsPage::showChats(const QList<ChatModel> &all) {
    QList<ChatModel> chats;
    const QString companyId = _home->currentCompany().id;
    // Chats are filtered by the company current now, which may differ from _listenedCompany while
    // a switch is in progress.
    for (const ChatModel &c : all)
        if (c.idEmpresa == companyId) chats.append(c);
    // Sorts newest last message first. stable_sort keeps the incoming order for equal times, so
    // two chats last messaged at the same moment stay in the order the service sent them.
    std::stable_sort(chats.begin(), chats.end(), [](const ChatModel &a, const ChatModel &b) {
        return a.ultimaMensagemEnviadaEm > b.ultimaMensagemEnviadaEm;
    });

    // Rows are kept by chat, so each keeps following its unread count, and
    // the list keeps its place when it changes.
    _rows->show(chats);
    if (chats.isEmpty()) {
        showListPanel(ListState::Empty);
        return;
    }
    _listState = ListState::Chats;
    // Index 2 is the row window; 0 is the panel and 1 is the error label.
    _listStack->setCurrentIndex(2);
}

// The chat's driver as the records hold it, or the empty driver with the
// text that tells why there is none.
static QCoro::Task<std::pair<DriverModel, QString>> chatDriver(std::shared_ptr<HomeController> home, QString driverId) {
    // The problem is returned as text rather than shown, so openChat decides on the toast and
    // still continues with an empty driver.
    try {
        const DriverModel driver = co_await home->getDriverData(driverId);
        // A driver record that no longer exists reads as the empty driver.
        if (driver.id.isEmpty())
            co_return std::pair{driver, QStringLiteral("O motorista não foi encontrado ou não existe mais em nosso sistema.")};
        co_return std::pair{driver, QString()};
    } catch (const std::exception &e) {
        // The failure is logged and falls through to the empty driver with a retry message.
        app::logFailure("reading the chat's driver", e);
    }
    co_return std::pair{DriverModel::create(), QStringLiteral("Não foi possível carregar os dados do motorista. Tente novamente.")};
}

QCoro::Task<void> ChatsPage::openChat(ChatModel chat) {
    // The action gets a log name and a loading text. Its body captures the controllers by
    // shared_ptr and the chat by value.
    return app::guardedAction(
        this, {.name = "opening a chat", .loadingDialog = QStringLiteral("Carregando mensagens...")},
        [this, home = _home, chats = _chats, chat](app::ActionRun &run) -> QCoro::Task<void> {
            // Tapping the driver whose chat is already selected only returns to the messages page.
            // An empty selected driver id never matches, so with nothing open the full path runs.
            const QString openDriver = chats->selectedChat().idMotorista;
            if (!openDriver.isEmpty() && chat.idMotorista == openDriver) {
                _pages->animateToPage(1);
                focusMessageField(run);
                co_return;
            }
            // chatDriver catches std::exception itself, so a failed read arrives as the pair's
            // text.
            auto [driver, problem] = co_await run(chatDriver(home, chat.idMotorista));
            // The toast reports the problem, but the chat still opens.
            if (!problem.isEmpty()) CustomToast(this).errorToast(problem);
            // Without the record the chat still knows its driver: messages keep
            // their author, push and notification.
            driver = withChatDriver(std::move(driver), chat);
            // Selecting the chat fires selectedChatChanged, which an existing MessagesPage follows
            // before the slide starts.
            chats->switchSelectedChat(chat, home->currentCompany(), driver);
            _pages->animateToPage(1);
            focusMessageField(run);
        });
}

// The parent's default focus chain is used when stepThroughParts does not take the step.
bool ChatsPage::focusNextPrevChild(bool next) {
    // The list on the left reads before the chat on the right, though its
    // cards are made later and so come last in the window's own chain.
    return design::focus_order::stepThroughParts(this, {_newChatTab, _listColumn, _pages}, next) ||
           QWidget::focusNextPrevChild(next);
}

void ChatsPage::focusMessageField(app::ActionRun &run) {
    // The loading message hands the keys back to the card as it closes; the
    // chat opened from it takes them, to be typed in at once.
    run.closeLoading();
    if (MessagesPage *page = messagesPage()) page->focusInput();
}

void ChatsPage::openNewChatDialog(bool animated) {
    QPointer<ChatsPage> self(this);
    NewChatDialog::open(
        this,
        [self, animated] {
            if (!self) return;
            // The idle panel's button passes true and slides. The header tab passes false and
            // jumps. The QPointer makes the callback a no-op once the page is gone.
            if (animated)
                self->_pages->animateToPage(1);
            else
                self->_pages->jumpToPage(1);
        },
        _home, _chats);
}
