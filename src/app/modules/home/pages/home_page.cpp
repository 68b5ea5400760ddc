/*
 * Runs the signed-in home workspace. The constructor builds every widget hidden and starts
 * _loadData, which awaits openWorkspace (user, then company, then freights, then the status gate)
 * and then the company rating. The controller's companyChanged and loadingChanged signals drive
 * updateView, which picks one View (loading, workspace, width guard, failure or no access) and
 * shows only the widgets of that view. The search field offers the company's freight protocols,
 * minus those found gone; refreshSuggestions maintains that list in _protocols, _loadedProtocols
 * and _goneProtocols, and choosing a protocol reads the freight again before opening it. The flags
 * _opening, _workspaceReady and _leaving decide when sections and the notification stream may be
 * built, and signOutAndLeave closes every layer before it routes to "/".
 */
#include "app/modules/home/pages/home_page.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/pages/company_under_review_dialog.h"
#include "app/empty_page.h"
#include "app/modules/home/pages/main_menu_panel.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/messages/message_widget_handler.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/live_data_notice.h"
#include "design_system/widgets/shared/loading_widget.h"
#include "design_system/widgets/shared/scroll_bar_clearance.h"
#include "platform/http/redaction.h"
#include "platform/router/router.h"
#include "platform/settings/settings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDebug>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringListModel>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWindow>

using namespace design;

namespace {

// Shown as an error toast when the chosen protocol matches no loaded freight, or when the freight
// read again comes back with an empty id.
const QString kProtocolNotLoaded = QStringLiteral("Não foi possível carregar o frete a partir do protocolo informado");
// The service's own text goes to the debug console; the user reads these.
const QString kOpeningFailed =
    QStringLiteral("Não foi possível carregar os dados da sua empresa. Verifique sua conexão e tente novamente.");
// Given to guardedAction's describe in checkPendingData, so the user sees this text instead of the
// exception's text.
const QString kPendingCheckFailed = QStringLiteral("Não foi possível verificar as pendências agora. Tente novamente.");
// Left offset of the search bar and the section host. The menu itself is placed with its own
// current width and raised above them, so an unfolded menu covers part of both.
constexpr int kMenuFoldedWidth = 150;
// With the 12 px top margin and a 50 px gap, the section host starts at 12 + 70 + 50 = 132.
constexpr int kSearchHeight = 70;
// The notice is capped at the window width on narrow windows (qMin in layoutWorkspace).
constexpr int kBellNoticeWidth = 600;
// Applied to each popup row through the stylesheet in buildSearchBar.
constexpr int kSuggestionRowHeight = 40;
// Between the end of a section's scroll bar and the support button above it.
constexpr int kSupportClearanceGap = 8;

constexpr Glyph kBellOutlined{GlyphFont::Material, 0xE7F5};  // notifications_none
constexpr Glyph kBellRinging{GlyphFont::Material, 0xE7F7};   // notifications_active
constexpr Glyph kWarning{GlyphFont::Material, 0xE002};       // warning

// Returns the wanted glyph only when the icon font has it, so the bell shows the generic
// notifications glyph instead of an empty box.
Glyph available(Glyph wanted, Glyph fallback) { return glyphAvailable(wanted) ? wanted : fallback; }

// what() is read as UTF-8 and is only ever logged after platform::redactText.
QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The white rounded panel of the search field.
class SearchBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Three translucent rounded rings, each i px wider and pushed 2 px down, stack their alpha
    // where they overlap, so the shadow is darkest near the panel. The box is inset 2 px at the
    // sides and 4 px at the bottom to leave room for them: with i = 3 a ring grows 3 px each way
    // with radius 17 against the panel's 14.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -4);
        for (int i = 3; i > 0; --i) {
            QPainterPath shadow;
            shadow.addRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 14 + i, 14 + i);
            p.fillPath(shadow, QColor(0, 0, 0, 6));
        }
        QPainterPath path;
        path.addRoundedRect(box, 14, 14);
        p.fillPath(path, Qt::white);
    }
};

// The small transparent floating button with the support picture.
class SupportButton : public QWidget {
public:
    // Fixed at 40x40; placeSupportButton puts it 16 px from the page's bottom-right corner.
    SupportButton(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Suporte WhatsApp"));
        setAccessibleName(QStringLiteral("Suporte WhatsApp"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPixmap icon = brand::pixmap(brand::kSupportChatIcon);
        // A missing picture draws nothing, but the widget still takes clicks.
        if (!icon.isNull()) p.drawPixmap(rect().adjusted(2, 2, -2, -2), icon);
    }
    // Accepting the press makes this widget the mouse grabber, so the matching release comes back
    // here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Fires only for a left release inside the button, so pressing and dragging off cancels
        // the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// The end drawer's light grey sheet around the notifications panel.
class DrawerSheet : public QWidget {
public:
    // Fills its background with the light grey from the palette; the zero-margin layout lets the
    // notifications panel fill the sheet.
    explicit DrawerSheet(QWidget *parent = nullptr) : QWidget(parent) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, palette::color(0xFFEEEEEE));
        setPalette(p);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // The width matches the strip that openEndDrawer's placement gives the layer; the height is a
    // hint only, because the placement uses the full window height.
    QSize sizeHint() const override { return QSize(HomePage::kDrawerWidth, 600); }
};

} // namespace

// Order matters here: the widgets exist before the signals are connected, because updateView reads
// _workspace, _pending and _bell.
HomePage::HomePage(const Workspace &workspace, QWidget *parent)
    : QWidget(parent), _ws(workspace), _controller(workspace.home) {
    setObjectName(QStringLiteral("HomePage"));

    // The spinner's screen; updateView shows it whenever the chosen view is loading, and
    // resizeEvent keeps it covering the page.
    _loadingView = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(_loadingView);
    loadingLayout->addWidget(new LoadingWidget(36, palette::color(palette::primaryBlue), _loadingView), 0,
                             Qt::AlignCenter);

    buildWorkspace();
    connect(_controller.get(), &HomeController::companyChanged, this, &HomePage::onCompanyChanged);
    connect(_controller.get(), &HomeController::loadingChanged, this, &HomePage::updateView);
    // Page changes are ignored until the workspace has finished opening and is not loading;
    // updateView then shows homeCurrentPage() itself.
    connect(_controller->homePageController(), &HomePageController::pageChanged, this, [this](int page) {
        if (_workspaceReady && _view != View::loading) showSection(page);
    });
    // The task is not awaited; the page follows its progress through _opening and the controller's
    // loading signal.
    _loadData();
}

HomePage::~HomePage() {
    // Stops the notification stream so no more bell updates arrive for this page.
    _notifications.cancel();
    // Layers of this page (the drawer) go with it.
    _drawer.close();
}

// Rejected, blocked and incomplete all map to incompleteData and take precedence: a company that
// is both under review and blocked gets incompleteData.
HomePage::StatusDialog HomePage::statusGateFor(const core::CompanyModel &company) {
    const core::CadastralStatusModel &s = company.situacaoCadastral;
    if (s.rejeitado.situacao || s.bloqueado.situacao || s.dadosIncompletos.situacao) return StatusDialog::incompleteData;
    if (s.emAnalise.situacao) return StatusDialog::underReview;
    return StatusDialog::none;
}

// Gives the object name for an EmptyPage; an index outside 0..kHomeSectionCount-1 yields an empty
// string.
QString HomePage::sectionPageName(HomeSection section) {
    static const char *names[kHomeSectionCount] = {"DashboardPage", "FreightsPage", "WarehousesPage", "ChatsPage",
                                                   "ComplaintsPage"};
    const int index = int(section);
    return index >= 0 && index < kHomeSectionCount ? QString::fromLatin1(names[index]) : QString();
}

// Builds host + "/send?phone=..." from two settings; openSupportChat refuses anything whose scheme
// is not http or https.
QUrl HomePage::supportLink() {
    const platform::Settings &settings = platform::Settings::current();
    QUrl url(settings.value(platform::keys::supportHost));
    url.setPath(QStringLiteral("/send"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("phone"), settings.value(platform::keys::supportPhone));
    url.setQuery(query);
    return url;
}

// Everything built here sits under _workspace, hidden until updateView chooses the workspace view;
// layoutWorkspace sets all the geometry.
void HomePage::buildWorkspace() {
    _workspace = new QWidget(this);
    _workspace->hide();

    buildSearchBar(_workspace);

    _sectionHost = new QWidget(_workspace);
    _sectionHost->setObjectName(QStringLiteral("homeSections"));
    auto *hostLayout = new QVBoxLayout(_sectionHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);

    // Stays hidden until onCompanyChanged finds the company's status is incompleteData.
    _pending = new SimpleIconButton({.height = 40, .width = 40, .iconColor = palette::color(palette::errorRed),
                                     .iconSize = 30, .icon = kWarning, .tooltip = QStringLiteral("Pendências"),
                                     .onTap = [this] { checkPendingData(); }},
                                    _workspace);
    _pending->setAccessibleName(QStringLiteral("Pendências"));
    _pending->hide();
    // setBellFilled rebuilds these same inputs with only the icon changed, so any change here must
    // be made there too.
    _bell = new SimpleIconButton({.height = 40, .width = 40, .iconColor = palette::color(palette::primaryBlue),
                                  .iconSize = 30, .icon = available(kBellOutlined, glyphs::notifications),
                                  .tooltip = QStringLiteral("Painel de Notificações"),
                                  .onTap = [this] { openEndDrawer(); }},
                                 _workspace);
    _bell->setAccessibleName(QStringLiteral("Painel de Notificações"));
    // Under the bell while what it follows may be late (read again at an interval).
    _bellNotice = new LiveDataNotice(QStringLiteral("Erro ao carregar notificações!\n"), _workspace);
    _bellNotice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // A weak_ptr, so the menu's callbacks never keep the freight controller alive; once it is gone
    // they report 0.
    const std::weak_ptr<FreightController> freights = _ws.freights;
    _menu = new MainMenuPanel(_controller,
                              {.onSignOut = [this] { signOutAndLeave(); },
                               .companyRating = [freights] {
                                   const auto f = freights.lock();
                                   return f ? f->companyRating() : 0.0;
                               },
                               .totalCompanyEvaliations = [freights] {
                                   const auto f = freights.lock();
                                   return f ? f->totalCompanyEvaliations() : 0;
                               }},
                              _workspace);
    // The menu's width changes during its animation, so the whole workspace is laid out again and
    // the menu raised again.
    connect(_menu, &MainMenuPanel::widthAnimated, this, [this] { layoutWorkspace(); });

    // The floating button belongs to the window, over every view of the page;
    // no section's scroll bar runs under it.
    _support = new SupportButton([this] { openSupportChat(); }, this);
    new ScrollBarClearance(_sectionHost, _support, kSupportClearanceGap, this);
}

void HomePage::buildSearchBar(QWidget *parent) {
    _searchBar = new SearchBar(parent);
    auto *row = new QHBoxLayout(_searchBar);
    row->setContentsMargins(22, 0, 22, 0);
    row->setSpacing(12);
    auto *icon = new design::TextLabel(_searchBar);
    icon->setPixmap(glyphPixmap(glyphs::search, palette::color(palette::mutedGrey), 26));
    row->addWidget(icon);
    _search = new QLineEdit(_searchBar);
    _search->setObjectName(QStringLiteral("freightSearch"));
    _search->setPlaceholderText(QStringLiteral("Informe o protocolo do frete"));
    _search->setFont(fonts::font(16));
    _search->setFrame(false);
    // This is only a hint to input methods; the textEdited handler below does the actual
    // filtering.
    _search->setInputMethodHints(Qt::ImhDigitsOnly);
    _search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #131313; }"));
    row->addWidget(_search, 1);

    // Digits only: anything else typed or pasted is dropped.
    connect(_search, &QLineEdit::textEdited, this, [this](const QString &typed) {
        // The cursor moves back once for each dropped character before it. For example, with
        // "12a3" and the cursor at 3 (after the a), the result is "123" with the cursor at 2,
        // still just before the 3.
        QString digits;
        int cursor = _search->cursorPosition();
        for (int i = 0; i < typed.size(); ++i) {
            if (typed[i].isDigit()) digits.append(typed[i]);
            else if (i < _search->cursorPosition()) --cursor;
        }
        // setText does not emit textEdited, so the completer gets the cleaned prefix and is
        // reopened by hand.
        if (digits != typed) {
            _search->setText(digits);
            // qBound keeps the cursor within the new text.
            _search->setCursorPosition(qBound(0, cursor, int(digits.size())));
            _completer->setCompletionPrefix(digits);
            _completer->complete();
        }
        // Erasing the whole text offers every protocol again, once the
        // field has finished its own handling of the edit.
        if (digits.isEmpty()) QTimer::singleShot(0, this, [this] { offerEverySuggestion(); });
    });

    // Holds _protocols; only refreshSuggestions sets it.
    _suggestions = new QStringListModel(this);
    _completer = new QCompleter(_suggestions, this);
    // Typing "45" offers every protocol that contains "45" anywhere, not only at the start.
    _completer->setFilterMode(Qt::MatchContains);
    _completer->setCompletionMode(QCompleter::PopupCompletion);
    _completer->setCaseSensitivity(Qt::CaseInsensitive);
    _completer->setMaxVisibleItems(10);
    // The list keeps the order of the company's protocolosFretes.
    _completer->setModelSorting(QCompleter::UnsortedModel);
    _search->setCompleter(_completer);
    if (QAbstractItemView *popup = _completer->popup()) {
        popup->setFont(fonts::font(15));
        popup->setStyleSheet(QStringLiteral("QAbstractItemView::item { height: %1px; padding-left: 12px; }")
                                 .arg(kSuggestionRowHeight));
    }
    connect(_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &protocol) {
        // The choice lands after the completer has written it into the field.
        QTimer::singleShot(0, this, [this, protocol] { chooseProtocol(protocol); });
    });
    // Enter on a whole protocol opens it, as picking it from the list does;
    // with a row of the list chosen, the completer opens that one instead.
    connect(_search, &QLineEdit::returnPressed, this, [this] {
        const QAbstractItemView *popup = _completer->popup();
        // With a row highlighted, the completer's activated signal does the opening, so doing it
        // here too would open the freight twice.
        if (popup && popup->isVisible() && popup->currentIndex().isValid()) return;
        const QString protocol = _search->text();
        // Only an exact protocol from the offered list opens; a partial number does nothing.
        if (!_protocols.contains(protocol)) return;
        if (popup && popup->isVisible()) _completer->popup()->hide();
        // Deferred like the completer path, so both reach chooseProtocol the same way.
        QTimer::singleShot(0, this, [this, protocol] { chooseProtocol(protocol); });
    });
    // A click in the field opens the suggestions; a focus that comes back
    // (a closed popup or dialog, a deleted button) never does.
    _search->installEventFilter(this);
    // Installed after the completer's own filter, so it sees a click first.
    if (QAbstractItemView *popup = _completer->popup()) popup->installEventFilter(this);
}

// Acts only when the field is empty, focused and there are protocols to show; an empty prefix
// lists them all.
void HomePage::offerEverySuggestion() {
    if (!_search->text().isEmpty() || _protocols.isEmpty() || !_search->hasFocus()) return;
    _completer->setCompletionPrefix(QString());
    _completer->complete();
}

// Returns the rows the completer currently matches for its prefix, not the whole list.
QStringList HomePage::searchSuggestions() const {
    QStringList shown;
    QAbstractItemModel *model = _completer->completionModel();
    for (int i = 0; i < model->rowCount(); ++i) shown.append(model->index(i, 0).data().toString());
    return shown;
}

void HomePage::refreshSuggestions() {
    // A protocol whose freight has gone from the freights read again (they
    // are whenever the search is entered) or was found gone when chosen is
    // not offered: the company's list itself is read at opening only.
    {
        QSet<QString> loaded;
        // The protocols of the freights as they are loaded now.
        for (const core::FreightModel &freight : _ws.freights->freights()) loaded.insert(freight.protocolo);
        // For example, if the last read held {A, B} and this one holds {A}, B becomes gone; if a
        // later read holds {A, B} again, B is offered again.
        for (const QString &p : _loadedProtocols)
            if (!loaded.contains(p)) _goneProtocols.insert(p);
        // A freight that comes back (made again under the protocol) is offered again.
        for (const QString &p : loaded)
            if (!_loadedProtocols.contains(p)) _goneProtocols.remove(p);
        _loadedProtocols = loaded;
    }
    QStringList protocols;
    // Filtered from the company's own list, which keeps that list's order.
    for (const QString &p : _controller->currentCompany().protocolosFretes)
        if (!_goneProtocols.contains(p)) protocols.append(p);
    // When nothing changed, the model is not reset, so an open popup is left undisturbed.
    if (protocols == _protocols) return;
    _protocols = protocols;
    _suggestions->setStringList(protocols);
}

// The opening of the workspace: user, company, freights, status gate, then the
// rating while a status dialog may already be on top.
QCoro::Task<void> HomePage::_loadData() {
    // A second call while the first is still running does nothing; the Recarregar button reaches
    // this again only after _opening has been cleared.
    if (_opening) co_return;
    _opening = true;
    QPointer<HomePage> self(this);
    // A local copy, so the controller outlives the page if the page is destroyed mid-await.
    std::shared_ptr<HomeController> controller = _controller;
    _problemTitle.clear();
    _problemMessage.clear();
    controller->setLoading();
    co_await openWorkspace();
    if (!self) {
        // The page went away while opening: the flag must still come back.
        controller->setLoading();
        co_return;
    }
    // The rating is fetched only after a successful opening; if it fails, that is only logged and
    // the view stays.
    if (_view != View::failure && _view != View::noAccess) {
        const std::shared_ptr<FreightController> freights = _ws.freights;
        try {
            co_await freights->updateCompanyRating(controller->currentCompany().id);
        } catch (const std::exception &e) {
            qDebug().noquote() << "company rating:" << platform::redactText(errorText(e));
        }
    }
    controller->setLoading();
    if (!self) co_return;
    // Cleared before updateView, which can set _workspaceReady only once _opening is false.
    _opening = false;
    if (_menu) _menu->refreshRating();
    updateView();
}

// Steps in order: user, then company by the user's cnpjEmpresa, then the id check, the one-time
// freight watchers and the freight list. Any exception ends in the failure view; every step
// re-checks that the page is still alive.
QCoro::Task<void> HomePage::openWorkspace() {
    QPointer<HomePage> self(this);
    std::shared_ptr<HomeController> controller = _controller;
    try {
        const core::UserModel user = co_await controller->getCurrentUserData();
        if (!self) co_return;
        co_await controller->getCompanyData(user.cnpjEmpresa);
        if (!self) co_return;
        // An account without its user record or its company never opens the
        // workspace: nothing in it would belong to the account.
        if (controller->currentUser().id.isEmpty() || controller->currentCompany().id.isEmpty()) {
            // Stays until the user signs out: updateView never replaces failure or noAccess.
            _view = View::noAccess;
            _problemTitle = QStringLiteral("Acesso não permitido!");
            _problemMessage = QStringLiteral("Usuário não possui acesso a este módulo!");
            co_return;
        }
        const std::shared_ptr<FreightController> freights = _ws.freights;
        // A reload runs this again; the flag keeps the connections from being made twice.
        if (!_watchingFreights) {
            // The menu shows the rating the freight state holds.
            _watchingFreights = true;
            QPointer<MainMenuPanel> menu(_menu);
            QPointer<HomePage> page(this);
            // The menu is the context, so the connection ends with the menu.
            connect(freights.get(), &FreightController::ratingsChanged, _menu, [menu] {
                if (menu) menu->refreshRating();
            });
            connect(freights.get(), &FreightController::freightsChanged, this, [page] {
                if (page) page->refreshSuggestions();
            });
        }
        co_await freights->updateFreightList(controller->currentCompany().id);
        if (!self) co_return;
    } catch (const std::exception &e) {
        if (!self) co_return;
        qDebug().noquote() << "opening the workspace:" << platform::redactText(errorText(e));
        _view = View::failure;
        _problemTitle = QStringLiteral("Erro ao carregar o ambiente de trabalho!");
        _problemMessage = kOpeningFailed;
        co_return;
    }
    // Reached only when every step succeeded.
    _view = View::workspace;
    // The status dialog may open while the loading screen is still up; _loadData fetches the
    // rating after this.
    runStatusGate();
}

void HomePage::runStatusGate() {
    // Opens the dialog through the workspace's navigation; none opens nothing.
    switch (statusGateFor(_controller->currentCompany())) {
    case StatusDialog::incompleteData:
        _ws.go().openCompanyIncompleteData(this);
        break;
    case StatusDialog::underReview:
        _ws.go().openCompanyUnderReview(this);
        break;
    case StatusDialog::none:
        break;
    }
}

void HomePage::onCompanyChanged() {
    refreshSuggestions();
    // Shown only for incompleteData; a company that is only under review gets no button.
    _pending->setVisible(statusGateFor(_controller->currentCompany()) == StatusDialog::incompleteData);
    updateView();
}

// Precedence: loading, then a sticky failure or noAccess, then still opening, then a window
// narrower than kMinimumWidth, then the workspace.
void HomePage::updateView() {
    const bool loading = _controller->isLoading();
    View next;
    if (loading) next = View::loading;
    else if (_view == View::failure || _view == View::noAccess) next = _view;
    else if (!_workspaceReady && _opening) next = View::loading;
    else if (width() < kMinimumWidth) next = View::widthGuard;
    else next = View::workspace;

    // The section and the stream are dropped, and clearing _followedCompany makes
    // followNotifications start a new stream afterwards.
    if (next == View::loading) {
        // The sections are built again when the loading screen goes.
        dropSection();
        _notifications.cancel();
        _followedCompany.clear();
    }
    // Set once an opening ends without a problem; nothing in this file sets it back to false.
    if (!loading && !_opening && _view != View::failure && _view != View::noAccess) _workspaceReady = true;

    // Read before the visibility changes, so the search takes focus only when the workspace goes
    // from hidden to shown.
    const bool workspaceWasShown = !_workspace->isHidden();
    _loadingView->setVisible(next == View::loading);
    _workspace->setVisible(next == View::workspace);
    if (next == View::workspace && !workspaceWasShown) focusSearchIfFree();
    if (_guard) _guard->setVisible(next == View::widthGuard);
    if (_problemPanel) _problemPanel->setVisible(next == View::failure || next == View::noAccess);
    if (next == View::widthGuard) showWidthGuard();
    if (next == View::failure || next == View::noAccess) {
        showProblem(next, _problemTitle, _problemMessage,
                    next == View::failure ? QStringLiteral("Recarregar") : QStringLiteral("Sair"));
    }
    // Hides the sign-out button in every view except failure.
    placeProblemExit(next == View::failure);
    if (next == View::workspace || next == View::widthGuard) {
        // The section is rebuilt when it is missing or the controller's page differs from the one
        // shown.
        if (!_section || _shownSection != _controller->homeCurrentPage()) showSection(_controller->homeCurrentPage());
        followNotifications();
    }
    // failure and noAccess stay until the problem button itself sets _view to loading.
    if (_view != View::failure && _view != View::noAccess) _view = next;
    if (next == View::workspace) layoutWorkspace();
    // Repositioned and raised in every view, since the button sits over all of them.
    placeSupportButton();
}

void HomePage::focusSearchIfFree() {
    // The workspace just came (after the sign-in, or its loading): the
    // keyboard starts in the search, unless a dialog or a control shown has it.
    if (design::OverlayHost::of(this)->layerCount() > 0) return;
    // A focused, visible control other than the window keeps the focus.
    QWidget *focused = window()->focusWidget();
    if (focused && focused != window() && focused->isVisible()) return;
    // Tells eventFilter that this FocusIn comes from the opening, so it does not read the freights
    // again.
    _searchFocusedByOpening = true;
    _search->setFocus(Qt::TabFocusReason);
    _searchFocusedByOpening = false;
}

void HomePage::showProblem(View view, const QString &title, const QString &message, const QString &buttonLabel) {
    // The same title and message keep the existing panel, avoiding a rebuild on every resize.
    if (_problemPanel && _problemPanel->inputs().title == title && _problemPanel->inputs().message == message) return;
    if (_problemPanel) _problemPanel->deleteLater();
    QPointer<HomePage> self(this);
    _problemPanel = new MessageWidgetHandler(
        {.title = title,
         .message = message,
         .handlerType = HandlerType::error,
         .showButton = true,
         .buttonLabel = buttonLabel,
         .onPressed = [self, view]() -> QCoro::Task<void> {
             if (!self) co_return;
             // The noAccess button signs out; the failure button reloads.
             if (view == View::noAccess) {
                 self->signOutAndLeave();
                 co_return;
             }
             // Set directly, because updateView would otherwise keep the failure view.
             self->_view = View::loading;
             // The panel is running this very callback: it goes later.
             self->_problemPanel->hide();
             self->_problemPanel->deleteLater();
             self->_problemPanel = nullptr;
             // Deferred so the reload starts after this callback has returned.
             QTimer::singleShot(0, self, [self] {
                 if (self) self->_loadData();
             });
         }},
        this);
    _problemPanel->setGeometry(rect());
    _problemPanel->show();
}

// Beside "Recarregar", a failed opening can also be left by signing out.
void HomePage::placeProblemExit(bool shown) {
    // Shown only under a failure panel that has a button.
    if (!shown || !_problemPanel || !_problemPanel->button()) {
        if (_problemExit) _problemExit->hide();
        return;
    }
    if (!_problemExit) {
        _problemExit = newExitButton([this] { signOutAndLeave(); }, this);
    }
    // Activating the layout first gives the reload button its final position before it is mapped.
    if (QLayout *layout = _problemPanel->layout()) layout->activate();
    const QRect reload(_problemPanel->button()->mapTo(this, QPoint(0, 0)), _problemPanel->button()->size());
    // Centred 16 px below the reload button.
    _problemExit->move(reload.center().x() - _problemExit->width() / 2, reload.bottom() + 16);
    _problemExit->show();
    _problemExit->raise();
}

void HomePage::showWidthGuard() {
    // Rebuilt only when the size changes, so the message always states the current resolution.
    if (_guard && _guardSize == size()) return;
    _guardSize = size();
    delete _guard;
    const QString text = QStringLiteral("A resolução de tela mínima para utilização do Drovana é de 1015 x 992 "
                                        "(largura x altura).\nResolução atual: %1 x %2 (largura x altura).")
                             .arg(width())
                             .arg(height());
    _guard = new MessageWidgetHandler({.title = QStringLiteral("Resolução não suportada!!"),
                                       .message = text,
                                       .handlerType = HandlerType::error,
                                       .showButton = false,
                                       .centerMessage = true},
                                      this);
    _guard->setGeometry(rect());
    _guard->show();
}

QString HomePage::widthGuardText() const {
    // Empty unless the guard is visible; otherwise the title and message joined by a newline.
    return _guard && _guard->isVisible() ? _guard->inputs().title + QLatin1Char('\n') + _guard->inputs().message
                                         : QString();
}

QString HomePage::problemText() const {
    return _problemPanel && _problemPanel->isVisible()
               ? _problemPanel->inputs().title + QLatin1Char('\n') + _problemPanel->inputs().message
               : QString();
}

void HomePage::dropSection() {
    if (!_section) return;
    _section->hide();
    // Hidden at once and deleted later; -1 in _shownSection matches no index, so the next
    // showSection always builds.
    _section->deleteLater();
    _section = nullptr;
    _shownSection = -1;
}

void HomePage::showSection(int index) {
    // Does nothing after sign-out, or when this section is already shown.
    if (_leaving || (_section && _shownSection == index)) return;
    dropSection();
    // An out-of-range index falls back to section 0.
    if (index < 0 || index >= kHomeSectionCount) index = 0;
    _section = _ws.go().buildSection(HomeSection(index), _sectionHost);
    // When the navigation builds nothing, a named EmptyPage takes the section's place.
    if (!_section) _section = new EmptyPage(sectionPageName(HomeSection(index)), _sectionHost);
    _shownSection = index;
    _sectionHost->layout()->addWidget(_section);
    _section->show();
}

void HomePage::followNotifications() {
    if (_leaving) return;
    const QString companyId = _controller->currentCompany().id;
    // The same company with a live stream needs nothing new.
    if (companyId == _followedCompany && _notifications.active()) return;
    _followedCompany = companyId;
    _notifications.cancel();
    setBellFilled(false);
    // With no company id the bell stays outlined and no stream starts.
    if (companyId.isEmpty()) return;
    QPointer<HomePage> self(this);
    _notifications = _controller->streamCompanyNotifications(companyId).listen(
        [self](const QList<core::NotificationModel> &list) {
            // Any notification in the list shows the ringing bell; an empty list shows the
            // outlined one.
            if (self) self->setBellFilled(!list.isEmpty());
        },
        [](const platform::PlatformError &e) {
            qDebug().noquote() << "notifications bell:" << platform::redactText(QString::fromUtf8(e.what()));
        });
}

void HomePage::setBellFilled(bool filled) {
    // An unchanged state leaves the button's inputs alone.
    if (_bellFilled == filled && _bell) {
        return;
    }
    _bellFilled = filled;
    _bell->setInputs({.height = 40, .width = 40, .iconColor = palette::color(palette::primaryBlue), .iconSize = 30,
                      .icon = filled ? available(kBellRinging, glyphs::notifications)
                                     : available(kBellOutlined, glyphs::notifications),
                      .tooltip = QStringLiteral("Painel de Notificações"), .onTap = [this] { openEndDrawer(); }});
}

// For a 1400x900 page: the search bar is at x = 180 with width 1400 - 150 - 30 - 150 = 1070, and
// the section width is qBound(600, 1180, 1680) = 1180.
void HomePage::layoutWorkspace() {
    const int w = width(), h = height();
    _workspace->setGeometry(rect());
    _searchBar->setGeometry(kMenuFoldedWidth + 30, 12, qMax(0, w - kMenuFoldedWidth - 30 - 150), kSearchHeight);
    const int top = 12 + kSearchHeight + 50;
    const int sectionWidth = qBound(600, w - kMenuFoldedWidth - 70, 1680);
    // At least 600 high where the window has room, yet never past its
    // bottom: on a short screen (1280x720 at 150 %) the section shrinks and
    // its own lists scroll, so nothing of it is cut.
    const int room = qMax(0, h - top);
    // With h = 900 the room is 768, so the height is 768. With h = 700 the room is 568; qBound
    // lifts that to 600 and qMin brings it back to 568.
    const int sectionHeight = qMin(qBound(600, room, 1044), room);
    _sectionHost->setGeometry(kMenuFoldedWidth + 35, top, sectionWidth, sectionHeight);
    // The bell sits 30 px from the right edge, and the pending button 90 px from it, just left of
    // the bell.
    _pending->move(w - 90 - _pending->width(), 20);
    _bell->move(w - 30 - _bell->width(), 20);
    // Right-aligned, 30 px from the edge, just below the search bar at y = 84.
    _bellNotice->setGeometry(qMax(0, w - 30 - kBellNoticeWidth), 12 + kSearchHeight + 2, qMin(w, kBellNoticeWidth), 46);
    _bellNotice->raise();
    _menu->setGeometry(0, 0, _menu->width(), h);
    _menu->raise();
}

void HomePage::resizeEvent(QResizeEvent *) {
    // The problem panel is re-sized here; the width guard is rebuilt by updateView through
    // showWidthGuard.
    _loadingView->setGeometry(rect());
    if (_problemPanel) _problemPanel->setGeometry(rect());
    updateView();
    placeSupportButton();
}

void HomePage::placeSupportButton() {
    _support->move(width() - 16 - _support->width(), height() - 16 - _support->height());
    _support->raise();
}

void HomePage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

void HomePage::mousePressEvent(QMouseEvent *event) {
    // A tap outside a field takes the keyboard focus away from it.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    QWidget::mousePressEvent(event);
}

bool HomePage::eventFilter(QObject *watched, QEvent *event) {
    // A click outside the open list closes it and still reaches what it was
    // aimed at (a menu entry, the bell, a card): the list does not swallow it.
    if (QAbstractItemView *popup = _completer->popup();
        watched == popup && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        const QPoint global = press->globalPosition().toPoint();
        // Only presses outside the popup's own rectangle are handled here; rows inside it still
        // work.
        if (!popup->rect().contains(popup->mapFromGlobal(global))) {
            popup->hide();
            if (QWidget *target = QApplication::widgetAt(global); target && target->window()->windowHandle()) {
                QWindow *window = target->window()->windowHandle();
                // The press is replayed as a new event on the window under the cursor, at that
                // window's local position.
                QMouseEvent replay(QEvent::MouseButtonPress, window->mapFromGlobal(press->globalPosition()),
                                   press->globalPosition(), press->button(), press->buttons(), press->modifiers());
                QCoreApplication::sendEvent(window, &replay);
            }
            // Returning true keeps the completer from handling the original press.
            return true;
        }
    }
    // The user's own entry into the field reads the freights again; focus given by the opening
    // does not.
    if (watched == _search && event->type() == QEvent::FocusIn && !_searchFocusedByOpening) rereadFreightsForSearch();
    // An empty field offers every protocol when the user clicks into it.
    if (watched == _search && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        QTimer::singleShot(0, this, [this] { offerEverySuggestion(); });
    return QWidget::eventFilter(watched, event);
}

void HomePage::openEndDrawer() {
    if (_drawer.isOpen()) return;
    auto *sheet = new DrawerSheet();
    auto handle = std::make_shared<LayerHandle>();
    // The handle is shared so the panel's close callback can reach the layer, which is stored in
    // it only after open returns.
    if (QWidget *panel = _ws.go().buildNotificationsPanel(sheet, [handle] { handle->close(); }))
        sheet->layout()->addWidget(panel);
    *handle = OverlayHost::of(this)->open(
        sheet, {.dismissible = true, .placement = [](const QSize &window, const QSize &) {
                    // A full-height strip of kDrawerWidth along the window's right edge.
                    return QRect(window.width() - kDrawerWidth, 0, kDrawerWidth, window.height());
                }});
    _drawer = *handle;
}

// Kept apart from openFreightWithProtocol; its task is not awaited.
void HomePage::chooseProtocol(const QString &protocol) { openFreightWithProtocol(protocol); }

QCoro::Task<void> HomePage::openFreightWithProtocol(QString protocol) {
    auto action = app::guardedAction(
        this, {.name = "opening the freight found by its protocol"},
        [this, protocol](app::ActionRun &run) -> QCoro::Task<void> {
            const std::shared_ptr<FreightController> freights = _ws.freights;
            std::optional<core::FreightModel> freight;
            // Looks the protocol up in the freights already loaded, stopping at the first match.
            for (const core::FreightModel &loaded : freights->freights())
                if (loaded.protocolo == protocol) {
                    freight = loaded;
                    break;
                }
            // The freight as stored now: another computer may have deleted it
            // since the list was read.
            if (freight) {
                const core::FreightModel stored = co_await run(freights->getFreight(freight->id));
                // An empty id from the stored read means the freight no longer exists.
                if (stored.id.isEmpty()) freight.reset();
                else freight = stored;
                if (!freight) {
                    // Marked gone so the protocol leaves the suggestions at once.
                    _goneProtocols.insert(protocol);
                    refreshSuggestions();
                }
            }
            if (!freight) {
                CustomToast(this).errorToast(kProtocolNotLoaded);
                co_return;
            }
            QPointer<QLineEdit> search(_search);
            // The callback clears the search field only if the field still exists.
            _ws.go().openFreightDetails(this, *freight, [search] {
                if (search) search->clear();
            });
        });
    co_await std::move(action);
}

void HomePage::rereadFreightsForSearch() {
    const QString companyId = _controller->currentCompany().id;
    // One read at a time, and none without a company.
    if (_searchRereading || companyId.isEmpty()) return;
    _searchRereading = true;
    // The suggestions follow what the company's freights are now, so one
    // deleted on another computer is no longer offered.
    [](QPointer<HomePage> self, std::shared_ptr<FreightController> freights, QString companyId) -> QCoro::Task<void> {
        try {
            co_await freights->updateFreightList(companyId);
        } catch (const std::exception &e) {
            qDebug().noquote() << "search: freights not read again:" << platform::redactText(errorText(e));
        }
        if (!self) co_return;
        self->_searchRereading = false;
        self->refreshSuggestions();
    }(QPointer<HomePage>(this), _ws.freights, companyId);
}

QCoro::Task<void> HomePage::checkPendingData() {
    // On a failure the company as last read stays; the user can try again.
    return app::guardedAction(this,
                              {.name = "checking the company's pending data", .loadingDialog = QString(),
                               .describe = [](const std::exception &) { return kPendingCheckFailed; }},
                              [this, controller = _controller](app::ActionRun &run) -> QCoro::Task<void> {
                                  co_await run(controller->getCompanyData(controller->currentUser().cnpjEmpresa));
                                  // The loading is closed before the gate, so a status dialog
                                  // opens with no loading on top.
                                  run.closeLoading();
                                  runStatusGate();
                              });
}

void HomePage::openSupportChat() {
    const QUrl url = supportLink();
    // Only a web address goes to the system; a setting of another kind would
    // start whatever program handles its scheme.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        qDebug().noquote() << "support link is not a web address";
        return;
    }
    if (!QDesktopServices::openUrl(url)) qDebug().noquote() << "support link could not be opened";
}

void HomePage::signOutAndLeave() {
    // The page is going: nothing of the next account's state is built on it.
    _leaving = true;
    dropSection();
    _notifications.cancel();
    _controller->signOut();
    // After the dialog that asked has finished its own step: every layer of
    // the window goes with the workspace.
    QPointer<HomePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // Every overlay layer is closed before routing to "/".
        for (const LayerHandle &layer : OverlayHost::of(self)->layers()) layer.close();
        if (auto *router = platform::router::Router::current()) router->navigate(QStringLiteral("/"));
    });
}
