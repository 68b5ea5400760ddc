#pragma once

#include "core/models/chats/chat_model.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/shared/callbacks.h"
#include "platform/stream.h"

#include <QDateTime>
#include <memory>

class ChatController;

namespace design {
class CoverPicture;
class ElidedLabel;
} // namespace design

// One recent chat of the list: the driver's picture and name, the time of the
// last message and a red dot while the driver has messages the company has
// not seen. A tap anywhere runs onTap; taps wait until it ends.
class UserRecentChatCard : public design::TappableCard {
    Q_OBJECT
public:
    struct Inputs {
        qreal height = 80;
        design::AsyncCallback onTap{};
        QString name{};
        QByteArray photo{};
        core::ChatModel chat{};
    };

    static constexpr int kHeight = 80;
    static constexpr int kPictureSize = 70;
    static constexpr int kDotSize = 18;
    static constexpr QRgb kDotColor = 0xFFFE4140;

    UserRecentChatCard(Inputs inputs, std::shared_ptr<ChatController> chats, QWidget *parent = nullptr);

    // "'hoje' - HH:mm" on the day of now, "dd/MM/yyyy - HH:mm" on any other day.
    static QString lastMessageText(const QDateTime &when, const QDateTime &now);

    // Shows a newer copy of the same chat; the unread count keeps following it.
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return _in; }

    QString nameText() const;
    QString timeText() const;
    bool showsUnreadDot() const { return _unread > 0; }
    bool isRunningTap() const { return _running; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<void> runTap();
    void follow();

    Inputs _in;
    std::shared_ptr<ChatController> _chats;
    design::CoverPicture *_picture;
    design::ElidedLabel *_name;
    design::ElidedLabel *_time;
    QWidget *_dot;
    platform::Subscription _unreadSubscription;
    QString _followedId;
    int _unread = 0;
    bool _running = false;
};
