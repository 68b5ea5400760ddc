#pragma once

#include "design_system/look/icons.h"
#include "design_system/widgets/desktop/cards/card_parts.h"

namespace design {

class CoverPicture;
class ElidedLabel;
class WrappedText;

// A person in the dashboard's grid of recent drivers: picture, name and a
// round menu button. The name wraps to a second line before it is cut, so a
// driver's whole name reads in the grid's narrow cells.
class UserCard : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        qreal height = 300;  // accepted; the card is always 300 by 300
        qreal width = 300;
        Callback onMenuTap{};
        QString name{};
        QString subtitle{};  // accepted; the second line is always empty
        QByteArray photo{};  // empty for none
        Glyph menuIcon{};    // accepted; the button always shows the menu icon
    };

    static constexpr int kSize = 300;
    static constexpr int kNameLines = 2;

    explicit UserCard(Inputs inputs, QWidget *parent = nullptr);

    const CoverPicture *pictureView() const { return m_picture; }
    const WrappedText *nameText() const { return m_name; }
    const ElidedLabel *subtitleLabel() const { return m_subtitle; }
    SimpleIconButton *menuButton() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs m_in;
    CoverPicture *m_picture;
    WrappedText *m_name;
    ElidedLabel *m_subtitle;
    SimpleIconButton *m_menu;
};

// A driver in the list of drivers to start a chat with. A tap anywhere starts
// onTap. Without a photo it shows the company placeholder.
class UserNewChatCard : public TappableCard {
    Q_OBJECT
public:
    struct Inputs {
        qreal height = 80;  // accepted; the card is always 80 high
        AsyncCallback onTap{};
        QString name{};
        QByteArray photo{};
    };

    static constexpr int kHeight = 80;

    explicit UserNewChatCard(Inputs inputs, QWidget *parent = nullptr);

    const CoverPicture *pictureView() const { return m_picture; }
    const ElidedLabel *nameLabel() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs m_in;
    CoverPicture *m_picture;
    ElidedLabel *m_name;
};

} // namespace design
