/*
 * Builds one row of the recent-chat list and keeps it current. setInputs updates the name, time
 * and picture and calls follow(), which subscribes to the shown chat's unread count and toggles
 * the red dot. The day clock's signal refreshes the time text at midnight. A tap runs onTap
 * through a guarded action that marks the card busy while it runs.
 */
#include "app/modules/home/submodules/chats/widgets/user_recent_chat_card.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/submodules/chats/controller/chat_controller.h"
#include "design_system/formatting/day_clock.h"
#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/text/elided_label.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace design;

namespace {

// The unread mark: a filled red circle.
class UnreadDot : public QWidget {
public:
    explicit UnreadDot(QWidget *parent = nullptr) : QWidget(parent) {
        setFixedSize(UserRecentChatCard::kDotSize, UserRecentChatCard::kDotSize);
        // Lets presses fall through to the card, so the dot is part of the tap area.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(UserRecentChatCard::kDotColor));
        p.drawEllipse(rect());
    }
};

} // namespace

UserRecentChatCard::UserRecentChatCard(Inputs inputs, std::shared_ptr<ChatController> chats, QWidget *parent)
    : TappableCard(parent), _in(std::move(inputs)), _chats(std::move(chats)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);

    auto *slot = new QWidget;
    slot->setFixedSize(kPictureSize, kPictureSize);
    slot->setAttribute(Qt::WA_TransparentForMouseEvents);
    _picture = new CoverPicture(pictureOrPlaceholder(_in.photo, brand::kPersonPlaceholder, QSize(kPictureSize, kPictureSize)),
                                {.clipRadius = 7, .borderColor = palette::color(palette::textDark),
                                 .borderRadius = 8, .borderGap = 1},
                                slot);
    _picture->setGeometry(0, 0, kPictureSize, kPictureSize);

    _name = new ElidedLabel(_in.name, fonts::font(16, 600), palette::color(palette::textDark));
    _time = new ElidedLabel(QString(), fonts::font(13, 500), palette::color(palette::secondaryGrey));
    // Ignored width lets the labels shrink below their text, so long text does not widen the card.
    for (ElidedLabel *l : {_name, _time}) l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    texts->addWidget(_name);
    texts->addWidget(_time);
    texts->addStretch(1);

    _dot = new UnreadDot;
    _dot->setVisible(false);

    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps content off the divider that paintEvent draws on the last pixel
    // row.
    row->setContentsMargins(5, 0, 10, 1);
    row->setSpacing(10);
    row->addWidget(slot, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(_dot, 0, Qt::AlignVCenter);

    connect(this, &TappableCard::tapped, this, [this] { runTap(); });
    // "hoje" turns into the date at midnight, whether or not the chat changes.
    connect(&DayClock::instance(), &DayClock::dayChanged, this,
            [this] { _time->setText(lastMessageText(_in.chat.ultimaMensagemEnviadaEm, DayClock::instance().now())); });
    // Here the photo matches and the picture exists, so only the texts are set and the unread
    // count starts being followed.
    setInputs(_in);
}

QString UserRecentChatCard::lastMessageText(const QDateTime &when, const QDateTime &now) {
    const QLocale brazilian(QLocale::Portuguese, QLocale::Brazil);
    const QDateTime local = when.toLocalTime();
    // Both sides are compared as local calendar dates. Example: a message sent at 23:50 and read
    // at 00:10 the next day shows the full date, not 'hoje'.
    if (local.date() == now.toLocalTime().date())
        return brazilian.toString(local, QStringLiteral("'hoje' - HH:mm"));
    return brazilian.toString(local, QStringLiteral("dd/MM/yyyy - HH:mm"));
}

void UserRecentChatCard::setInputs(Inputs inputs) {
    // Compared before _in is replaced; !_picture covers a card that has no picture built yet.
    const bool newPicture = inputs.photo != _in.photo || !_picture;
    _in = std::move(inputs);
    _name->setText(_in.name);
    _time->setText(lastMessageText(_in.chat.ultimaMensagemEnviadaEm, DayClock::instance().now()));
    if (newPicture) {
        auto *slot = _picture->parentWidget();
        // The old picture is deleted at once, and the new one takes the same slot and geometry.
        delete _picture;
        _picture = new CoverPicture(pictureOrPlaceholder(_in.photo, brand::kPersonPlaceholder, QSize(kPictureSize, kPictureSize)),
                                    {.clipRadius = 7, .borderColor = palette::color(palette::textDark),
                                     .borderRadius = 8, .borderGap = 1},
                                    slot);
        _picture->setGeometry(0, 0, kPictureSize, kPictureSize);
        _picture->show();
    }
    follow();
}

void UserRecentChatCard::follow() {
    // Same chat with a live subscription: the running count goes on, so a newer copy of the chat
    // does not reset the dot.
    if (_followedId == _in.chat.id && _unreadSubscription.active()) return;
    _followedId = _in.chat.id;
    _unread = 0;
    _dot->setVisible(false);
    // Cancelled before a new one starts, so counts for the previous chat stop arriving.
    _unreadSubscription.cancel();
    // With no chat id or no controller, the dot stays hidden and nothing is followed.
    if (_followedId.isEmpty() || !_chats) return;
    QPointer<UserRecentChatCard> self(this);
    _unreadSubscription = _chats->streamUnvisualizedMessages(_followedId).listen(
        [self](const int &count) {
            if (!self) return;
            self->_unread = count;
            self->_dot->setVisible(count > 0);
        },
        // A failed count keeps the last mark; the list shows the chat anyway.
        [](const platform::PlatformError &) {});
}

QString UserRecentChatCard::nameText() const { return _name->text(); }

QString UserRecentChatCard::timeText() const { return _time->text(); }

QCoro::Task<void> UserRecentChatCard::runTap() {
    // A card without onTap ignores taps.
    if (!_in.onTap) co_return;
    // The tap's own action tells its failures.
    auto action = app::guardedAction(this, {.name = "opening a recent chat", .busy = [this](bool on) { _running = on; },
                                 .showFailure = [](const QString &) {}},
                                [onTap = _in.onTap](app::ActionRun &run) -> QCoro::Task<void> { co_await run(onTap()); });
    co_await std::move(action);
}

void UserRecentChatCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Only a 1-pixel divider along the bottom edge; the children draw everything else.
    p.fillRect(QRect(0, height() - 1, width(), 1), palette::color(palette::dividerGrey));
}
