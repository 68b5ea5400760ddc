#pragma once

#include "core/models/apps/driver_model.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/shared/callbacks.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

class ChatController;
class HomeController;
class QStackedLayout;
class QVBoxLayout;

// The drivers of the company's freights that have no chat with it yet; a tap
// on one opens (creating when needed) the chat with that driver, closes the
// dialog and calls onStart.
class NewChatDialog : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Failed, Empty, Drivers };

    static constexpr int kWidth = 400;
    static constexpr int kHeight = 600;

    NewChatDialog(design::Callback onStart, std::shared_ptr<HomeController> home, std::shared_ptr<ChatController> chats,
                  QWidget *parent = nullptr);

    // Opens the dialog over the window of context (a tap outside closes it).
    static design::LayerHandle open(const QWidget *context, design::Callback onStart,
                                    std::shared_ptr<HomeController> home, std::shared_ptr<ChatController> chats);

    State state() const { return _state; }
    const QList<core::DriverModel> &drivers() const { return _drivers; }
    // The driver rows, in order.
    QList<QWidget *> driverCards() const;

    // What a tap on a driver's row does.
    QCoro::Task<void> startChat(core::DriverModel driver);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<void> load();
    void showState(State state);

    design::Callback _onStart;
    std::shared_ptr<HomeController> _home;
    std::shared_ptr<ChatController> _chats;
    QString _companyId;
    int _generation = 0;
    State _state = State::Loading;
    QList<core::DriverModel> _drivers;
    QStackedLayout *_stack;
    QWidget *_listHolder;
    QVBoxLayout *_list;
};
