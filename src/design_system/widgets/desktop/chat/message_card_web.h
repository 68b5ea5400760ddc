#pragma once

#include "core/models/chats/message_model.h"
#include "design_system/widgets/desktop/chat/message_picture.h"

#include <QColor>
#include <QWidget>
#include <array>
#include <utility>

namespace design {

class ElidedLabel;
class LayerHandle;
class WrappedText;

// One chat message as a speech bubble: the company's on the right in blue,
// the driver's on the left in orange, with its picture, text, the time and,
// for the company's messages, the delivery ticks. Tapping the picture opens
// it enlarged in a layer that a tap outside closes.
class MessageCardWeb : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        core::MessageModel message{};
    };

    static constexpr int kMargin = 10;
    static constexpr int kPictureWidth = 290;
    static constexpr int kPictureHeight = 320;

    explicit MessageCardWeb(Inputs inputs, QWidget *parent = nullptr);

    bool fromCompany() const { return m_in.message.mensagemEnviadaPelaEmpresa; }
    QColor bubbleColor() const;
    QRect bubbleRect() const { return m_bubble; }
    MessagePicture::State pictureState() const { return m_picture.state; }
    QWidget *pictureView() const { return m_pictureView; }
    const WrappedText *textView() const { return m_text; }
    QString timeText() const;
    bool hasTicks() const { return m_ticks != nullptr; }
    // Colours of the "sent" and "seen" ticks (invalid when there are none).
    QColor sentTickColor() const;
    QColor seenTickColor() const;

    // Opens the enlarged picture; an invalid handle when there is none to show.
    LayerHandle openPicture();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Geometry {
        QRect bubble;
        QRect picture;
        QRect text;
        QRect time;
        QRect ticks;
        int height = 0;
    };
    // Shaping the text is most of a card's cost: the geometry of the last few widths asked is kept.
    const Geometry &layoutFor(int width) const;
    Geometry computeLayout(int width) const;
    void place();

    Inputs m_in;
    MessagePicture m_picture;
    QWidget *m_pictureView = nullptr;
    WrappedText *m_text = nullptr;
    ElidedLabel *m_time;
    QWidget *m_ticks = nullptr;
    QRect m_bubble;
    mutable std::array<std::pair<int, Geometry>, 3> m_layouts{{{-1, {}}, {-1, {}}, {-1, {}}}};
    mutable size_t m_nextLayout = 0;
};

// A chat message preceded by the separator of its day ("05 de março"), for
// the first message of each day in a thread.
class DateMessageCard : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QDateTime date{};  // callers pass the message's "enviado_em"
        core::MessageModel message{};
    };

    static constexpr int kSeparatorHeight = 40;

    explicit DateMessageCard(Inputs inputs, QWidget *parent = nullptr);

    QString dayText() const;
    MessageCardWeb *messageCard() const { return m_card; }

private:
    Inputs m_in;
    MessageCardWeb *m_card;
};

} // namespace design
