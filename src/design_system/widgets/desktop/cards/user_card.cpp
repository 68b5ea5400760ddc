/*
 * Holds two person cards. UserCard is a fixed 300-square panel: a framed picture in an 80-pixel
 * slot, a name that wraps to two lines before it is cut, an empty second line and a round menu
 * button that calls onMenuTap. UserNewChatCard is a tappable 80-high row with a framed picture,
 * falling back to the company placeholder, and a one-line name, and any tap reaches onTap.
 */
#include "design_system/widgets/desktop/cards/user_card.h"

#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/card_glyphs.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/wrapped_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace design {

UserCard::UserCard(Inputs inputs, QWidget *parent) : QWidget(parent), m_in(std::move(inputs)) {
    setFixedSize(kSize, kSize);
    // The slot has no layout: the picture is placed inside it by setGeometry, so the slot leaves
    // 10 pixels around the 60-pixel picture.
    auto *slot = new QWidget;
    slot->setFixedSize(80, 80);
    // An empty photo, or bytes that hold no picture, shows the person placeholder.
    m_picture = new CoverPicture(pictureOrPlaceholder(m_in.photo, brand::kPersonPlaceholder),
                                 {.clipRadius = 7, .borderColor = palette::color(palette::idleBorderGrey),
                                  .borderRadius = 7, .borderGap = 0},
                                 slot);
    m_picture->setGeometry(10, 10, 60, 60);

    m_name = new WrappedText(m_in.name, fonts::font(18, 600), palette::color(palette::textDark));
    m_name->setMaxLines(kNameLines);
    m_name->setElided(true);
    // Ignored width keeps a long name from widening the card, and height-for-width lets the layout
    // ask the wrapped text how tall it is at the given width, so the name takes one or two lines.
    QSizePolicy namePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    namePolicy.setHeightForWidth(true);
    m_name->setSizePolicy(namePolicy);
    m_subtitle = new ElidedLabel(QString(), fonts::font(14, 500), QColor::fromRgba(0xFFBCC0C5));
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addStretch(1);
    texts->addWidget(m_name);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);

    // An empty tool tip means the menu button shows none.
    m_menu = roundActionButton(cardGlyphs::menu, QString(), [this] {
        if (m_in.onMenuTap) m_in.onMenuTap();
    });

    auto *row = new QHBoxLayout(this);
    // No left margin here, because the slot already pads the picture by 10.
    row->setContentsMargins(0, 0, 20, 0);
    row->setSpacing(0);
    row->addWidget(slot, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
}

void UserCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The border uses the fill colour, so the 1-pixel outline does not show against it.
    paintCardPanel(p, rect(), Qt::white, 10, Qt::white, 1);
}

UserNewChatCard::UserNewChatCard(Inputs inputs, QWidget *parent) : TappableCard(parent), m_in(std::move(inputs)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *slot = new QWidget;
    slot->setFixedSize(60, 60);
    // Lets a press on the picture reach the card as a tap.
    slot->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A dark frame, and inside it the picture with slightly tighter corners.
    m_picture = new CoverPicture(pictureOrPlaceholder(m_in.photo, brand::kCompanyPlaceholder),
                                 {.clipRadius = 5, .borderColor = palette::color(palette::textDark),
                                  .borderRadius = 7, .borderGap = 1},
                                 slot);
    // A 45-by-50 picture at offset 5 inside the 60-pixel slot leaves 10 pixels on the right and 5
    // at the bottom.
    m_picture->setGeometry(5, 5, 45, 50);

    m_name = new ElidedLabel(m_in.name, fonts::font(18, 600), QColor::fromRgba(0xCC303134));
    // Ignored width lets a long name be cut by the ElidedLabel rather than widen the row.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(0);
    row->addWidget(slot, 0, Qt::AlignVCenter);
    row->addWidget(m_name, 1, Qt::AlignVCenter);
    connect(this, &TappableCard::tapped, this, [this] {
        if (m_in.onTap) m_in.onTap();
    });
}

void UserNewChatCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintCardPanel(p, rect(), Qt::white, 10);
}

} // namespace design
