/*
 * Shows one of three freight lists of the current company (in progress, available or finished) in
 * a stacked widget that switches among a spinner, an error label, a message panel and a windowed
 * scroll of cards. reload renews the shared driver faces and then calls refresh; read fetches the
 * list for the page's kind and, when its generation is still current, hands the result to
 * showFailure, showEmpty or showFreights. Each of these clears what the others left behind before
 * calling setView. Every card and panel callback holds a QPointer to the page, so one firing after
 * the page is gone does nothing.
 */
#include "app/modules/home/submodules/freight/pages/freight_list_pages.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/pages/new_freight_dialog.h"
#include "app/modules/home/submodules/freight/widgets/in_progress_freight_card.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/cards/available_freight_card.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/error_text.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "platform/http/redaction.h"

#include <QDebug>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace design;
using core::FreightModel;

namespace {

// The trailing newline puts the reader's own failure text, appended in showFailure, on a line of
// its own.
const QString kAvailableReadFailed = QStringLiteral("Erro ao buscar Fretes Disponíveis.\n");
const QString kChatFailed = QStringLiteral("Não foi possível abrir as mensagens com o motorista.");
const QString kDriverFailed = QStringLiteral("Não foi possível carregar os dados do motorista.");

using design::palette::cssColor;

// Titles of the message panel for the in-progress and finished lists; the available list words its
// panels itself.
struct PanelTexts {
    QString emptyTitle;
    QString errorTitle;
};

// Any kind but InProgress gets the finished texts, but showFailure and showEmpty never ask here
// for the Available kind.
PanelTexts panelTexts(FreightListPage::Kind kind) {
    if (kind == FreightListPage::Kind::InProgress)
        return {QStringLiteral("Você não possui fretes em andamento!"),
                QStringLiteral("Erro ao carregar fretes em andamento!")};
    return {QStringLiteral("Você não possui fretes finalizados!"), QStringLiteral("Erro ao carregar fretes finalizados!")};
}

} // namespace

FreightListPage::FreightListPage(Kind kind, const Workspace &workspace, QWidget *parent)
    : QWidget(parent), _kind(kind), _deps(workspace) {
    // Indexed by the numeric value of kind, so the order of these names must follow the order of
    // the kinds in the enum.
    static const char *names[] = {"inProgressFreightsPage", "availableFreightsPage", "finishedFreightsPage"};
    setObjectName(QString::fromLatin1(names[int(kind)]));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stack holds four pages in turn: spinner, error label, panel slot and card scroll; only
    // setView chooses among them.
    _stack = new QStackedWidget(this);
    layout->addWidget(_stack);

    _loading = new QWidget(_stack);
    auto *loading = new QVBoxLayout(_loading);
    loading->addWidget(new LoadingWidget(25, palette::color(palette::primaryBlue), _loading), 0, Qt::AlignCenter);
    _stack->addWidget(_loading);

    // Used only by the Available kind; the other two show failures as a panel in _panelSlot.
    _error = new design::TextLabel(_stack);
    _error->setFont(fonts::font(16, 500));
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(palette::textDark)));
    _error->setAlignment(Qt::AlignCenter);
    _error->setWordWrap(true);
    _stack->addWidget(_error);

    // Hosts at most one MessageWidgetHandler at a time; clearPanel deletes it before another is
    // made.
    _panelSlot = new QWidget(_stack);
    auto *panelLayout = new QVBoxLayout(_panelSlot);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_panelSlot);

    // Every card of these lists is 80 high with 5 above and below.
    _scroll = new RowWindow(80 + 2 * InProgressFreightCard::kSpacing, 0, _stack);
    _scroll->setInsets(QMargins(0, 0, 8, 0));
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _stack->addWidget(_scroll);

    // Starting in Loading makes the first read show the spinner for every kind, since read keeps
    // old results only when the view is not Loading.
    setView(View::Loading);
    // A freight created, edited, linked, unlinked or deleted anywhere in the
    // workspace shows here at once; so does every change the workspace
    // follows.
    if (_deps.freights) {
        // A write reloads the faces as well; a change of held freights only refreshes, keeping the
        // faces already read.
        connect(_deps.freights.get(), &FreightController::freightsWritten, this, &FreightListPage::reload);
        connect(_deps.freights.get(), &FreightController::heldFreightsChanged, this, &FreightListPage::refresh);
    }
    reload();
}

void FreightListPage::reload() {
    // The cards' drivers are read again too, once each.
    _faces = DriverFaces::ofWorkspace(_deps.home);
    refresh();
}

// With no controller this throws, so read reports it like any failed fetch, through userErrorText.
QCoro::Task<QList<FreightModel>> FreightListPage::fetch(QString companyId) {
    const std::shared_ptr<FreightController> freights = _deps.freights;
    if (!freights) throw std::runtime_error("freight state unavailable");
    switch (_kind) {
    case Kind::InProgress: co_return co_await freights->getInProgressFreight(companyId);
    case Kind::Available: co_return co_await freights->getAvailableFreightList(companyId);
    case Kind::Finished: co_return co_await freights->getFinishedFreights(companyId);
    }
    // Reached only for a kind outside the three cases; the empty list then leads read to
    // showEmpty.
    co_return {};
}

QCoro::Task<void> FreightListPage::read(int generation) {
    QPointer<FreightListPage> self(this);
    // The available list spins at every reading; the other two keep the
    // previous result on screen until the new one arrives.
    if (_kind == Kind::Available || _view == View::Loading) setView(View::Loading);
    // With no home controller the fetch gets an empty company id.
    const QString companyId = _deps.home ? _deps.home->currentCompany().id : QString();
    // Read now: the failure below may arrive after the page is gone.
    const Kind kind = _kind;
    // Left empty only when fetch threw, which tells a failure apart from a successful read of zero
    // freights.
    std::optional<QList<FreightModel>> read;
    QString failure;
    try {
        read = co_await fetch(companyId);
    } catch (const std::exception &e) {
        // Every failure reaches the screen, but only in-progress failures are also logged, with
        // the exception text passed through redactText first.
        failure = userErrorText(e);
        if (kind == Kind::InProgress)
            qDebug().noquote() << "reading the freights in progress failed:" << platform::redactText(QString::fromUtf8(e.what()));
    }
    // Checked before any member is touched, because the page may have been deleted while fetch was
    // pending.
    if (!self) co_return;
    // A newer reading has taken over.
    if (generation != _generation) co_return;
    if (!read) showFailure(failure);
    else if (read->isEmpty()) showEmpty();
    else showFreights(*read);
}

// Deleting the panel directly removes it from _panelSlot's layout; nulling the pointer keeps a
// second call from deleting it again.
void FreightListPage::clearPanel() {
    if (_panel) {
        delete _panel;
        _panel = nullptr;
    }
}

// Clears _shown, the panel and the cards first, so no earlier list or message stays behind the
// error.
void FreightListPage::showFailure(const QString &text) {
    _shown.clear();
    clearPanel();
    clearCards();
    // Example: a detail "timeout" shows as "Erro ao buscar Fretes Disponíveis." with "timeout" on
    // the next line.
    if (_kind == Kind::Available) {
        _error->setText(kAvailableReadFailed + text);
        setView(View::Error);
        return;
    }
    QPointer<FreightListPage> self(this);
    // Recarregar calls reload, so the driver faces are read again along with the list.
    _panel = new MessageWidgetHandler({.title = panelTexts(_kind).errorTitle,
                                       .message = text,
                                       .handlerType = HandlerType::error,
                                       .showButton = true,
                                       .buttonLabel = QStringLiteral("Recarregar"),
                                       .onPressed = [self]() -> QCoro::Task<void> {
                                           if (self) self->reload();
                                           co_return;
                                       },
                                       .buttonWidth = 200},
                                      _panelSlot);
    _panelSlot->layout()->addWidget(_panel);
    setView(View::Error);
}

// The available list offers to register a freight instead of reloading; the other two offer
// Recarregar.
void FreightListPage::showEmpty() {
    _shown.clear();
    clearPanel();
    clearCards();
    QPointer<FreightListPage> self(this);
    if (_kind == Kind::Available) {
        _panel = new MessageWidgetHandler({.title = QStringLiteral("Você não possui nenhum frete disponível no momento!"),
                                           .message = QStringLiteral("Verifique em \"Fretes em andamento\""),
                                           .handlerType = HandlerType::emptyFreight,
                                           .showButton = true,
                                           .buttonLabel = QStringLiteral("Cadastrar frete"),
                                           .onPressed = [self]() -> QCoro::Task<void> {
                                               if (self) self->openNewFreight();
                                               co_return;
                                           },
                                           .buttonWidth = 250},
                                          _panelSlot);
    } else {
        _panel = new MessageWidgetHandler({.title = panelTexts(_kind).emptyTitle,
                                           .message = QString(),
                                           .handlerType = HandlerType::emptyFreight,
                                           .showButton = true,
                                           .buttonLabel = QStringLiteral("Recarregar"),
                                           .onPressed = [self]() -> QCoro::Task<void> {
                                               if (self) self->reload();
                                               co_return;
                                           },
                                           .buttonWidth = 200},
                                          _panelSlot);
    }
    _panelSlot->layout()->addWidget(_panel);
    setView(View::Empty);
}

// Each callback captures the freight as it was when the card was built, so a later read that
// changes it needs a new card for the callbacks to see it.
QWidget *FreightListPage::cardFor(const FreightModel &freight) {
    QPointer<FreightListPage> self(this);
    if (_kind == Kind::Available) {
        return new AvailableFreightCard({.freight = freight,
                                         .height = 80,
                                         .onLinkDriver = [self, freight] { if (self) self->linkDriver(freight); },
                                         .onShowDriver = [self, freight] { if (self) self->showDriver(freight); },
                                         .onEdit = [self, freight] { if (self) self->editFreight(freight); },
                                         .onOpen = [self, freight] { if (self) self->openFreightDetails(freight); }});
    }
    // In-progress and finished cards share this page's _faces and home; available cards get
    // neither.
    return new InProgressFreightCard({.freight = freight,
                                      .height = 80,
                                      .onOpenDetails = [self, freight] { if (self) self->openFreightDetails(freight); },
                                      .onChat = [self, freight] { if (self) self->openChat(freight); },
                                      .onShowDriver = [self, freight] { if (self) self->showDriver(freight); },
                                      .faces = _faces,
                                      .home = _deps.home});
}

void FreightListPage::clearCards() {
    // _rows is only created by the first non-empty list, so it may still be null here.
    if (_rows) _rows->clear();
}

void FreightListPage::showFreights(const QList<FreightModel> &freights) {
    clearPanel();
    if (!_rows) {
        // Rows are keyed by freight id and compared with ==, so a freight whose id and contents
        // are unchanged keeps its card; cardFor builds the rest.
        _rows = std::make_unique<design::WindowedRows<FreightModel>>(
            _scroll, [](const FreightModel &f) { return f.id; },
            [](const FreightModel &a, const FreightModel &b) { return a == b; },
            [this](const FreightModel &f) { return cardFor(f); });
    }
    // A read again rebuilds only the cards of freights that changed, and
    // only those in view.
    _shown = freights;
    _rows->show(freights);
    setView(View::List);
}

void FreightListPage::setView(View view) {
    _view = view;
    switch (view) {
    case View::Loading: _stack->setCurrentWidget(_loading); break;
    // An error lives in the text label for the available list and in the panel slot for the other
    // two, matching where showFailure put it.
    case View::Error: _stack->setCurrentWidget(_kind == Kind::Available ? static_cast<QWidget *>(_error) : _panelSlot); break;
    case View::Empty: _stack->setCurrentWidget(_panelSlot); break;
    case View::List: _stack->setCurrentWidget(_scroll); break;
    }
}

QList<QWidget *> FreightListPage::cards() const { return _scroll->rows(); }

// Empty for every view but Error, and always empty for the in-progress and finished lists, whose
// error text sits in the panel.
QString FreightListPage::errorText() const { return _view == View::Error && _kind == Kind::Available ? _error->text() : QString(); }

void FreightListPage::openFreightDetails(const FreightModel &freight) {
    // Opening writes nothing: the list's copy may be older than the record.
    _deps.go().openFreightDetails(this, freight, {});
}

// The dialog's callback reloads the list, provided the page still exists.
void FreightListPage::editFreight(const FreightModel &freight) {
    QPointer<FreightListPage> self(this);
    NewFreightDialog::open(this, freight, true, [self] {
        if (self) self->reload();
    }, _deps);
}

void FreightListPage::openNewFreight() {
    // Passes no callback, so this call itself never reloads the list.
    NewFreightDialog::open(this, FreightModel::create(), true, {}, _deps);
}

// The controller is captured by value, so the selected driver is reset to a blank DriverModel even
// if the page was deleted before the dialog closed.
void FreightListPage::linkDriver(const FreightModel &freight) {
    QPointer<FreightListPage> self(this);
    const std::shared_ptr<FreightController> freights = _deps.freights;
    _deps.go().openLinkDriver(this, freight, [self, freights] {
        if (freights) freights->changeSelectedDriver(core::DriverModel::create());
        if (self) self->reload();
    });
}

// Takes the freight by value because the coroutine runs past the caller's reference.
QCoro::Task<void> FreightListPage::showDriver(FreightModel freight) {
    const std::shared_ptr<HomeController> home = _deps.home;
    if (!home) co_return;
    // The available list opens the driver at once; the other two behind the loading dialog.
    std::optional<QString> loading;
    // A set value asks guardedAction for the loading dialog; leaving it unset, as for the
    // available list, shows none.
    if (_kind != Kind::Available) loading = QString();
    auto action = app::guardedAction(
        this,
        {.name = "showing the freight's driver", .loadingDialog = loading,
         .describe = [](const std::exception &) { return kDriverFailed; }},
        [this, home, freight](app::ActionRun &run) -> QCoro::Task<void> {
            // Any exception thrown under run is shown as kDriverFailed, whatever its message.
            core::DriverModel driver = co_await run(home->getDriverData(freight.idMotoristaResponsavel));
            run.closeLoading();
            // An empty id means no driver record came back, so nothing is opened.
            if (driver.id.isEmpty()) {
                CustomToast(this).errorToast(kDriverFailed);
                co_return;
            }
            // The card's freight, not the driver's first copy, is the one shown and unlinked.
            driver.currentFreight = freight;
            // Closing the driver's details reloads only the in-progress and finished lists; the
            // available list passes no callback.
            if (_kind == Kind::Available) {
                _deps.go().openDriverDetails(this, driver, {});
                co_return;
            }
            QPointer<FreightListPage> self(this);
            _deps.go().openDriverDetails(this, driver, [self] {
                if (self) self->reload();
            });
        });
    co_await std::move(action);
}

// The loading dialog is asked for on every kind, unlike showDriver.
QCoro::Task<void> FreightListPage::openChat(FreightModel freight) {
    const std::shared_ptr<HomeController> home = _deps.home;
    if (!home) co_return;
    auto action = app::guardedAction(
        this,
        {.name = "opening the chat with the freight's driver", .loadingDialog = QString(),
         .describe = [](const std::exception &) { return kChatFailed; }},
        [this, home, navigator = _deps.navigator, freight](app::ActionRun &run) -> QCoro::Task<void> {
            // Any exception from reading the driver is shown as kChatFailed.
            const core::DriverModel driver = co_await run(home->getDriverData(freight.idMotoristaResponsavel));
            // A driver record that no longer exists gets no chat of its own.
            if (driver.id.isEmpty()) {
                // Closed by hand only on this path; the toast would otherwise appear under the
                // loading dialog.
                run.closeLoading();
                CustomToast(this).errorToast(kChatFailed);
                co_return;
            }
            // Passed as a guarded pointer rather than raw this, since the chat opens after further
            // waiting.
            const QPointer<QWidget> context(this);
            co_await run(navigator->openChat(context, driver));
        });
    co_await std::move(action);
}
