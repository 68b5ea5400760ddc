/*
 * Builds and runs the chat dialog for the controller's selected chat. The constructor lays out a
 * header, a divider, a late-data notice, a thread and an error label that share one space, and an
 * input row, then shows the selected chat and marks its notification. showSelectedChat refreshes
 * the header on each selectedChatChanged. Only when the chat id changed, or nothing was listened
 * to yet, does listenToMessages replace the subscription, whose updates go through showMessages or
 * showThreadError. _sendAMessage keeps a pending id so a retried text reuses it, and after a
 * stored send it notifies the driver. The free functions open the dialog in an overlay layer, the
 * second after finding or creating the chat.
 */
#include "app/modules/home/pages/messages_dialog.h"
#include "platform/firestore/references.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "core/models/apps/notification_model.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/chat/message_card_web.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/error_text.h"
#include "design_system/widgets/shared/live_data_notice.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

using namespace design;

namespace {

constexpr int kPanelMargin = 10;
constexpr int kHeaderHeight = 80;
constexpr int kInputRowHeight = 80;
constexpr int kPictureSize = 60;
constexpr int kSendButtonSize = 50;

// A count of exactly 1 takes the singular sentence; any other n, e.g. 3, is put into the plural
// sentence through arg. The company name is appended in both cases.
QString unreadTitle(int n, const QString &companyName) {
    if (n == 1) return QStringLiteral("Você possui 1 mensagem não lida de ") + companyName;
    return QStringLiteral("Você possui %1 mensagens não lidas de ").arg(n) + companyName;
}

} // namespace

// The content widget is fixed to the requested width and height, so the whole dialog is those plus
// kFramePadding on each side, which matches sizeHint. The header, thread and labels must exist
// before showSelectedChat fills them. The first showSelectedChat runs before the signal is
// connected, so the initial chat is shown once.
MessagesDialog::MessagesDialog(std::shared_ptr<HomeController> controller, Inputs inputs, QWidget *parent)
    : QWidget(parent), _controller(std::move(controller)), _in(std::move(inputs)) {
    setObjectName(QStringLiteral("MessagesDialog"));
    setAttribute(Qt::WA_StyledBackground, false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kFramePadding, kFramePadding, kFramePadding, kFramePadding);
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("MessagesDialogContent"));
    // int() truncates the qreal sizes, so a width of 700.8 becomes 700.
    content->setFixedSize(int(_in.width), int(_in.height));
    outer->addWidget(content);

    // The light-grey panel is painted by paintEvent; the content only lays out.
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    auto *divider = new QWidget(content);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, palette::color(palette::dividerGrey));
    divider->setPalette(dp);
    column->addWidget(divider);

    // Opens at the newest message and follows new ones while the user has not scrolled up.
    _thread = new MessageThread(content);
    // The late notice sits in the column above the thread, outside the space that the thread and
    // the error label take turns filling.
    _late = new LiveDataNotice(QStringLiteral("Erro ao carregar mensagens.\nErro: "), content);

    _error = new design::TextLabel(content);
    _error->setObjectName(QStringLiteral("MessagesError"));
    _error->setAlignment(Qt::AlignCenter);
    _error->setWordWrap(true);
    _error->setFont(fonts::font(18));
    // It starts hidden. showThreadError swaps it in for the thread, and showMessages swaps it back
    // out.
    _error->hide();

    column->addWidget(_late);
    // The thread and the error label both take stretch 1, and the code shows only one of them at a
    // time, so the visible one fills the space between the header and the input row.
    column->addWidget(_thread, 1);
    column->addWidget(_error, 1);
    column->addWidget(buildInputRow());

    // _hasMessages is still false here, so otherChat is true and listening starts even when the
    // first chat's id equals the default _shownChat id.
    showSelectedChat();
    connect(_controller.get(), &HomeController::selectedChatChanged, this, &MessagesDialog::showSelectedChat);
    // Started through runUnwatched and not awaited, so the constructor does not wait on the write.
    _visualizeANotification();
}

MessagesDialog::~MessagesDialog() = default;

// Returns a parentless header that the caller adds to the column, which reparents it. The back
// button calls Inputs::onBack only when one was given, so a dialog built without it ignores taps.
QWidget *MessagesDialog::buildHeader() {
    auto *header = new QWidget;
    header->setFixedHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(0);

    const design::Callback back = [this] {
        if (_in.onBack) _in.onBack();
    };
    _backButton = new SimpleIconButton({.height = 30,
                                        .width = 20,
                                        .fillColor = Qt::transparent,
                                        .iconColor = palette::color(palette::mutedGrey),
                                        .iconSize = 25,
                                        .icon = glyphs::arrowBack,
                                        .tooltip = QStringLiteral("Voltar"),
                                        .onTap = back},
                                       header);
    row->addWidget(_backButton);
    row->addSpacing(16);

    _pictureSlot = new QWidget(header);
    _pictureSlot->setFixedSize(kPictureSize, kPictureSize);
    // An empty zero-margin layout is left here for showSelectedChat to put each new picture into.
    new QHBoxLayout(_pictureSlot);
    _pictureSlot->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_pictureSlot);
    row->addSpacing(10);

    // The label starts empty and showSelectedChat sets it from the chat's driver name. Stretch 1
    // gives it the rest of the row.
    _name = styledLabel(QString(), LabelStyle{20, 400, palette::textDark}, header);
    _name->setObjectName(QStringLiteral("MessagesDriverName"));
    row->addWidget(_name, 1);
    return header;
}

QWidget *MessagesDialog::buildInputRow() {
    auto *inputRow = new QWidget;
    // The 40 is the row's 20-pixel top margin plus its 20-pixel bottom margin.
    inputRow->setMinimumHeight(kInputRowHeight + 40);  // grows with the message field
    auto *row = new QHBoxLayout(inputRow);
    row->setContentsMargins(30, 20, 30, 20);
    row->setSpacing(0);

    _inputText = new TextController(this);
    _inputFocus = new FocusHandle(this);
    // The field width takes away the two panel margins, the row's two 30-pixel side margins (60),
    // the 20 spacing and the send button. With width 800 that is 800 - 20 - 60 - 20 - 50 = 650,
    // and it never goes below 120.
    const int fieldWidth = std::max(120, int(_in.width) - 2 * kPanelMargin - 60 - 20 - kSendButtonSize);
    // Enter in the field and the send button both go through _sendAMessage, so the empty-text
    // check and the pending id apply to either way of sending.
    const TextCallback submitted = [this](const QString &) { _sendAMessage(); };
    _inputField = new TextTextFieldWeb({.width = qreal(fieldWidth),
                                        .height = 60,
                                        .hint = QStringLiteral("Digite sua mensagem"),
                                        .controller = _inputText,
                                        .focusNode = _inputFocus,
                                        .onSubmitted = submitted,
                                        .maxLines = 5},
                                       inputRow);
    row->addWidget(_inputField, 1);
    row->addSpacing(20);
    const design::Callback send = [this] { _sendAMessage(); };
    _sendButton = new SimpleIconButton({.height = kSendButtonSize,
                                        .width = kSendButtonSize,
                                        .fillColor = palette::color(palette::primaryBlue),
                                        .iconColor = Qt::white,
                                        .iconSize = 30,
                                        .radius = 50,
                                        .icon = glyphs::send,
                                        .tooltip = QStringLiteral("Enviar"),
                                        .onTap = send},
                                       inputRow);
    row->addWidget(_sendButton, 0, Qt::AlignVCenter);
    return inputRow;
}

// otherChat compares against the chat shown before _shownChat is overwritten. When the id is the
// same, only the name and picture refresh, and the running subscription and the thread's rows
// stay.
void MessagesDialog::showSelectedChat() {
    const core::ChatModel chat = _controller->selectedChat();
    const bool otherChat = chat.id != _shownChat.id || !_hasMessages;
    _shownChat = chat;

    _name->setText(chat.nomeMotorista);
    // deleteLater keeps the old picture alive until the event loop runs, so for a moment both
    // pictures can be in the slot.
    if (_picture) _picture->deleteLater();
    // The clip and border radius are half of kPictureSize (30), which makes the 60-pixel picture
    // round. pictureOrPlaceholder chooses between the driver's image and the person placeholder.
    _picture = new CoverPicture(pictureOrPlaceholder(chat.imagemPerfilMotorista, brand::kPersonPlaceholder),
                                {.clipRadius = kPictureSize / 2.0,
                                 .borderColor = palette::color(palette::idleBorderGrey),
                                 .borderRadius = kPictureSize / 2.0,
                                 .borderGap = 0},
                                _pictureSlot);
    _pictureSlot->layout()->addWidget(_picture);

    if (otherChat) listenToMessages();
}

// Cancelling first keeps an earlier chat's stream from writing into the cleared thread.
// _markedSeen is emptied so the new chat's messages are judged afresh. showMessages({}) hides any
// earlier error before the first update arrives. Stream errors replace the thread with the error
// label.
void MessagesDialog::listenToMessages() {
    _messages.cancel();
    _markedSeen.clear();
    _hasMessages = true;
    _thread->clear();
    showMessages({});
    const QString chatId = _shownChat.id;
    // A chat not stored yet has no messages to follow.
    const platform::Stream<QList<core::MessageModel>> stream =
        chatId.isEmpty() ? platform::Stream<QList<core::MessageModel>>::just({}) : _controller->streamMessages(chatId);
    _messages = stream.listen([this](const QList<core::MessageModel> &messages) { showMessages(messages); },
                              [this](const platform::PlatformError &e) { showThreadError(userErrorText(e)); });
}

// Both times are converted to local time before year, month and day are compared. So 09:00 and
// 23:59 on the same local day give false, and any difference in date gives true, whichever time
// comes first.
bool MessagesDialog::dateIsBefore(const QDateTime &a, const QDateTime &b) {
    const QDate da = a.toLocalTime().date();
    const QDate db = b.toLocalTime().date();
    return da.year() != db.year() || da.month() != db.month() || da.day() != db.day();
}

// Each update carries the whole list. A message is marked seen only when it is unseen, sent by the
// driver, has an id and was not marked before in this subscription. The id is recorded before the
// request starts, so a repeated update, or a failed mark, sends no second request until the chat
// is listened to again.
void MessagesDialog::showMessages(const QList<core::MessageModel> &messages) {
    _error->hide();
    _thread->show();
    // The chat id is read before the loop, so each mark request names the chat that is shown now.
    const QString chatId = _shownChat.id;
    for (const core::MessageModel &m : messages) {
        if (!m.visualizado && !m.mensagemEnviadaPelaEmpresa && !m.id.isEmpty() && !_markedSeen.contains(m.id)) {
            _markedSeen.insert(m.id);
            app::runUnwatched(_controller->visualizeAMessage(chatId, m.id), "marking a message as seen");
        }
    }
    // Only new or changed messages get rows; the user's place is kept.
    _thread->setMessages(messages);
}

// The rows are cleared so that a later successful update rebuilds the thread from scratch.
void MessagesDialog::showThreadError(const QString &text) {
    _thread->clear();
    _thread->hide();
    _error->setText(QStringLiteral("Erro ao carregar mensagens.\nErro: ") + text);
    _error->show();
}

// The label's text is returned whenever the label has not been hidden, even while the dialog
// itself is not on screen; otherwise the result is an empty string.
QString MessagesDialog::threadErrorText() const { return _error->isVisible() || !_error->isHidden() ? _error->text() : QString(); }

QString MessagesDialog::driverName() const { return _name->text(); }

// Reads the controller's selected chat at call time and passes its company id and chat id.
void MessagesDialog::_visualizeANotification() {
    const core::ChatModel chat = _controller->selectedChat();
    app::runUnwatched(_controller->visualizeANotification(chat.idEmpresa, chat.id), "marking the chat's notification");
}

// The driver hears of the chat's unread messages by a notification.
// One notification per message, however often it is sent.
static QCoro::Task<void> notifyOfUnread(std::shared_ptr<HomeController> controller, core::ChatModel chat,
                                        QString messageId) {
    // Counts the chat's unvisualized messages after the send. With n of 0 or less, no notification
    // is created.
    const int n = co_await controller->getUnvisualizedMessages(chat.id);
    if (n <= 0) co_return;
    core::NotificationModel notification = core::NotificationModel::create();
    notification.id = messageId;
    notification.tipo = QStringLiteral("mensagem");
    notification.titulo = unreadTitle(n, chat.nomeEmpresa);
    notification.visualizado = false;
    // The notification goes from the chat's company to the chat's driver and points back to the
    // chat through idObjetoGeradorNotificacao.
    notification.enviadoEm = QDateTime::currentDateTime();
    notification.enviadoPor = chat.idEmpresa;
    notification.enviadoPara = chat.idMotorista;
    notification.idObjetoGeradorNotificacao = chat.id;
    co_await controller->createANotification(notification);
}

// Text that is only whitespace is ignored, but the untrimmed text is the one stored and sent. The
// controller, chat and user are read before the first suspension, so the message goes to the chat
// selected when send was pressed.
QCoro::Task<void> MessagesDialog::_sendAMessage() {
    const QString text = _inputText->text();
    if (text.trimmed().isEmpty()) co_return;

    const std::shared_ptr<HomeController> controller = _controller;
    const core::ChatModel chat = controller->selectedChat();
    const core::UserModel user = controller->currentUser();
    // The same text sent again after a failure is the same message: its id
    // stays, so a send whose answer was lost is not stored twice.
    if (!_pendingMessage || _pendingMessage->text != text || _pendingMessage->chatId != chat.id)
        _pendingMessage = PendingMessage{platform::firestore::newDocumentId(), chat.id, text};
    core::MessageModel message;
    message.id = _pendingMessage->id;
    message.mensagem = text;
    message.imagem = std::nullopt;
    // The company author carries no messaging token, while the driver author carries the chat's
    // token. The message is marked company-sent and unseen, and it is stamped with the local clock
    // at send time.
    message.empresa = core::AuthorModel{user.id, user.nome, QString()};
    message.motorista = core::AuthorModel{chat.idMotorista, chat.nomeMotorista, chat.driverFirebaseMessagingToken};
    message.visualizado = false;
    message.enviado = true;
    message.mensagemEnviadaPelaEmpresa = true;
    message.enviadoEm = QDateTime::currentDateTime();

    auto action = app::guardedAction(
        this,
        {.name = "sending a message",
         .describe = [](const std::exception &) {
             // The exception is ignored, and every failure shows this one fixed retry text.
             return QStringLiteral("Não foi possível enviar a mensagem. Tente novamente.");
         }},
        [this, text, controller, chat, message](app::ActionRun &run) -> QCoro::Task<void> {
            // The field is cleared and refocused before the write is awaited so the next message
            // can be typed at once. That is why a failure gives the text back only when the field
            // is still empty.
            _inputText->clear();
            _inputFocus->requestFocus();
            // Shown from the acknowledged write, whether or not a stream brings it.
            QCoro::Task<void> send = [](QPointer<MessagesDialog> dialog, auto controller, QString chatId,
                                        core::MessageModel m) -> QCoro::Task<void> {
                // The write runs in its own coroutine that holds a QPointer, so a dialog destroyed
                // meanwhile is not touched. The reply is added only while the same chat is still
                // shown and the reply has an id.
                const core::MessageModel sent = co_await controller->sendAMessage(chatId, m);
                if (dialog && dialog->_shownChat.id == chatId && !sent.id.isEmpty()) dialog->_thread->addSent(sent);
            }(QPointer<MessagesDialog>(this), controller, chat.id, message);
            // attempt reports as a bool whether the send completed.
            const bool stored = co_await run.attempt(std::move(send));
            // ownerAlive guards every member access made after the await.
            if (run.ownerAlive()) {
                // The pending message is reset only when it is still the one this run sent, so
                // text started meanwhile keeps its own id.
                if (stored && _pendingMessage && _pendingMessage->id == message.id) _pendingMessage.reset();
                // Give the text back instead of losing it, unless a new one was started meanwhile.
                if (!stored && _inputText->text().isEmpty()) _inputText->setText(text);
            }
            // A message that was not stored tells the driver nothing.
            if (stored) co_await app::runUnwatched(notifyOfUnread(controller, chat, message.id), "notifying the driver");
        });
    co_await std::move(action);
}

QSize MessagesDialog::sizeHint() const {
    // With the default 800 by 600 inputs, the hint is 848 by 648: the content plus kFramePadding
    // of 24 on each side.
    return QSize(int(_in.width) + 2 * kFramePadding, int(_in.height) + 2 * kFramePadding);
}

void MessagesDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The dialog's white frame, then the light-grey panel of the content.
    paintCardPanel(p, QRectF(rect()), Qt::white, 4);
    // The inset is the frame padding plus the panel margin, 34 pixels on each side. That puts the
    // panel edges where the column's children start inside the fixed-size content.
    const QRectF panel = QRectF(rect()).adjusted(kFramePadding + kPanelMargin, kFramePadding + kPanelMargin,
                                                 -kFramePadding - kPanelMargin, -kFramePadding - kPanelMargin);
    paintCardPanel(p, panel, palette::color(palette::lightSurface), 10);
}

// The dialog is sized to 70 percent of the host window at the moment it opens and does not follow
// later resizes. dialogRef is filled after construction because the back callback must exist
// before the dialog does. The QPointer becomes null once the dialog is deleted, so a late back tap
// does nothing.
design::LayerHandle showMessagesDialog(const QWidget *context, std::shared_ptr<HomeController> controller) {
    OverlayHost *host = OverlayHost::of(context);
    const QSize window = host->window()->size();
    auto dialogRef = std::make_shared<QPointer<MessagesDialog>>();
    // The back button closes the dialog's own layer, never whatever is on top.
    const design::Callback back = [dialogRef] {
        if (*dialogRef) LayerHandle::containing(*dialogRef).close();
    };
    auto *dialog = new MessagesDialog(std::move(controller),
                                      {.onBack = back, .height = window.height() * 0.7, .width = window.width() * 0.7});
    *dialogRef = dialog;
    return host->open(dialog, {.dismissible = true});
}

// Every read and write is awaited before the dialog appears. The chat is looked up by driver id.
// When its id comes back empty, a chat for the current company is created and the returned id is
// used. If the context widget was destroyed while awaiting, the selection still changes, but an
// empty LayerHandle is returned and nothing is shown.
QCoro::Task<design::LayerHandle> openMessagesDialogWith(QPointer<QWidget> context,
                                                        std::shared_ptr<HomeController> controller,
                                                        core::DriverModel driver) {
    core::ChatModel chat = co_await controller->getChatFromDriverId(driver.id);
    QString chatId = chat.id;
    // A driver known only by id and name (a complaint's) gets the rest from its chat.
    if (!chatId.isEmpty()) driver = withChatDriver(std::move(driver), chat);
    if (chatId.isEmpty())
        chatId = co_await controller->createAChat(newChatWith(controller->currentCompany(), driver,
                                                              QDateTime::currentDateTime()));
    const core::CompanyModel company = controller->currentCompany();
    // The selection must change before the dialog is built, because the dialog's constructor reads
    // selectedChat.
    controller->switchSelectedChat(chatId, company, driver);
    if (!context) co_return LayerHandle();
    co_return showMessagesDialog(context, controller);
}
