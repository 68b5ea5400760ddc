/*
 * Shows the company's linkable drivers in a fixed-size panel with four stacked pages: loading,
 * failed, empty and list. load() fetches the drivers and picks the page, and runs again when the
 * home controller reports another company. A generation counter lets only the newest load change
 * the view. A card's tap runs startChat, which finds or creates the chat, selects it, closes the
 * layer holding the dialog and calls onStart.
 */
#include "app/modules/home/submodules/chats/widgets/new_chat_dialog.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "app/modules/home/submodules/chats/repository/chat_repository.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/cards/user_card.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "platform/http/redaction.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace design;
using namespace core;

namespace {

QLabel *dialogText(const QString &text, int weight, QWidget *parent = nullptr) {
    auto *label = styledLabel(text, label_styles::message.withWeight(weight), parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

NewChatDialog::NewChatDialog(Callback onStart, std::shared_ptr<HomeController> home,
                             std::shared_ptr<ChatController> chats, QWidget *parent)
    : QWidget(parent), _onStart(std::move(onStart)), _home(std::move(home)), _chats(std::move(chats)) {
    setFixedSize(kWidth, kHeight);
    _stack = new QStackedLayout(this);

    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new LoadingWidget(30), 0, Qt::AlignCenter);

    auto *failed = new QWidget;
    auto *failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(30, 20, 30, 60);
    failedColumn->addStretch(1);
    // The failure page shows this guidance rather than the error; the error itself goes only to
    // the debug log.
    failedColumn->addWidget(dialogText(QStringLiteral("Vincule um motorista a um frete para que ele apareça aqui"), 500));

    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(30, 20, 30, 20);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(dialogText(QStringLiteral("Nenhum motorista encontrado!"), 700));
    emptyColumn->addWidget(dialogText(QStringLiteral("Verifique se o motorista que você procura já possui uma conversa "
                                                     "existente ou entre em contato com o suporte."),
                                      400));
    emptyColumn->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    _listHolder = new QWidget;
    _listHolder->setAutoFillBackground(false);
    _list = new QVBoxLayout(_listHolder);
    _list->setContentsMargins(10, 0, 10, 0);
    _list->setSpacing(0);
    // The stretch is the list's last item: cards are inserted before it and clearing stops at it,
    // which keeps rows packed to the top.
    _list->addStretch(1);
    scroll->setWidget(_listHolder);
    // setWidget turns the fill on; the panel behind shows through.
    _listHolder->setAutoFillBackground(false);

    // Insertion order must match State's values, since showState uses the enum as the page index.
    _stack->addWidget(loading);
    _stack->addWidget(failed);
    _stack->addWidget(empty);
    _stack->addWidget(scroll);

    // The list follows the current company.
    connect(_home.get(), &HomeController::companyChanged, this, [this] {
        // A signal for the same company id reloads nothing.
        if (_home->currentCompany().id != _companyId) load();
    });
    load();
}

LayerHandle NewChatDialog::open(const QWidget *context, Callback onStart, std::shared_ptr<HomeController> home,
                                std::shared_ptr<ChatController> chats) {
    auto *dialog = new NewChatDialog(std::move(onStart), std::move(home), std::move(chats));
    // The dialog is created without a parent and handed to the overlay host found from context,
    // which shows it at the fixed panel size.
    return OverlayHost::of(context)->open(
        dialog, {.dismissible = true, .placement = placement::fixed(QSize(kWidth, kHeight)), .onClosed = {}});
}

QList<QWidget *> NewChatDialog::driverCards() const {
    QList<QWidget *> cards;
    for (int i = 0; i < _list->count(); ++i)
        if (auto *w = _list->itemAt(i)->widget()) cards.append(w);
    return cards;
}

void NewChatDialog::showState(State state) {
    _state = state;
    _stack->setCurrentIndex(int(state));
}

QCoro::Task<void> NewChatDialog::load() {
    QPointer<NewChatDialog> self(this);
    // Each call takes a new number; an earlier, slower call sees that the number changed after its
    // await and drops its result.
    const int generation = ++_generation;
    _companyId = _home->currentCompany().id;
    showState(State::Loading);
    // Kept in a local so the controller stays alive across the await even if the dialog goes away.
    std::shared_ptr<ChatController> chats = _chats;
    // The workspace's live freights name the drivers when it holds the company's.
    std::optional<QStringList> responsible;
    // When the home controller holds no freights for this company, responsible stays empty and
    // getLinkedDrivers gets nullopt.
    if (const QList<FreightModel> *held = _home->heldFreights(_companyId))
        responsible = ChatRepository::responsibleOf(*held);
    QList<DriverModel> drivers;
    bool failed = false;
    try {
        drivers = co_await chats->getLinkedDrivers(_companyId, std::move(responsible));
    } catch (const std::exception &e) {
        // The message is redacted before logging; the failure only switches to the failed page.
        qDebug().noquote() << "new chat: linked drivers failed:" << platform::redactText(QString::fromUtf8(e.what()));
        failed = true;
    }
    // A later build (another company) decides what is shown.
    if (!self || generation != self->_generation) co_return;
    while (_list->count() > 1) delete _list->takeAt(0)->widget();
    // Replaced even on failure, where it becomes the empty list.
    _drivers = drivers;
    if (failed) {
        showState(State::Failed);
        co_return;
    }
    if (drivers.isEmpty()) {
        showState(State::Empty);
        co_return;
    }
    int row = 0;
    for (const DriverModel &driver : drivers) {
        // The driver is copied into the tap, so each card starts the chat with its own driver.
        auto *card = new UserNewChatCard({.height = 80,
                                          .onTap = [this, driver]() -> QCoro::Task<void> { return startChat(driver); },
                                          .name = driver.nome,
                                          .photo = driver.imagemPerfil});
        auto *slot = new QWidget;
        auto *slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 10, 0, 0);
        slotLayout->addWidget(card);
        _list->insertWidget(row++, slot);
    }
    showState(State::Drivers);
}

QCoro::Task<void> NewChatDialog::startChat(DriverModel driver) {
    // One start at a time: a second tap while the chat is being made would
    // make a second chat with the same driver. On a failure the dialog stays
    // open and nothing changes.
    return app::guardedAction(
        this, {.name = "starting a chat", .showFailure = [](const QString &) {}},
        [this, chats = _chats, company = _home->currentCompany(), driver](app::ActionRun &run) -> QCoro::Task<void> {
            ChatModel chat = co_await run(chats->getChatFromDriverId(driver.id, company.id));
            // An empty id means no chat with this driver exists yet. One is built with the current
            // time and created, and the returned id is stored.
            if (chat.id.isEmpty()) {
                chat = newChatWith(company, driver, QDateTime::currentDateTime());
                chat.id = co_await chats->createAChat(chat);
            }
            // The selection changes before the owner check, so it happens even when the dialog has
            // gone.
            chats->switchSelectedChat(chat, company, driver);
            if (!run.ownerAlive()) co_return;
            // Read before closing the layer that holds the dialog, so the callback is still at
            // hand afterwards.
            const Callback onStart = _onStart;
            LayerHandle::containing(this).close();
            if (onStart) onStart();
        });
}

void NewChatDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Fills the whole widget with the rounded light panel; the stacked pages draw on top.
    paintCardPanel(p, rect(), palette::color(palette::lightSurface), 15);
}
