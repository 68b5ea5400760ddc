#pragma once

#include "app/modules/home/workspace.h"
#include "core/models/apps/company_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/notification_model.h"
#include "core/models/apps/user_model.h"
#include "design_system/widgets/shared/callbacks.h"
#include "design_system/widgets/shared/keyed_rows.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class FreightController;
class HomeController;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace design {
class NotificationCardDesktop;
}

// The content of the workspace's end drawer: the signed-in user and the
// company's notifications, newest first, live. A tap on a message
// notification opens the chat with its driver; a tap on a freight
// notification opens the freight's details. Closing a card deletes it.
class NotificationsPanel : public QWidget {
    Q_OBJECT
public:
    enum class ListState { loading, error, empty, list };

    struct Inputs {
        // Closes the drawer (the error panel's "Fechar").
        design::Callback closeDrawer{};
    };

    NotificationsPanel(const Workspace &workspace, Inputs inputs, QWidget *parent = nullptr);
    ~NotificationsPanel() override;

    // What the user sees, for the screen's tests.
    ListState listState() const { return _state; }
    QString userName() const;
    QString userEmail() const;
    // The cards built (those in view and a margin), top to bottom.
    QList<design::NotificationCardDesktop *> cards() const;
    // The list's scroll area while the list shows, nullptr otherwise.
    design::RowWindow *rowWindow() const { return _window; }
    // The notifications shown, top to bottom.
    const QList<core::NotificationModel> &shownNotifications() const { return _shown; }
    // The message panel on screen (error or empty), nullptr otherwise.
    QWidget *messagePanel() const { return _messagePanel; }

    // The tap of a card, as the card starts it.
    QCoro::Task<void> tapNotification(core::NotificationModel notification);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader();
    void refreshHeader();
    void reload();
    QCoro::Task<void> loadList(int generation);
    void setListWidget(QWidget *widget, ListState state);
    void showLoading();
    void showError(const QString &text);
    void showEmpty();
    void showNotifications(QList<core::NotificationModel> notifications);
    QCoro::Task<void> closeNotification(core::NotificationModel notification);

    QCoro::Task<bool> openMessageNotification(core::NotificationModel notification);
    QCoro::Task<void> openFreightNotification(core::NotificationModel notification);

    std::shared_ptr<HomeController> _controller;
    std::shared_ptr<FreightController> _freights;
    std::shared_ptr<Navigator> _navigator;
    Inputs _in;
    int _generation = 0;

    platform::Subscription _subscription;
    ListState _state = ListState::loading;
    QList<core::NotificationModel> _shown;
    // The list, kept while it shows so a change keeps its scroll position.
    design::RowWindow *_window = nullptr;
    std::unique_ptr<design::WindowedRows<core::NotificationModel>> _rows;

    QWidget *_pictureSlot = nullptr;
    QWidget *_picture = nullptr;
    QWidget *_nameLabel = nullptr;
    QWidget *_emailLabel = nullptr;
    QVBoxLayout *_listArea = nullptr;
    QWidget *_listWidget = nullptr;
    QWidget *_messagePanel = nullptr;
};
