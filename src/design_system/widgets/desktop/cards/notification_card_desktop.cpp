/*
 * Builds a fixed-height notification card: paintEvent draws the white rounded panel and a blue
 * block holding the kind's icon at the left edge, and the layout's left margin keeps the title,
 * the time and the close button clear of that block. The icon is chosen once, from the
 * notification's kind, in the initializer list. The close button runs onClose through its own tap
 * handler, while every other tap reaches onTap through tapped. A DelayedToolTip showing "Recente"
 * is attached to the card.
 */
#include "design_system/widgets/desktop/cards/notification_card_desktop.h"

#include "design_system/formatting/formatting.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/desktop/cards/card_glyphs.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/wrapped_text.h"
#include "design_system/widgets/shared/delayed_tool_tip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace design {
namespace {
// Width of the blue block; the text column starts 10 pixels past it.
constexpr int kBlockWidth = 90;
// The panel and the block share one radius so their left corners line up.
constexpr qreal kCardRadius = 15;
} // namespace

NotificationCardDesktop::NotificationCardDesktop(Inputs inputs, QWidget *parent)
    : TappableCard(parent), m_in(std::move(inputs)), m_icon(format::notificationIcon(m_in.notification.tipo)) {
    setFixedHeight(kHeight);
    setMinimumWidth(kMinimumWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_tip = new DelayedToolTip(this, QStringLiteral("Recente"), kToolTipDelayMs);
    const QColor dark = palette::color(palette::textDark);

    m_title = new WrappedText(format::capitalizeFirst(m_in.notification.titulo), fonts::font(14, 500), dark);
    m_title->setLineHeight(1.2);
    m_title->setMaxLines(kTitleLines);
    // Lets clicks on the title fall through, so they tap the card.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_time = new ElidedLabel(format::shortDateTime(m_in.notification.enviadoEm), fonts::font(13, 500), dark);
    // Ignored width keeps a long time from pushing the close button off the row.
    m_time->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_close = new SimpleIconButton({.height = 20, .width = 20, .fillColor = Qt::transparent,
                                    .iconColor = palette::color(palette::errorRed), .iconSize = 20, .radius = 50,
                                    .icon = cardGlyphs::close, .tooltip = {}, .onTap = [this] {
                                        if (m_in.onClose) m_in.onClose();
                                    }});

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(4);
    bottom->addWidget(m_time, 1);
    bottom->addWidget(m_close);

    auto *column = new QVBoxLayout;
    // 5 + four title lines of 16.8 + the 20-high bottom row fill the 96 pixels.
    column->setContentsMargins(0, 5, 8, 3);
    column->setSpacing(0);
    column->addWidget(m_title, 0, Qt::AlignTop);
    // The stretch pushes the time and close row down to the bottom edge, whatever the title's line
    // count.
    column->addStretch(1);
    column->addLayout(bottom);

    auto *row = new QHBoxLayout(this);
    // The left margin equals the block plus 10 pixels, so nothing laid out covers the block.
    row->setContentsMargins(kBlockWidth + 10, 0, 0, 0);
    row->setSpacing(0);
    row->addLayout(column, 1);

    connect(this, &TappableCard::tapped, this, [this] {
        if (m_in.onTap) m_in.onTap();
    });
}

void NotificationCardDesktop::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCardPanel(p, rect(), Qt::white, kCardRadius);
    // The kind's block: left corners rounded with the card, right corners square.
    QPainterPath block;
    const QRectF r(0, 0, kBlockWidth, height());
    // The path starts at the top-right corner, runs down the right edge and along the bottom,
    // turns the bottom-left corner from 270 to 180 degrees, goes up the left edge, turns the
    // top-left corner from 180 to 90 degrees, and closes back to the start.
    block.moveTo(r.right(), r.top());
    block.lineTo(r.right(), r.bottom());
    block.lineTo(r.left() + kCardRadius, r.bottom());
    block.arcTo(QRectF(r.left(), r.bottom() - 2 * kCardRadius, 2 * kCardRadius, 2 * kCardRadius), 270, -90);
    block.lineTo(r.left(), r.top() + kCardRadius);
    block.arcTo(QRectF(r.left(), r.top(), 2 * kCardRadius, 2 * kCardRadius), 180, -90);
    block.closeSubpath();
    p.fillPath(block, palette::color(palette::primaryBlue));
    // The icon is drawn in white into the block's full rectangle at size 32.
    paintGlyph(p, r, m_icon, Qt::white, 32);
}

} // namespace design
