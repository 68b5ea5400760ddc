#pragma once

#include "app/modules/home/workspace.h"
#include "core/models/apps/company_model.h"
#include "design_system/overlay/overlay_host.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>

class HomeController;
class MainMenuPanel;
class QCompleter;
class QLabel;
class QLineEdit;
class QStringListModel;

namespace design {
class LiveDataNotice;
class LoadingWidget;
class MessageWidgetHandler;
class SimpleIconButton;
class StandardButton;
} // namespace design

// The workspace a signed-in user reaches at "/home/": it loads the user, the
// company and the company's freights, holds the company back behind the
// company-status dialogs while it is not in good standing, refuses windows
// narrower than 1015 pixels, and hosts the five sections under the main menu,
// the freight search by protocol, the notifications bell with its drawer, the
// "Pendências" button and the support link.
class HomePage : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, widthGuard, workspace, failure, noAccess };
    // Which company-status dialog a company gets.
    enum class StatusDialog { none, underReview, incompleteData };

    static constexpr int kMinimumWidth = 1015;
    static constexpr int kDrawerWidth = 400;

    explicit HomePage(const Workspace &workspace, QWidget *parent = nullptr);
    ~HomePage() override;

    static StatusDialog statusGateFor(const core::CompanyModel &company);
    // The support chat's address: the click-to-chat "/send" page with the phone.
    static QUrl supportLink();
    // The name of the section's page ("DashboardPage", "FreightsPage", ...).
    static QString sectionPageName(HomeSection section);

    // What the user sees, for the screen's tests.
    View view() const { return _view; }
    QString widthGuardText() const;
    QString problemText() const;
    design::MessageWidgetHandler *problemPanel() const { return _problemPanel; }
    // "Sair" under "Recarregar" after a failed opening.
    design::StandardButton *problemExitButton() const { return _problemExit; }
    QWidget *currentSection() const { return _section; }
    int shownSection() const { return _shownSection; }
    MainMenuPanel *mainMenu() const { return _menu; }
    design::SimpleIconButton *pendingButton() const { return _pending; }
    design::SimpleIconButton *bellButton() const { return _bell; }
    design::LiveDataNotice *bellNotice() const { return _bellNotice; }
    bool bellFilled() const { return _bellFilled; }
    QWidget *supportButton() const { return _support; }
    QLineEdit *searchField() const { return _search; }
    QCompleter *searchCompleter() const { return _completer; }
    QStringList searchSuggestions() const;
    design::LayerHandle drawer() const { return _drawer; }

    void openEndDrawer();
    void chooseProtocol(const QString &protocol);
    QCoro::Task<void> checkPendingData();
    void openSupportChat();
    // Signs out, closes every layer of the window and goes to the login page.
    void signOutAndLeave();

protected:
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> _loadData();
    QCoro::Task<void> openWorkspace();
    void runStatusGate();
    void buildWorkspace();
    void buildSearchBar(QWidget *parent);
    void onCompanyChanged();
    void updateView();
    void focusSearchIfFree();
    void layoutWorkspace();
    void showSection(int index);
    void dropSection();
    void followNotifications();
    void refreshSuggestions();
    QCoro::Task<void> openFreightWithProtocol(QString protocol);
    void rereadFreightsForSearch();
    // Opens the list with every protocol while the focused field is empty.
    void offerEverySuggestion();
    void showProblem(View view, const QString &title, const QString &message, const QString &buttonLabel);
    void showWidthGuard();
    void placeProblemExit(bool shown);
    void setBellFilled(bool filled);
    void placeSupportButton();

    Workspace _ws;
    std::shared_ptr<HomeController> _controller;
    View _view = View::loading;
    bool _opening = false;
    bool _workspaceReady = false;
    bool _watchingFreights = false;
    bool _leaving = false;
    QString _problemTitle;
    QString _problemMessage;
    int _shownSection = -1;
    QString _followedCompany;
    platform::Subscription _notifications;
    bool _bellFilled = false;
    QStringList _protocols;
    QSet<QString> _loadedProtocols;
    QSet<QString> _goneProtocols;
    bool _searchRereading = false;
    bool _searchFocusedByOpening = false;  // the freights were just read: no second read
    QSize _guardSize;

    QWidget *_loadingView = nullptr;
    QWidget *_workspace = nullptr;
    QWidget *_searchBar = nullptr;
    QLineEdit *_search = nullptr;
    QCompleter *_completer = nullptr;
    QStringListModel *_suggestions = nullptr;
    QWidget *_sectionHost = nullptr;
    QWidget *_section = nullptr;
    design::SimpleIconButton *_pending = nullptr;
    design::SimpleIconButton *_bell = nullptr;
    design::LiveDataNotice *_bellNotice = nullptr;
    MainMenuPanel *_menu = nullptr;
    QWidget *_support = nullptr;
    design::MessageWidgetHandler *_guard = nullptr;
    design::MessageWidgetHandler *_problemPanel = nullptr;
    design::StandardButton *_problemExit = nullptr;
    design::LayerHandle _drawer;
};
