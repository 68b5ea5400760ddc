/*
 * Builds the idle panel: a tinted, rounded copy of the chat artwork, a centred wrapping hint and a
 * new-chat button. They sit in a column held in the vertical middle by equal stretches. The button
 * only forwards to the callback given at construction.
 */
#include "app/modules/home/submodules/chats/widgets/closed_chat_page.h"

#include "design_system/look/brand_images.h"
#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace design;

namespace {
constexpr int kClosedPictureSize = 260;
constexpr QRgb kPictureTint = 0xFF9E9E9E;

// The chat artwork darkened by a grey multiply, so its pattern stays visible,
// in a rounded tile.
QPixmap tintedArt() {
    // Fits within a 260-pixel square keeping its aspect, so one side may be shorter; the tile
    // takes the scaled size.
    const QPixmap source = brand::pixmap(brand::kChatBackground)
                               .scaled(kClosedPictureSize, kClosedPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap tile(source.size());
    // Starts transparent so the corners cut off by the clip stay see-through.
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(tile.rect()), 20, 20);
    p.setClipPath(clip);
    p.drawPixmap(0, 0, source);
    // Multiply only darkens: each channel is scaled by the tint's, so the pattern's contrast
    // survives. The clip also bounds this fill, which keeps the corners clear.
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(tile.rect(), QColor::fromRgba(kPictureTint));
    return tile;
}
} // namespace

QString ClosedChatPage::hintText() { return QStringLiteral("Selecione uma conversa ao lado ou inicie uma nova abaixo"); }

ClosedChatPage::ClosedChatPage(Callback onNewChat, QWidget *parent) : QWidget(parent), _onNewChat(std::move(onNewChat)) {
    auto *picture = new design::TextLabel;
    picture->setPixmap(tintedArt());
    picture->setAlignment(Qt::AlignCenter);
    // So the label adds no background behind the tile's rounded corners.
    picture->setStyleSheet(QStringLiteral("background: transparent;"));

    // The same text hintText() returns, so callers can compare against it.
    auto *hint = styledLabel(hintText(), label_styles::message.withColor(palette::secondaryGrey));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);

    _button = new StandardButton({.label = QStringLiteral("Nova conversa"),
                                  .height = 60,
                                  .width = 250,
                                  .fillColor = palette::color(palette::primaryBlue),
                                  .textColor = Qt::white,
                                  .fontSize = 16,
                                  .onPressed = [this] {
                                      // An empty callback makes the press do nothing.
                                      if (_onNewChat) _onNewChat();
                                  }});

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 20, 30, 20);
    column->setSpacing(20);
    // The two stretches share free height equally, centring the picture, hint and button between
    // them.
    column->addStretch(1);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addWidget(hint);
    column->addWidget(_button, 0, Qt::AlignHCenter);
    column->addStretch(1);
}
