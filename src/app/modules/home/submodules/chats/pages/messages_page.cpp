/*
 * Shows the thread of the chat selected in ChatController. It has a header with back button,
 * driver photo and name, a stacked thread area, and an input row with attach, text field and send.
 * listen() subscribes to the chat's message stream under a generation number. Each answer marks
 * the driver's unseen messages as seen once per page and hands the list to MessageThread, and
 * errors show a reload panel. Sending builds a MessageModel from the selection and the current
 * user and reuses a pending id for a retried send; it clears the input at once, restores it if the
 * write fails, and notifies the driver of the unread count once the message is stored.
 */
#include "app/modules/home/submodules/chats/pages/messages_page.h"
#include "platform/firestore/references.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "app/modules/home/submodules/chats/widgets/file_dialog_image_picker.h"
#include "core/models/apps/notification_model.h"
#include "core/utils/image_parser.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/chat/message_card_web.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/error_text.h"
#include "design_system/widgets/shared/live_data_notice.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "platform/desktop/image_picker.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

using namespace design;
using namespace core;

namespace {

constexpr Glyph kPaperClip{GlyphFont::Material, 0xE226};  // attach_file
constexpr Glyph kMessageIcon{GlyphFont::Material, 0xE0C9};
// The clip and border radius are half of this size, which makes the avatar round.
constexpr int kAvatarSize = 60;

// Characters of the Base64 text of that many bytes, with padding.
qsizetype base64Length(qsizetype bytes) { return (bytes + 2) / 3 * 4; }

// The light-grey rounded panel that holds the page.
class PagePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintCardPanel(p, rect(), palette::color(palette::lightSurface), 15);
    }
};

class Divider : public QWidget {
public:
    // A one-pixel horizontal rule between the header and the thread.
    explicit Divider(QWidget *parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), palette::color(palette::dividerGrey));
    }
};

QPixmap driverPicture(const QByteArray &bytes) { return pictureOrPlaceholder(bytes, brand::kPersonPlaceholder); }

} // namespace

MessagesPage::MessagesPage(Callback onBack, std::shared_ptr<HomeController> home, std::shared_ptr<ChatController> chats,
                           QWidget *parent)
    : QWidget(parent), _onBack(std::move(onBack)), _home(std::move(home)), _chats(std::move(chats)) {
    // The text controller and focus handle exist before the field that uses them, and sending uses
    // both to clear and refocus the field.
    _text = new TextController(this);
    _focus = new FocusHandle(this);

    auto *panel = new PagePanel;

    // Header.
    _back = new SimpleIconButton({.height = 40,
                                  .width = 40,
                                  .iconColor = palette::color(palette::textDark),
                                  .iconSize = 24,
                                  .icon = glyphs::arrowBack,
                                  .tooltip = QStringLiteral("Voltar"),
                                  .onTap = [this] {
                                      // The page does not change the selection itself; the owner's
                                      // callback decides what back means.
                                      if (_onBack) _onBack();
                                  }});
    _avatarSlot = new QWidget;
    _avatarSlot->setFixedSize(kAvatarSize, kAvatarSize);
    _name = new ElidedLabel(QString(), fonts::font(18, 600), palette::color(palette::textDark));
    // The Ignored horizontal policy lets a long name elide instead of widening the header.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *header = new QWidget;
    header->setFixedHeight(80);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 0, 20, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(_back, 0, Qt::AlignVCenter);
    headerRow->addWidget(_avatarSlot, 0, Qt::AlignVCenter);
    headerRow->addWidget(_name, 1, Qt::AlignVCenter);

    // Thread.
    _noMessages = styledLabel(QStringLiteral("Ainda não há nenhuma mensagem nessa conversa!"),
                              label_styles::message.withColor(palette::secondaryGrey));
    _noMessages->setAlignment(Qt::AlignCenter);
    _noMessages->setWordWrap(true);
    _failureHolder = new QWidget;
    new QVBoxLayout(_failureHolder);
    _threadView = new MessageThread;
    _loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(_loading);
    loadingColumn->addWidget(new LoadingWidget(30), 0, Qt::AlignCenter);

    auto *threadArea = new QWidget;
    // Stack order is loading, no messages, thread, failure. The code switches by widget, not by
    // index.
    _threadStack = new QStackedLayout(threadArea);
    _threadStack->addWidget(_loading);
    _threadStack->addWidget(_noMessages);
    _threadStack->addWidget(_threadView);
    _threadStack->addWidget(_failureHolder);
    _late = new LiveDataNotice(QStringLiteral("Erro ao carregar mensagens!\n"));

    // Input row.
    _attach = new SimpleIconButton({.height = 50,
                                    .width = 50,
                                    .iconColor = palette::color(palette::mutedGrey),
                                    .iconSize = 26,
                                    .icon = kPaperClip,
                                    .tooltip = QStringLiteral("Anexar imagem"),
                                    .onTap = [this] { _chooseImage(); }});
    // Submitting the field and tapping the send button both run _sendAMessage.
    _field = new TextTextFieldWeb({.width = 400,
                                   .height = 60,
                                   .hint = QStringLiteral("Digite sua mensagem"),
                                   .icon = kMessageIcon,
                                   .controller = _text,
                                   .focusNode = _focus,
                                   .onSubmitted = [this](const QString &) { _sendAMessage(); },
                                   .maxLines = 5});
    // A minimum of 120 and no maximum let the field take whatever width is left between the two
    // 50-pixel buttons, instead of its 400-pixel starting width.
    _field->setMinimumWidth(120);
    _field->setMaximumWidth(QWIDGETSIZE_MAX);
    _field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _send = new SimpleIconButton({.height = 50,
                                  .width = 50,
                                  .fillColor = palette::color(palette::primaryBlue),
                                  .iconColor = Qt::white,
                                  .iconSize = 22,
                                  .radius = 25,
                                  .icon = glyphs::send,
                                  .tooltip = QStringLiteral("Enviar"),
                                  .onTap = [this] { _sendAMessage(); }});
    auto *input = new QWidget;
    input->setMinimumHeight(80);  // grows with the message field
    auto *inputRow = new QHBoxLayout(input);
    inputRow->setContentsMargins(10, 10, 15, 10);
    inputRow->setSpacing(10);
    inputRow->addWidget(_attach, 0, Qt::AlignVCenter);
    inputRow->addWidget(_field, 1, Qt::AlignVCenter);
    inputRow->addWidget(_send, 0, Qt::AlignVCenter);

    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(0);
    panelColumn->addWidget(header);
    panelColumn->addWidget(new Divider);
    panelColumn->addWidget(_late);
    panelColumn->addWidget(threadArea, 1);
    panelColumn->addWidget(input);

    // Shown below the panel only while an attachment is held, and setAttachment keeps the two in
    // step.
    _attachmentNote =
        styledLabel(QStringLiteral("Anexo adicionado"), label_styles::bodySmall.withColor(palette::primaryBlue));
    _attachmentNote->setAlignment(Qt::AlignCenter);
    _attachmentNote->setVisible(false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(panel, 1);
    column->addWidget(_attachmentNote);

    // A chat opened from the list while this page is shown keeps the page
    // (text and attachment) and follows the new chat.
    connect(_chats.get(), &ChatController::selectedChatChanged, this, [this] {
        // The header always follows the selection. The thread is listened to again only for a
        // different chat id, so an update to the same chat keeps the stream.
        updateHeader();
        if (_chats->selectedChat().id != _chatId) listen();
    });
    // The chat's notification is marked only for the chat selected at construction. Later switches
    // through the signal do not mark one.
    updateHeader();
    _visualizeANotification();
    listen();
}

MessagesPage::~MessagesPage() = default;

void MessagesPage::_visualizeANotification() {
    const ChatModel &chat = _chats->selectedChat();
    // With no chat open there is nothing to mark.
    if (chat.id.isEmpty()) return;
    // The task goes to runUnwatched and is not awaited here.
    app::runUnwatched(_home->visualizeANotification(chat.idEmpresa, chat.id), "marking the chat's notification");
}

void MessagesPage::focusInput() { _focus->requestFocus(); }

QString MessagesPage::driverName() const { return _name->text(); }

bool MessagesPage::showsAttachmentNote() const { return !_attachmentNote->isHidden(); }

void MessagesPage::updateHeader() {
    const ChatModel &chat = _chats->selectedChat();
    _name->setText(chat.nomeMotorista);
    // A new avatar is built on each header update, so the picture always matches the current
    // selection.
    delete _avatar;
    _avatar = new CoverPicture(driverPicture(chat.imagemPerfilMotorista),
                               {.clipRadius = kAvatarSize / 2.0,
                                .borderColor = palette::color(palette::idleBorderGrey),
                                .borderRadius = kAvatarSize / 2.0,
                                .borderGap = 1},
                               _avatarSlot);
    // The slot has no layout, so the avatar is placed by hand. It is shown explicitly because a
    // child added to an already visible parent stays hidden until shown.
    _avatar->setGeometry(0, 0, kAvatarSize, kAvatarSize);
    _avatar->show();
}

void MessagesPage::listen() {
    const int generation = ++_generation;
    _chatId = _chats->selectedChat().id;
    _subscription.cancel();
    // Marks are kept per chat, so clearing them lets the new chat's messages be marked.
    _marked.clear();
    // The old chat's messages go before the new ones arrive, so the thread never mixes two chats.
    _threadView->clear();
    if (_chatId.isEmpty()) {
        showNoMessages();
        return;
    }
    _threadState = ThreadState::Loading;
    _threadStack->setCurrentWidget(_loading);
    QPointer<MessagesPage> self(this);
    // The stream's first answer is the chat's whole thread (the Listen target
    // once it is current, or polling's first read, made at once): no read of
    // every message beside it. Until it comes the spinner turns; an empty
    // answer says the chat has no messages.
    _subscription = _chats->streamMessages(_chatId).listen(
        [self, generation](const QList<MessageModel> &messages) {
            if (!self || generation != self->_generation) return;
            // An empty answer shows the notice directly only while the thread holds nothing.
            // Otherwise it goes to showMessages, which ends on the notice if the thread is left
            // empty.
            if (messages.isEmpty() && self->_threadView->messageCount() == 0) {
                self->showNoMessages();
                return;
            }
            self->showMessages(messages);
        },
        [self, generation](const platform::PlatformError &error) {
            if (!self || generation != self->_generation) return;
            // userErrorText turns the stream error into the text shown under the failure title.
            self->showFailure(userErrorText(error));
        });
}

void MessagesPage::showNoMessages() {
    _threadState = ThreadState::NoMessages;
    _threadStack->setCurrentWidget(_noMessages);
}

void MessagesPage::showFailure(const QString &text) {
    _threadState = ThreadState::Failed;
    // The old layout and children are removed first, because a widget takes a new layout only when
    // it has none.
    delete _failureHolder->layout();
    qDeleteAll(_failureHolder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    auto *column = new QVBoxLayout(_failureHolder);
    column->addWidget(new MessageWidgetHandler({.title = QStringLiteral("Erro ao carregar mensagens!"),
                                                .message = text,
                                                .handlerType = HandlerType::emptyFreight,
                                                .showButton = true,
                                                .buttonLabel = QStringLiteral("Recarregar"),
                                                .onPressed = [this]() -> QCoro::Task<void> {
                                                    // Reload calls listen(), which starts a new
                                                    // generation and a fresh stream.
                                                    listen();
                                                    co_return;
                                                }}));
    _threadStack->setCurrentWidget(_failureHolder);
}

void MessagesPage::showMessages(const QList<MessageModel> &messages) {
    _buildMessageList(messages);
    // The count is read after setMessages, so the state shown follows what the thread actually
    // holds.
    if (_threadView->messageCount() == 0) {
        showNoMessages();
        return;
    }
    _threadState = ThreadState::Messages;
    _threadStack->setCurrentWidget(_threadView);
}

void MessagesPage::_buildMessageList(const QList<MessageModel> &messages) {
    // Each message is checked for marking before the thread is updated.
    for (const MessageModel &m : messages) _handleMessageVisualization(m);
    // The thread builds only what is new or changed, and keeps the user's place.
    _threadView->setMessages(messages);
}

void MessagesPage::_handleMessageVisualization(const MessageModel &message) {
    // Only the driver's unseen messages that have an id are marked; the company's own messages
    // never are.
    if (message.visualizado || message.mensagemEnviadaPelaEmpresa || message.id.isEmpty()) return;
    // Each message is asked once per page; the stream shows the mark when it lands.
    if (_marked.contains(message.id)) return;
    // The id is recorded before the request, so a stream answer that arrives while the request is
    // pending does not ask again.
    _marked.insert(message.id);
    app::runUnwatched(_chats->visualizeAMessage(_chatId, message.id), "marking a message as seen");
}

void MessagesPage::setAttachment(std::optional<QString> base64) {
    _attachment = std::move(base64);
    _attachmentNote->setVisible(_attachment.has_value());
}

QCoro::Task<void> MessagesPage::_chooseImage() {
    QPointer<MessagesPage> self(this);
    // A picker set for the platform is used first, and the file-dialog picker is the fallback.
    std::shared_ptr<platform::desktop::ImagePicker> picker = platform::desktop::ImagePicker::current();
    if (!picker) picker = FileDialogImagePicker::shared();
    const std::optional<QString> path = co_await picker->pickImage();
    // A cancelled pick yields no path. A page destroyed during the dialog also stops here.
    if (!self || !path) co_return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        CustomToast(self).errorToast(QStringLiteral("Não foi possível abrir a imagem escolhida."));
        co_return;
    }
    QByteArray bytes = file.readAll();
    file.close();
    // The bytes are probed in memory with QImageReader, so a non-image is refused before any
    // compression; an empty file fails the same test.
    QBuffer probe(&bytes);
    probe.open(QIODevice::ReadOnly);
    if (bytes.isEmpty() || !QImageReader(&probe).canRead()) {
        CustomToast(self).warningToast(QStringLiteral("O arquivo escolhido não é uma imagem."));
        co_return;
    }
    probe.close();
    // A camera photo is larger than a chat document holds: compressed as the
    // sign-up's pictures are, and refused only when it still does not fit.
    if (base64Length(bytes.size()) > kMaxPictureBase64) {
        // The loading dialog covers only the compression and is closed before the page check,
        // whether or not the page survived.
        LayerHandle loading = showLoadingDialog(self);
        bytes = co_await core::ImageParser::compressImage(std::move(bytes));
        loading.close();
        if (!self) co_return;
    }
    // Checked again after compression: an empty result or one that is still too long is refused.
    if (bytes.isEmpty() || base64Length(bytes.size()) > kMaxPictureBase64) {
        CustomToast(self).warningToast(QStringLiteral("A imagem é grande demais para ser enviada."));
        co_return;
    }
    // Base64 output is ASCII, so fromLatin1 converts it exactly.
    self->setAttachment(QString::fromLatin1(bytes.toBase64()));
}

// The driver hears of the chat's unread messages by a notification.
// One notification per message, however often it is sent.
static QCoro::Task<void> notifyOfUnread(std::shared_ptr<ChatController> chats, std::shared_ptr<HomeController> home,
                                        ChatModel chat, QString messageId) {
    // Runs only after the message is stored, so the new message can be counted. Zero or less means
    // there is nothing unread, and no notification is created.
    const int unread = co_await chats->getUnvisualizedMessages(chat.id);
    if (unread <= 0) co_return;
    NotificationModel notification = NotificationModel::create();
    notification.id = messageId;
    notification.tipo = QStringLiteral("mensagem");
    // For example, an unread count of 1 gives the singular title, and 3 gives "Você possui 3
    // mensagens não lidas de " followed by the company name.
    notification.titulo = unread == 1
                              ? QStringLiteral("Você possui 1 mensagem não lida de ") + chat.nomeEmpresa
                              : QStringLiteral("Você possui %1 mensagens não lidas de ").arg(unread) + chat.nomeEmpresa;
    notification.visualizado = false;
    notification.enviadoEm = QDateTime::currentDateTime();
    // The notification goes from the company to the driver and points back at the chat that
    // produced it.
    notification.enviadoPor = chat.idEmpresa;
    notification.enviadoPara = chat.idMotorista;
    notification.idObjetoGeradorNotificacao = chat.id;
    co_await home->createANotification(notification);
}

QCoro::Task<void> MessagesPage::_sendAMessage() {
    const QString typed = _text->text();
    // Blank text without an attachment sends nothing. With an attachment, the text is sent as
    // typed, spaces included.
    if (typed.trimmed().isEmpty() && !_attachment) co_return;
    const ChatModel chat = _chats->selectedChat();
    // With a chat open, a new id is drawn only when the chat, the text or the picture differs from
    // the pending message. Editing one character after a failure, for example, makes a new
    // message.
    if (chat.id.isEmpty()) co_return;

    // The same message sent again after a failure keeps its id, so a send
    // whose answer was lost is not stored twice.
    if (!_pendingMessage || _pendingMessage->chatId != chat.id || _pendingMessage->text != typed ||
        _pendingMessage->picture != _attachment)
        _pendingMessage = PendingMessage{platform::firestore::newDocumentId(), chat.id, typed, _attachment};
    MessageModel message;
    message.id = _pendingMessage->id;
    message.mensagem = typed;
    message.imagem = _attachment;
    // The company author is the signed-in user with no token. The driver author carries the push
    // token taken from the selection.
    message.empresa = AuthorModel{_home->currentUser().id, _home->currentUser().nome, QString()};
    message.motorista = AuthorModel{chat.idMotorista, chat.nomeMotorista, chat.driverFirebaseMessagingToken};
    message.visualizado = false;
    message.enviado = true;
    message.mensagemEnviadaPelaEmpresa = true;
    message.enviadoEm = QDateTime::currentDateTime();

    // The attachment is copied now because the body clears _attachment before the write.
    const std::optional<QString> attachment = _attachment;
    auto action = app::guardedAction(
        this,
        {.name = "sending a chat message",
         .busy = [this](bool on) { _sending = on; },
         .describe = [](const std::exception &) {
             // Every failure shows this same text, whatever the exception.
             return QStringLiteral("Não foi possível enviar a mensagem. Tente novamente.");
         }},
        [this, chats = _chats, home = _home, chat, message, typed, attachment](app::ActionRun &run) -> QCoro::Task<void> {
            // The input is cleared and refocused before the write, so the next message can be
            // typed while this one is sent.
            _text->clear();
            _focus->requestFocus();
            setAttachment(std::nullopt);
            // Shown from the acknowledged write, whether or not a stream brings it.
            QCoro::Task<void> send = [](QPointer<MessagesPage> page, std::shared_ptr<ChatController> chats, QString chatId,
                                        MessageModel m) -> QCoro::Task<void> {
                const MessageModel sent = co_await chats->sendAMessage(chatId, m);
                // The message is added only if the page still shows that chat and the service
                // returned an id. A chat switch during the send leaves the new thread alone.
                if (page && page->_chatId == chatId && !sent.id.isEmpty()) {
                    page->_threadView->addSent(sent);
                    page->_threadState = ThreadState::Messages;
                    page->_threadStack->setCurrentWidget(page->_threadView);
                }
            }(QPointer<MessagesPage>(this), chats, chat.id, message);
            // The outcome comes back as `stored`, and the body then continues to either clean up
            // or restore the input.
            const bool stored = co_await run.attempt(std::move(send));
            // Page members are touched only while the page lives.
            if (run.ownerAlive()) {
                // The pending id is dropped only if it still belongs to this message, so a newer
                // pending message started meanwhile is kept.
                if (stored && _pendingMessage && _pendingMessage->id == message.id) _pendingMessage.reset();
                // Give the message back instead of losing it, unless a new one was started meanwhile.
                if (!stored && _text->text().isEmpty() && !_attachment) {
                    _text->setText(typed);
                    setAttachment(attachment);
                }
            }
            // A message that was not stored tells the driver nothing.
            if (stored)
                co_await app::runUnwatched(notifyOfUnread(chats, home, chat, message.id), "notifying the driver of the chat");
        });
    // Awaiting the action means _sendAMessage finishes only after the write and any notification
    // have. The notification uses copied controllers and the chat, not the page.
    co_await std::move(action);
}

