/*
 * Shows one chat message as a bubble and, in DateMessageCard, that bubble under a day separator.
 * The constructor creates the child widgets: a picture view and wrapped text only when the message
 * has them, a time label always, and ticks only for the company's messages. computeLayout turns a
 * width into rectangles for the bubble and each child, and layoutFor keeps the results for recent
 * widths. place() applies them on resize or on the first paint, and paintEvent fills the bubble
 * and its nip behind the children. A left-button release on the picture is caught by the card's
 * event filter and opens a PictureDialog in the nearest OverlayHost.
 */
#include "design_system/widgets/desktop/chat/message_card_web.h"

#include "design_system/formatting/formatting.h"
#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/widgets/desktop/text/elided_label.h"
#include "design_system/widgets/desktop/text/wrapped_text.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace design {
namespace {

// kPadX and kPadY pad the content inside the bubble; kNip is how far the nip reaches sideways, and
// the layout keeps that room free on the bubble's side.
constexpr int kPadX = 12;
constexpr int kPadY = 8;
constexpr int kNip = 8;
// Vertical gap between the picture and the text under it.
constexpr int kBubbleGap = 6;
constexpr qreal kBubbleRadius = 12;
// kTickSize is the side of each tick's square and kTickShift the second tick's offset, so TickPair
// is kTickSize + kTickShift wide.
constexpr int kTickSize = 15;
constexpr int kTickShift = 5;
// Height of the picture slot when the picture is broken, whatever the width.
constexpr int kBrokenHeight = 150;
constexpr Glyph kTick{GlyphFont::Material, 0xE876};  // done
// Colour of a tick whose state has not been reached yet (not sent, or not seen).
const QColor kPaleTick = QColor::fromRgba(0x8CFFFFFF);

// The message's picture at the top of the bubble, or the broken-picture icon.
class PictureView : public QWidget {
public:
    // Only a real image gets the hand cursor; a broken picture still passes through the card's
    // event filter, but openPicture returns an invalid handle for it.
    PictureView(const MessagePicture &picture, QColor ink) : m_picture(picture), m_ink(std::move(ink)) {
        if (m_picture.state == MessagePicture::State::image) setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // One rounded clip serves both the image and the broken-picture wash, so both get 8-pixel
        // rounded corners.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);
        if (m_picture.state == MessagePicture::State::image) {
            // Covers the slot, centred, as a chat shows a photo.
            const QSizeF source = m_picture.image.size();
            // The larger of the two ratios makes the image cover both sides of the slot. Example:
            // a 580x320 image in a 290x320 slot gives ratios 0.5 and 1.0, so scale is 1.0, drawn
            // is 580x320 at x = -145, and 145 px are cropped on each side.
            const qreal scale = qMax(width() / source.width(), height() / source.height());
            const QSizeF drawn = source * scale;
            p.drawImage(QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(),
                               drawn.height()),
                        m_picture.image);
            return;
        }
        // A broken picture gets a 12% tint of the ink over the rounded slot, with the broken-image
        // glyph drawn at size 40.
        QColor wash = m_ink;
        wash.setAlphaF(0.12);
        p.fillPath(clip, wash);
        paintGlyph(p, rect(), glyphs::brokenImage, m_ink, 40);
    }

private:
    MessagePicture m_picture;
    QColor m_ink;
};

// Two overlapping ticks: sent, then seen, 5 pixels further right.
class TickPair : public QWidget {
public:
    TickPair(QColor sent, QColor seen) : m_sent(std::move(sent)), m_seen(std::move(seen)) {
        setFixedSize(kTickSize + kTickShift, kTickSize);
        // Mouse events pass through the ticks to the card underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QColor sent() const { return m_sent; }
    QColor seen() const { return m_seen; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The sent tick is painted first, so the seen tick, shifted right, is drawn over the part
        // they share.
        paintGlyph(p, QRectF(0, 0, kTickSize, kTickSize), kTick, m_sent, kTickSize);
        paintGlyph(p, QRectF(kTickShift, 0, kTickSize, kTickSize), kTick, m_seen, kTickSize);
    }

private:
    QColor m_sent;
    QColor m_seen;
};

// The enlarged picture: scaled to fit whole inside its panel.
class PictureDialog : public QWidget {
public:
    explicit PictureDialog(QImage image) : m_image(std::move(image)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // KeepAspectRatio gives the largest size that fits the panel. Example: a 1000x500 image in
        // a 600x600 panel becomes 600x300, drawn at y = 150.
        const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_image);
    }

private:
    QImage m_image;
};

} // namespace

MessageCardWeb::MessageCardWeb(Inputs inputs, QWidget *parent) : QWidget(parent), m_in(std::move(inputs)) {
    // Width expands and height follows width, so layouts holding the card ask heightForWidth.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const core::MessageModel &m = m_in.message;
    // White ink on the company's blue bubble, dark text on the driver's.
    const QColor ink = fromCompany() ? QColor(Qt::white) : palette::color(palette::textDark);

    // The picture may come from messagePicture's shared cache; state none means no picture view is
    // created at all.
    m_picture = messagePicture(m);
    if (m_picture.state != MessagePicture::State::none) {
        m_pictureView = new PictureView(m_picture, ink);
        m_pictureView->setParent(this);
        // The card filters the view's events, so a click on the picture is handled in
        // MessageCardWeb::eventFilter.
        m_pictureView->installEventFilter(this);
    }
    if (!m.mensagem.isEmpty()) {
        m_text = new WrappedText(m.mensagem, fonts::font(15, 400), ink, this);
        m_text->setAlignment(Qt::AlignJustify);
        m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_time = new ElidedLabel(format::chatTime(m.enviadoEm), fonts::font(13, 400), ink, this);
    if (fromCompany()) {
        const QColor orange = palette::color(palette::warningOrange);
        // Each tick turns orange once its flag is set and stays pale before that; the ticks exist
        // only for the company's messages.
        m_ticks = new TickPair(m.enviado ? orange : kPaleTick, m.visualizado ? orange : kPaleTick);
        m_ticks->setParent(this);
    }
}

QColor MessageCardWeb::bubbleColor() const {
    return palette::color(fromCompany() ? palette::primaryBlue : palette::warningOrange);
}

QString MessageCardWeb::timeText() const { return m_time->text(); }

QColor MessageCardWeb::sentTickColor() const {
    // The cast holds because m_ticks is only ever set to a TickPair; with no ticks the result is
    // an invalid QColor.
    return m_ticks ? static_cast<TickPair *>(m_ticks)->sent() : QColor();
}

QColor MessageCardWeb::seenTickColor() const {
    return m_ticks ? static_cast<TickPair *>(m_ticks)->seen() : QColor();
}

// Three (width, geometry) slots, refilled in turn. A hit returns the stored geometry; a miss
// overwrites the slot at m_nextLayout, so the reference returned stays valid only until a later
// miss reaches that slot.
const MessageCardWeb::Geometry &MessageCardWeb::layoutFor(int width) const {
    for (const auto &[w, g] : m_layouts)
        if (w == width) return g;
    auto &slot = m_layouts[m_nextLayout];
    m_nextLayout = (m_nextLayout + 1) % m_layouts.size();
    slot = {width, computeLayout(width)};
    return slot.second;
}

MessageCardWeb::Geometry MessageCardWeb::computeLayout(int width) const {
    Geometry g;
    // room is the card width less both margins and the nip, at least 120; maxContent is 70% of
    // room less the padding, at least 80. Example: width 600 gives room 572 and maxContent
    // int(400.4) - 24 = 376.
    const int room = qMax(120, width - 2 * kMargin - kNip);
    const int maxContent = qMax(80, int(room * 0.7) - 2 * kPadX);
    const int timeWidth = m_time->sizeHint().width();
    const int footerWidth = timeWidth + (m_ticks ? 5 + m_ticks->width() : 0);
    // content starts at the footer's width and grows to the text's natural width and to the
    // picture width. It is then capped at maxContent, but the cap is never below kPictureWidth
    // when there is a picture, so such a bubble is always at least 290 wide inside.
    int content = footerWidth;
    if (m_text) content = qMax(content, m_text->naturalWidth());
    if (m_pictureView) content = qMax(content, kPictureWidth);
    content = qMin(content, qMax(maxContent, m_pictureView ? kPictureWidth : 0));

    // y walks down from the bubble's top padding; each block adds its height and a gap.
    int y = kMargin + kPadY;
    if (m_pictureView) {
        const int w = qMin(kPictureWidth, content);
        // An image keeps the slot's 290:320 proportion at width w; a broken picture always gets
        // kBrokenHeight.
        const int h = m_picture.state == MessagePicture::State::image ? kPictureHeight * w / kPictureWidth
                                                                     : kBrokenHeight;
        g.picture = QRect(0, y, w, h);
        y += h + kBubbleGap;
    }
    if (m_text) {
        // Text takes no more than its natural width, so a short message is not spread across the
        // bubble; heightForWidth at that width gives the wrapped height.
        const int w = qMin(content, m_text->naturalWidth());
        const int h = m_text->heightForWidth(w);
        g.text = QRect(0, y, w, h);
        y += h + 2;
    }
    const int timeHeight = m_time->sizeHint().height();
    g.time = QRect(0, y, timeWidth, timeHeight);
    // The ticks are centred vertically on the time row.
    if (m_ticks) g.ticks = QRect(0, y + (timeHeight - kTickSize) / 2, m_ticks->width(), kTickSize);
    y += timeHeight + kPadY;

    const int bubbleWidth = content + 2 * kPadX;
    // Company bubbles hang from the right, leaving the margin and the nip; driver bubbles start
    // after the left margin and the nip. The bubble runs from kMargin down to y, bottom padding
    // included.
    const int left = fromCompany() ? width - kMargin - kNip - bubbleWidth : kMargin + kNip;
    g.bubble = QRect(left, kMargin, bubbleWidth, y - kMargin);
    const int inner = left + kPadX;
    // Content sits on the bubble's side: right for the company, left for the driver.
    auto place = [&](QRect &r) {
        // Rectangles left null because the block is absent stay null, so place() and the accessors
        // see no block.
        if (r.isNull()) return;
        r.moveLeft(fromCompany() ? inner + content - r.width() : inner);
    };
    place(g.picture);
    place(g.text);
    // The company's footer is right-aligned: the ticks end at the content edge and the time sits 5
    // px to their left. A driver's footer has only the time, at the left.
    if (fromCompany()) {
        const int end = inner + content;
        g.ticks.moveLeft(end - g.ticks.width());
        g.time.moveLeft(g.ticks.left() - 5 - g.time.width());
    } else {
        g.time.moveLeft(inner);
    }
    g.height = y + kMargin;
    return g;
}

int MessageCardWeb::heightForWidth(int width) const { return layoutFor(width).height; }

// The preferred size is taken at a nominal width of 600.
QSize MessageCardWeb::sizeHint() const { return QSize(600, heightForWidth(600)); }

// The height at the narrowest width would be the floor of every list that
// holds the card, however wide it really is; the card's real height comes
// from heightForWidth, so the floor is its height when laid out wide.
QSize MessageCardWeb::minimumSizeHint() const { return QSize(200, heightForWidth(1 << 20)); }

void MessageCardWeb::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void MessageCardWeb::place() {
    // m_bubble stays null until this has run, which paintEvent relies on.
    const Geometry g = layoutFor(width());
    m_bubble = g.bubble;
    if (m_pictureView) m_pictureView->setGeometry(g.picture);
    if (m_text) m_text->setGeometry(g.text);
    m_time->setGeometry(g.time);
    if (m_ticks) m_ticks->setGeometry(g.ticks);
    update();
}

void MessageCardWeb::paintEvent(QPaintEvent *) {
    // Makes sure the children and the bubble are placed before the first paint, even if no resize
    // has run place() yet.
    if (m_bubble.isNull()) place();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b = m_bubble;
    QPainterPath bubble;
    bubble.addRoundedRect(b, kBubbleRadius, kBubbleRadius);
    // The nip at mid-height on the bubble's side.
    const qreal mid = b.center().y();
    QPainterPath nip;
    if (fromCompany()) {
        // The nip is a 14-px-high triangle centred on mid, with its tip kNip outside the bubble.
        // Its base sits 1 px inside the bubble, so the union leaves no seam.
        nip.moveTo(b.right() - 1, mid - 7);
        nip.lineTo(b.right() + kNip, mid);
        nip.lineTo(b.right() - 1, mid + 7);
    } else {
        nip.moveTo(b.left() + 1, mid - 7);
        nip.lineTo(b.left() - kNip, mid);
        nip.lineTo(b.left() + 1, mid + 7);
    }
    nip.closeSubpath();
    // Uniting the paths lets a single fill cover the bubble and the nip with no overlapping
    // antialiased edges.
    p.fillPath(bubble.united(nip), bubbleColor());
}

bool MessageCardWeb::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_pictureView && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left-button release inside the view counts, so pressing and dragging off the
        // picture does nothing. The event is consumed only when it opens the picture.
        if (mouse->button() == Qt::LeftButton && m_pictureView->rect().contains(mouse->position().toPoint())) {
            openPicture();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

LayerHandle MessageCardWeb::openPicture() {
    // An absent or broken picture has nothing to enlarge.
    if (m_picture.state != MessagePicture::State::image) return {};
    OverlayHost *host = OverlayHost::of(this);
    // When OverlayHost::of finds no host for the card, no layer can be opened.
    if (!host) return {};
    LayerOptions options;
    options.dismissible = true;
    options.placement = placement::relative(0.5, 0.9);
    return host->open(new PictureDialog(m_picture.image), options);
}

namespace {

// The day between two grey lines, centred in a row as wide as the thread.
class DaySeparator : public QWidget {
public:
    explicit DaySeparator(QString label) : m_label(std::move(label)) {
        setFixedHeight(DateMessageCard::kSeparatorHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The day text also serves as the accessible name, since the row is only painted.
        setAccessibleName(m_label);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont f = fonts::font(12, 400);
        // The label width has 2 px of slack, and a 100-wide slot sits on each side. Example: width
        // 400 and label 80 give total 280 and left 60, so the lines run 110–150 and 250–290 and
        // the label 160–240.
        const qreal labelWidth = QFontMetricsF(f).horizontalAdvance(m_label) + 2;
        const qreal total = 100 + labelWidth + 100;
        const qreal left = (width() - total) / 2;
        const qreal y = height() / 2.0;
        p.setPen(QPen(palette::color(palette::idleBorderGrey), 2));
        // Each line sits in a 100-wide slot: 50 of inset outside, 10 inside.
        p.drawLine(QPointF(left + 50, y), QPointF(left + 90, y));
        p.drawLine(QPointF(left + 100 + labelWidth + 10, y), QPointF(left + 100 + labelWidth + 50, y));
        p.setFont(f);
        p.setPen(palette::color(palette::textDark));
        p.drawText(QRectF(left + 100, 0, labelWidth, height()), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
};

} // namespace

// No margins or spacing, so the 40-px separator sits directly on top of the bubble's card.
DateMessageCard::DateMessageCard(Inputs inputs, QWidget *parent) : QWidget(parent), m_in(std::move(inputs)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DaySeparator(dayText()));
    // The card gets its parent when it is added to the column's layout.
    m_card = new MessageCardWeb({m_in.message});
    column->addWidget(m_card);
}

QString DateMessageCard::dayText() const {
    // With an invalid date the label is empty, and the separator draws only its two lines.
    return m_in.date.isValid() ? format::dayLabel(m_in.date.toLocalTime().date()) : QString();
}

} // namespace design
