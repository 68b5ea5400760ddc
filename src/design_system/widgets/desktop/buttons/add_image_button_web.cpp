/*
 * Draws a captioned picture tile and turns clicks on the tile, and tap keys while it has focus,
 * into onTap. setImageBytes classifies the bytes and decodes them only in the image state, so
 * paintEvent chooses the picture or a glyph from m_state alone. tileRect is shared by painting,
 * the cursor choice and hit tests, so the caption strip above the tile never reacts to the mouse.
 */
#include "design_system/widgets/desktop/buttons/add_image_button_web.h"

#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/widgets/shared/painted_button.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace design {
namespace {
constexpr int kCaptionGap = 6;
constexpr qreal kTileRadius = 8;
}

AddImageButtonWeb::AddImageButtonWeb(Inputs inputs, QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking lets mouseMoveEvent switch the cursor on hover, without a button held.
    setMouseTracking(true);
    setInputs(std::move(inputs));
}

void AddImageButtonWeb::setInputs(Inputs inputs) {
    m_in = std::move(inputs);
    setAccessibleName(m_in.label);
    setFixedSize(qRound(m_in.width), qRound(m_in.height));
    // Running setImageBytes on the stored bytes recomputes the state and the decoded image for the
    // new inputs.
    setImageBytes(m_in.imageBytes);
}

void AddImageButtonWeb::setImageBytes(const QByteArray &bytes) {
    m_in.imageBytes = bytes;
    m_state = rules::imageTileState(bytes);
    // m_image stays null unless the bytes were classified as an image.
    m_image = m_state == rules::ImageTileState::image ? QImage::fromData(bytes) : QImage();
    update();
}

QSize AddImageButtonWeb::sizeHint() const { return QSize(qRound(m_in.width), qRound(m_in.height)); }

QRect AddImageButtonWeb::tileRect() const {
    // The caption strip is one line of the caption font tall. The tile takes the rest below a
    // 6-pixel gap, and its height drops to zero when the widget is shorter than that.
    const int caption = QFontMetrics(fonts::font(m_in.fontSize)).height();
    const int top = caption + kCaptionGap;
    return QRect(0, top, width(), qMax(0, height() - top));
}

void AddImageButtonWeb::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setFont(fonts::font(m_in.fontSize));
    p.setPen(palette::color(palette::hintDark));
    const int caption = QFontMetrics(p.font()).height();
    p.drawText(QRect(16, 0, width() - 16, caption), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(m_in.label, Qt::ElideRight, width() - 16));

    // The half-pixel inset puts the 1-pixel border on whole pixels inside the widget.
    const QRectF tile = QRectF(tileRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(tile, kTileRadius, kTileRadius);
    p.fillPath(path, Qt::white);
    switch (m_state) {
    case rules::ImageTileState::image: {
        // Scaled to the tile's width, centred, clipped to the rounded corners.
        p.save();
        p.setClipPath(path);
        // qMax avoids dividing by a zero width. A 600 by 400 image in a tile 299 wide gets a scale
        // of about 0.498 and is drawn about 299 by 199; a taller result is cut off by the clip.
        const qreal scale = tile.width() / qMax(1, m_image.width());
        const QSizeF drawn(tile.width(), m_image.height() * scale);
        const QRectF target(tile.left(), tile.center().y() - drawn.height() / 2, drawn.width(), drawn.height());
        p.drawImage(target, m_image);
        p.restore();
        break;
    }
    case rules::ImageTileState::broken:
        paintGlyph(p, tile, glyphs::brokenImage, palette::color(palette::secondaryGrey), 30);
        break;
    case rules::ImageTileState::addPhoto:
        paintGlyph(p, tile, glyphs::addAPhoto, palette::color(palette::secondaryGrey), 30);
        break;
    }
    p.setPen(QPen(palette::color(palette::idleBorderGrey), 1));
    p.drawPath(path);
    if (m_focusRing) paintFocusRing(p, tile, kTileRadius, Qt::white);
}

void AddImageButtonWeb::focusInEvent(QFocusEvent *event) {
    // Focus from a click shows no ring; Tab and other non-mouse reasons do.
    m_focusRing = event->reason() != Qt::MouseFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void AddImageButtonWeb::focusOutEvent(QFocusEvent *event) {
    m_focusRing = false;
    update();
    QWidget::focusOutEvent(event);
}

void AddImageButtonWeb::mouseMoveEvent(QMouseEvent *event) {
    setCursor(tileRect().contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void AddImageButtonWeb::mouseReleaseEvent(QMouseEvent *event) {
    // The tap fires on the left button's release, and only when it is released over the tile.
    if (event->button() == Qt::LeftButton && tileRect().contains(event->position().toPoint()) && m_in.onTap)
        m_in.onTap();
    QWidget::mouseReleaseEvent(event);
}

void AddImageButtonWeb::keyPressEvent(QKeyEvent *event) {
    if (tapsFocused(*event) && m_in.onTap) {
        event->accept();
        // The key event is consumed even while the key auto-repeats, but a held key fires onTap
        // only once.
        if (!event->isAutoRepeat()) m_in.onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace design
