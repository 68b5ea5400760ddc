/*
 * Shows the drawer's notifications panel: a header with the current user's picture, name and
 * email, a title, a late-data notice, and a list area. That area holds one widget at a time: a
 * spinner, an error panel, an empty panel or a windowed list of notification cards. reload bumps a
 * generation counter and starts loadList, which reads the newest notifications once and then
 * subscribes to the live list; work from an older generation is dropped. Tapping a card opens the
 * driver's chat or the freight details according to its type, then marks it seen, and closing a
 * card deletes it. An event filter swallows double clicks and keeps the error panel's button
 * within the drawer's width.
 */
#include "app/modules/home/pages/notifications_panel.h"

#include "app/utils/guarded_action.h"

#include <QAbstractButton>

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "design_system/widgets/shared/live_data_notice.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/cards/notification_card_desktop.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/error_text.h"
#include "platform/http/redaction.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "platform/errors.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

using namespace design;

namespace {

constexpr QRgb kAmberTint = 0xFFFFF8E1;  // amber at its lightest
// The first read brings the newest notifications only: more than the
// tallest drawer shows with the rows built around them. The live list
// brings the rest.
constexpr int kFirstScreenNotifications = 30;

// The service's own text goes to the debug console.
const QString kNotificationsUnreadable =
    QStringLiteral("Não foi possível ler as notificações. Verifique sua conexão e tente novamente.");

// Returns a one-pixel line coloured through the palette's window role. autoFillBackground is
// needed for that colour to be painted.
QWidget *greyDivider(QWidget *parent) {
    auto *divider = new QWidget(parent);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette p = divider->palette();
    p.setColor(QPalette::Window, palette::color(palette::dividerGrey));
    divider->setPalette(p);
    return divider;
}

} // namespace

// The column must exist before buildHeader, which appends the header to this widget's layout.
// companyChanged reloads the whole list, while userChanged only refreshes the header, and both run
// once here to fill the panel at start.
NotificationsPanel::NotificationsPanel(const Workspace &workspace, Inputs inputs, QWidget *parent)
    : QWidget(parent), _controller(workspace.home), _freights(workspace.freights), _navigator(workspace.navigator),
      _in(std::move(inputs)) {
    setObjectName(QStringLiteral("NotificationsPanel"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(0);
    buildHeader();

    column->addWidget(greyDivider(this));
    column->addSpacing(14);
    auto *title = new design::TextLabel(QStringLiteral("Últimas notificações"), this);
    title->setObjectName(QStringLiteral("NotificationsTitle"));
    title->setFont(fonts::font(16, 600));
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, palette::color(palette::textDark));
    title->setPalette(tp);
    column->addWidget(title);
    column->addSpacing(10);
    // While the list may be late it stays, read again at an interval, under this line.
    column->addWidget(new LiveDataNotice(QStringLiteral("Erro ao carregar notificações!\n"), this));

    auto *listHolder = new QWidget(this);
    _listArea = new QVBoxLayout(listHolder);
    _listArea->setContentsMargins(0, 0, 0, 10);
    column->addWidget(listHolder, 1);

    connect(_controller.get(), &HomeController::userChanged, this, &NotificationsPanel::refreshHeader);
    connect(_controller.get(), &HomeController::companyChanged, this, &NotificationsPanel::reload);
    refreshHeader();
    reload();
}

NotificationsPanel::~NotificationsPanel() = default;

// The picture slot is 80 by 60, with an empty layout that refreshHeader fills. The stretches above
// and below the two labels centre them vertically in the row.
void NotificationsPanel::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 20, 0, 20);
    row->setSpacing(0);
    _pictureSlot = new QWidget(header);
    _pictureSlot->setFixedSize(80, 60);
    auto *slotLayout = new QHBoxLayout(_pictureSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    row->addSpacing(10);
    row->addWidget(_pictureSlot);
    row->addSpacing(10);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _nameLabel = new ElidedLabel(QString(), fonts::font(18, 600), palette::color(palette::textDark), header);
    _emailLabel = new ElidedLabel(QString(), fonts::font(16), palette::color(palette::mutedGrey), header);
    _nameLabel->setObjectName(QStringLiteral("NotificationsUserName"));
    _emailLabel->setObjectName(QStringLiteral("NotificationsUserEmail"));
    texts->addStretch(1);
    texts->addWidget(_nameLabel);
    texts->addWidget(_emailLabel);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    static_cast<QVBoxLayout *>(layout())->addWidget(header);
}

// Replaces the picture on every call. deleteLater keeps the old picture until the event loop runs.
// The new picture is clipped with a 7-pixel radius.
void NotificationsPanel::refreshHeader() {
    const core::UserModel &user = _controller->currentUser();
    static_cast<ElidedLabel *>(_nameLabel)->setText(user.nome);
    static_cast<ElidedLabel *>(_emailLabel)->setText(user.email);
    if (_picture) _picture->deleteLater();
    _picture = new CoverPicture(pictureOrPlaceholder(user.imagemPerfil, brand::kPersonPlaceholder),
                                {.clipRadius = 7,
                                 .borderColor = palette::color(palette::idleBorderGrey),
                                 .borderRadius = 7,
                                 .borderGap = 0},
                                _pictureSlot);
    _pictureSlot->layout()->addWidget(_picture);
}

QString NotificationsPanel::userName() const { return static_cast<ElidedLabel *>(_nameLabel)->text(); }
QString NotificationsPanel::userEmail() const { return static_cast<ElidedLabel *>(_emailLabel)->text(); }

// Cancelling the live subscription and incrementing _generation together stop both the old stream
// and any first read still in flight from touching the list.
void NotificationsPanel::reload() {
    _subscription.cancel();
    loadList(++_generation);
}

// The previous widget is removed and deleted later. The row manager and the window and message
// panel pointers are reset because they point into the widget being discarded, so callers must set
// _window or _messagePanel again after this call.
void NotificationsPanel::setListWidget(QWidget *widget, ListState state) {
    if (_listWidget) {
        _listArea->removeWidget(_listWidget);
        _listWidget->deleteLater();
    }
    _rows.reset();
    _window = nullptr;
    _messagePanel = nullptr;
    _listWidget = widget;
    _state = state;
    _listArea->addWidget(widget, 1);
}

// Clearing _shown and leaving the list state makes the next list rebuild its rows, even if it
// equals the last one.
void NotificationsPanel::showLoading() {
    _shown.clear();
    auto *holder = new QWidget;
    auto *l = new QVBoxLayout(holder);
    l->addWidget(new LoadingWidget(25, palette::color(palette::primaryBlue)), 0, Qt::AlignCenter);
    setListWidget(holder, ListState::loading);
}

// The close button reaches the panel through a QPointer and calls closeDrawer only when one was
// given. The button gets this panel as its event filter so that its width can be capped on resize.
void NotificationsPanel::showError(const QString &text) {
    _shown.clear();
    const QPointer<NotificationsPanel> self(this);
    const AsyncCallback close = [self]() -> QCoro::Task<void> {
        if (self && self->_in.closeDrawer) self->_in.closeDrawer();
        co_return;
    };
    auto *panel = new MessageWidgetHandler({.title = QStringLiteral("Erro ao carregar notificações!"),
                                            .message = text,
                                            .handlerType = HandlerType::error,
                                            .showButton = true,
                                            .buttonLabel = QStringLiteral("Fechar"),
                                            .onPressed = close,
                                            .buttonWidth = 160});
    setListWidget(panel, ListState::error);
    _messagePanel = panel;
    if (panel->button()) panel->button()->installEventFilter(this);
}

void NotificationsPanel::showEmpty() {
    _shown.clear();
    auto *panel = new MessageWidgetHandler({.title = QStringLiteral("Sem notificações!"),
                                            .message = QString(),
                                            .handlerType = HandlerType::emptyFreight,
                                            .showButton = false});
    setListWidget(panel, ListState::empty);
    _messagePanel = panel;
}

// Notifications are sorted newest first by send time, and stable_sort keeps the incoming order of
// equal times. An unchanged list that is already on screen returns early. A new RowWindow and row
// manager are built only when coming from another state or after the window was reset; rows are
// keyed by notification id and compared with ==.
void NotificationsPanel::showNotifications(QList<core::NotificationModel> notifications) {
    std::stable_sort(notifications.begin(), notifications.end(),
                     [](const core::NotificationModel &a, const core::NotificationModel &b) {
                         return a.enviadoEm > b.enviadoEm;
                     });
    if (_state == ListState::list && notifications == _shown) return;
    _shown = notifications;
    if (_state != ListState::list || !_window) {
        auto *window = new RowWindow(96, 5);
        window->setObjectName(QStringLiteral("NotificationsList"));
        window->setAutoFillBackground(false);
        window->viewport()->setAutoFillBackground(false);
        window->widget()->setAutoFillBackground(false);
        setListWidget(window, ListState::list);
        _window = window;
        const QPointer<NotificationsPanel> self(this);
        _rows = std::make_unique<WindowedRows<core::NotificationModel>>(
            window, [](const core::NotificationModel &n) { return n.id; },
            [](const core::NotificationModel &a, const core::NotificationModel &b) { return a == b; },
            [self](const core::NotificationModel &n) -> QWidget * {
                const AsyncCallback tap = [self, n]() -> QCoro::Task<void> {
                    if (self) co_await self->tapNotification(n);
                };
                const AsyncCallback close = [self, n]() -> QCoro::Task<void> {
                    if (self) co_await self->closeNotification(n);
                };
                auto *card = new NotificationCardDesktop({.height = 96, .width = 200, .onTap = tap, .onClose = close, .notification = n});
                // The second click of a double click must not act on a card moved under the pointer.
                if (self) {
                    card->installEventFilter(self);
                    for (QAbstractButton *button : card->findChildren<QAbstractButton *>()) button->installEventFilter(self);
                }
                return card;
            });
    }
    // A change keeps the rows of unchanged notifications and the place in the list.
    _rows->show(notifications);
}

// Only rows that are NotificationCardDesktop are returned. With no list window, the result is
// empty.
QList<NotificationCardDesktop *> NotificationsPanel::cards() const {
    QList<NotificationCardDesktop *> out;
    if (_window)
        for (QWidget *w : _window->rows())
            if (auto *card = qobject_cast<NotificationCardDesktop *>(w)) out.append(card);
    return out;
}

// Shows the spinner, then reads at most kFirstScreenNotifications of the newest notifications for
// the company that is current at call time. After the await, a destroyed panel or a newer
// generation ends the run. A failed first read logs the redacted text and shows the fixed
// unreadable message instead of the service's text.
QCoro::Task<void> NotificationsPanel::loadList(int generation) {
    showLoading();
    const QPointer<NotificationsPanel> self(this);
    const std::shared_ptr<HomeController> controller = _controller;
    const QString companyId = controller->currentCompany().id;
    NewestNotifications first;
    try {
        first = co_await controller->getNewestCompanyNotifications(companyId, kFirstScreenNotifications);
    } catch (const std::exception &e) {
        qDebug().noquote() << "notifications:" << platform::redactText(userErrorText(e));
        if (self && generation == _generation) showError(kNotificationsUnreadable);
        co_return;
    }
    if (!self || generation != _generation) co_return;
    // An empty first read is final until the drawer is opened again.
    if (first.notifications.isEmpty() && !first.more) {
        showEmpty();
        co_return;
    }
    // When the newest records were all unreadable, the spinner stays until the live list.
    if (!first.notifications.isEmpty()) showNotifications(first.notifications);
    // The stored subscription is what reload cancels. An empty live list shows the empty panel. A
    // stream error cancels the subscription and shows the error, and nothing is read again until
    // reload runs.
    _subscription = controller->streamCompanyNotifications(companyId).listen(
        [this](const QList<core::NotificationModel> &list) {
            if (list.isEmpty())
                showEmpty();
            else
                showNotifications(list);
        },
        [this](const platform::PlatformError &e) {
            qDebug().noquote() << "notifications:" << platform::redactText(userErrorText(e));
            _subscription.cancel();
            showError(kNotificationsUnreadable);
        });
}

// The controller and notification are captured by value, so the deletion does not touch the panel,
// and the action is keyed by the notification's id.
QCoro::Task<void> NotificationsPanel::closeNotification(core::NotificationModel notification) {
    // A failed deletion leaves the card where it is; nothing is shown.
    return app::guardedAction(this,
                              {.name = "deleting a notification", .key = notification.id,
                               .showFailure = [](const QString &) {}},
                              [controller = _controller, notification](app::ActionRun &) -> QCoro::Task<void> {
                                  co_await controller->deleteCompanyNotification(notification);
                              });
}

// The sender is looked up as a driver, and an empty id means no driver was found. Then a toast is
// shown on the window if it still exists, and false stops the tap from marking the notification
// seen. On success, the chat opens through the navigator and the notification is deleted, both
// awaited.
QCoro::Task<bool> NotificationsPanel::openMessageNotification(core::NotificationModel notification) {
    const std::shared_ptr<HomeController> controller = _controller;
    const std::shared_ptr<Navigator> navigator = _navigator;
    const QPointer<QWidget> context(window());
    const core::DriverModel driver = co_await controller->getDriverData(notification.enviadoPor);
    // A sender no longer among the drivers has no chat to open.
    if (driver.id.isEmpty()) {
        if (context) CustomToast(context).errorToast(QStringLiteral("Erro ao abrir notificação!\nMotorista não encontrado."));
        co_return false;
    }
    co_await navigator->openChat(context, driver);
    co_await controller->deleteCompanyNotification(notification);
    co_return true;
}

// The freight is read only when the notification names an object id. A freight whose id is still
// empty gets a toast; otherwise the details open. Nothing is returned, so the tap always goes on
// to mark a freight notification seen.
QCoro::Task<void> NotificationsPanel::openFreightNotification(core::NotificationModel notification) {
    const auto freights = _freights;
    const auto navigator = _navigator;
    const QPointer<QWidget> context(window());
    const QString freightId = notification.idObjetoGeradorNotificacao;
    core::FreightModel freight = core::FreightModel::create();
    if (!freightId.isEmpty()) freight = co_await freights->getFreight(freightId);
    if (freight.id.isEmpty()) {
        if (context) CustomToast(context).errorToast(QStringLiteral("Erro ao abrir notificação!\nFrete não encontrado."));
    } else if (context) {
        navigator->openFreightDetails(context, freight, {});
    }
}

QCoro::Task<void> NotificationsPanel::tapNotification(core::NotificationModel notification) {
    // A failed step ends the tap there; nothing is shown. The steps go on
    // when the drawer closes under the dialog they open.
    return app::guardedAction(this,
                              {.name = "opening a notification", .key = notification.id,
                               .showFailure = [](const QString &) {}},
                              [this, controller = _controller, notification](app::ActionRun &) -> QCoro::Task<void> {
                                  // Types other than message and freight open nothing and are only
                                  // marked seen. The mark is addressed by enviadoPara and the
                                  // notification id.
                                  bool goOn = true;
                                  if (notification.tipo == QLatin1String("mensagem"))
                                      goOn = co_await openMessageNotification(notification);
                                  else if (notification.tipo == QLatin1String("frete"))
                                      co_await openFreightNotification(notification);
                                  if (goOn)
                                      co_await controller->visualizeANotification(notification.enviadoPara,
                                                                                  notification.id);
                              });
}

bool NotificationsPanel::eventFilter(QObject *watched, QEvent *event) {
    // Double clicks are swallowed for every watched object except the panel itself: the cards,
    // their buttons and the error panel's button.
    if (event->type() == QEvent::MouseButtonDblClick && watched != this) return true;
    // The panel's button is sized from the window; inside the drawer it is held to the drawer's width.
    if (event->type() == QEvent::Resize) {
        if (auto *button = qobject_cast<StandardButton *>(watched)) {
            // The panel's margins of 20 and the message panel's own of 10, each side.
            const int available = std::max(80, width() - 2 * 20 - 2 * 10);
            if (button->width() > available) button->setButtonWidth(available);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NotificationsPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The list window's backgrounds are switched off in showNotifications so that this tint shows
    // behind the cards.
    p.fillRect(rect(), QColor::fromRgba(kAmberTint));
}
