/*
 * Shared drawing and widgets for list cards: a panel painter with a pixmap cache, a divider, two
 * round button factories, a cover picture, caches for decoded pictures and tinted marks, and a
 * tappable, focusable card base. Most of it trades memory for paint time. Panels and covers go
 * through QPixmapCache, keyed by every input that changes their pixels; decoded pictures go
 * through a bounded QCache, and marks through a static hash that is never cleared. TappableCard
 * turns a left click released inside it, or an accepted key, into one tapped signal.
 */
#include "design_system/widgets/desktop/cards/card_parts.h"

#include "design_system/look/brand_images.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/simple_icon_button.h"
#include "design_system/widgets/shared/painted_button.h"

#include <QBuffer>
#include <QCache>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace design {

namespace {

// Draws with the stroke inset by half its width so it stays inside the rect. save and restore keep
// the caller's painter state, and a zero width or transparent border draws the fill only.
void drawCardPanel(QPainter &p, const QRectF &rect, const QColor &fill, qreal radius, const QColor &border,
                   qreal borderWidth) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = borderWidth / 2;
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, fill);
    if (borderWidth > 0 && border.alpha() > 0) {
        p.setPen(QPen(border, borderWidth));
        p.drawPath(path);
    }
    p.restore();
}

} // namespace

// A list's cards share a few sizes: each panel is drawn once per size and
// look, and copied after, since filling a rounded path at every paint was
// most of a long list's scrolling. What does not fit that (a turned or
// scaled painter, half pixels, a dialog's large panel) is drawn as it is.
void paintCardPanel(QPainter &p, const QRectF &rect, const QColor &fill, qreal radius, const QColor &border,
                    qreal borderWidth) {
    const QTransform &t = p.worldTransform();
    // With no device the ratio falls back to 1; a 300 by 80 panel at ratio 2 becomes a 600 by 160
    // pixmap.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (rect.size() * ratio).toSize();
    // The copy is only reused when it lands on whole pixels: an integer rect and a transform that
    // is at most an integer translation.
    const bool whole = rect == QRectF(rect.toRect()) && t.type() <= QTransform::TxTranslate &&
                       t.dx() == qRound(t.dx()) && t.dy() == qRound(t.dy());
    // Other composition modes, empty sizes and panels above 800,000 device pixels are painted
    // directly: 1000 by 800 is still cached, 1001 by 800 is not.
    if (!whole || p.compositionMode() != QPainter::CompositionMode_SourceOver || pixels.isEmpty() ||
        qint64(pixels.width()) * pixels.height() > 800'000) {
        drawCardPanel(p, rect, fill, radius, border, borderWidth);
        return;
    }
    // The key holds every input that changes the pixels, so cards of equal size and look share one
    // pixmap.
    const QString key = QStringLiteral("panel/%1x%2@%3/%4/%5/%6/%7")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(ratio)
                            .arg(fill.rgba())
                            .arg(radius)
                            .arg(border.rgba())
                            .arg(borderWidth);
    QPixmap made;
    // QPixmapCache may drop entries, so a miss simply draws the panel again and reinserts it.
    if (!QPixmapCache::find(key, &made)) {
        made = QPixmap(pixels);
        made.setDevicePixelRatio(ratio);
        made.fill(Qt::transparent);
        QPainter onto(&made);
        // Drawn at the origin in logical units; the device pixel ratio set above maps them onto
        // the larger pixmap.
        drawCardPanel(onto, QRectF(QPointF(0, 0), rect.size()), fill, radius, border, borderWidth);
        onto.end();
        QPixmapCache::insert(key, made);
    }
    p.drawPixmap(rect.topLeft(), made);
}

// 30 px wide and as tall as its row, ignoring the mouse.
VerticalDivider::VerticalDivider(QWidget *parent) : QWidget(parent) {
    setFixedWidth(30);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VerticalDivider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette::color(palette::mutedGrey), 0.4));
    const qreal x = width() / 2.0;
    // A thin line kept 10 px from the top and bottom of the row.
    p.drawLine(QPointF(x, 10), QPointF(x, height() - 10));
}

SimpleIconButton *roundActionButton(const Glyph &icon, const QString &toolTip, Callback onTap, QWidget *parent) {
    const QColor orange = palette::color(palette::warningOrange);
    // Radius 50 is capped by SimpleIconButton at half the 39 px inset side, so the button is a
    // circle; the border matches the fill.
    return new SimpleIconButton({.height = 40, .width = 40, .fillColor = orange, .iconColor = Qt::white,
                                 .borderColor = orange, .iconSize = 20, .radius = 50, .icon = icon,
                                 .tooltip = toolTip, .onTap = std::move(onTap)},
                                parent);
}

SimpleIconButton *chevronButton(Callback onTap, QWidget *parent) {
    // Transparent fill and the default transparent border, so only the chevron is drawn; the empty
    // tool tip also gives an empty accessible name.
    return new SimpleIconButton({.height = 40, .width = 40, .fillColor = Qt::transparent,
                                 .iconColor = palette::color(palette::mutedGrey), .iconSize = 20, .radius = 50,
                                 .icon = glyphs::forwardChevron, .tooltip = {}, .onTap = std::move(onTap)},
                                parent);
}

CoverPicture::CoverPicture(QPixmap picture, Look look, QWidget *parent)
    : QWidget(parent), m_picture(std::move(picture)), m_look(look) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CoverPicture::paintEvent(QPaintEvent *) {
    // An empty widget size yields a null pixmap, and nothing is painted.
    const QPixmap made = shaped();
    if (made.isNull()) return;
    QPainter p(this);
    p.drawPixmap(0, 0, made);
}

// Drawn once per picture, size and look, and shared by every card showing
// it: clipping to a rounded path and scaling smoothly at each paint was most
// of a long list's scrolling.
QPixmap CoverPicture::shaped() const {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty()) return {};
    // The key includes the picture's cacheKey, so the same pixmap at the same size and look is
    // drawn once for every card.
    const QString key = QStringLiteral("cover/%1/%2x%3@%4/%5/%6/%7/%8")
                            .arg(m_picture.cacheKey())
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(ratio)
                            .arg(m_look.clipRadius)
                            .arg(m_look.borderColor.rgba())
                            .arg(m_look.borderRadius)
                            .arg(m_look.borderGap);
    QPixmap made;
    if (QPixmapCache::find(key, &made)) return made;
    made = QPixmap(pixels);
    made.setDevicePixelRatio(ratio);
    made.fill(Qt::transparent);
    QPainter p(&made);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(QPointF(0, 0), QSizeF(size()));
    const QRectF outer = area.adjusted(0.5, 0.5, -0.5, -0.5);
    // The picture sits inside the gap, while the border runs half a pixel in from the outer edge
    // so the 1 px line is crisp.
    const QRectF inner = area.adjusted(m_look.borderGap, m_look.borderGap, -m_look.borderGap, -m_look.borderGap);
    // A null picture, or a gap of at least half the size, leaves only the border.
    if (!m_picture.isNull() && !inner.isEmpty()) {
        QPainterPath clip;
        clip.addRoundedRect(inner, m_look.clipRadius, m_look.clipRadius);
        p.save();
        p.setClipPath(clip);
        // Cover: the smaller scale that still fills the rectangle, centred.
        const QSizeF source = m_picture.deviceIndependentSize();
        // Example: a 400 by 200 source in a 100 by 100 area gives scales 0.25 and 0.5. 0.5 wins,
        // so the picture is drawn 200 by 100 starting 50 px left of the area, and the clip cuts
        // the sides.
        const qreal scale = qMax(inner.width() / source.width(), inner.height() / source.height());
        const QSizeF drawn = source * scale;
        p.drawPixmap(QRectF(inner.center().x() - drawn.width() / 2, inner.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height()),
                     m_picture, QRectF(QPointF(0, 0), m_picture.size()));
        p.restore();
    }
    if (m_look.borderColor.alpha() > 0) {
        QPainterPath border;
        border.addRoundedRect(outer, m_look.borderRadius, m_look.borderRadius);
        p.setPen(QPen(m_look.borderColor, 1));
        p.drawPath(border);
    }
    p.end();
    QPixmapCache::insert(key, made);
    return made;
}

QPixmap pictureOrPlaceholder(const QByteArray &bytes, const char *placeholderPath) {
    if (!bytes.isEmpty()) {
        QPixmap picture;
        if (picture.loadFromData(bytes)) return picture;
    }
    // Bytes that hold no picture are treated like no picture at all.
    return brand::pixmap(placeholderPath);
}

namespace {

// Decodes only as many pixels as needed. When the stored picture is larger than the wanted size in
// either direction, the reader scales it to cover that size while keeping its shape: 1200 by 800
// stored, at size 100 by 100 and ratio 2, becomes 300 by 200. Smaller pictures are decoded as they
// are.
QPixmap decodedAt(const QByteArray &bytes, QSize size) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The ratio is the application's, not a particular screen's; it falls back to 1 with no
    // application object.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QSize want = (QSizeF(size) * ratio).toSize();
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty() && want.isValid() &&
        (stored.width() > want.width() || stored.height() > want.height()))
        reader.setScaledSize(stored.scaled(want, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull()) return {};
    QPixmap picture = QPixmap::fromImage(std::move(image));
    // Ratio 1 makes the device independent size equal the pixel size: 300 by 200 in the example.
    picture.setDevicePixelRatio(1.0);
    return picture;
}

// Pictures decoded lately, by their bytes (shared with the records, not
// copied) and size: the cards of one person, built again as a list scrolls,
// decode the picture once and share it. Bounded by what the bytes and the
// pictures hold together.
struct DecodedPictures {
    struct Key {
        QByteArray bytes;
        QSize size;
        // Sizes are compared first as the cheaper test; equal keys need equal bytes, not only the
        // same buffer.
        bool operator==(const Key &o) const { return size == o.size && bytes == o.bytes; }
    };
    friend size_t qHash(const Key &k, size_t seed = 0) { return qHashMulti(seed, k.bytes, k.size.width(), k.size.height()); }
    // Capacity in the cost units used below: encoded bytes plus decoded pixels, about 6 MiB in
    // all.
    QCache<Key, QPixmap> pictures{6 * 1024 * 1024};
};

} // namespace

QPixmap pictureOrPlaceholder(const QByteArray &bytes, const char *placeholderPath, QSize size) {
    if (!bytes.isEmpty()) {
        // One cache for the whole program, created on first use.
        static DecodedPictures decoded;
        const DecodedPictures::Key key{bytes, size};
        if (const QPixmap *known = decoded.pictures.object(key)) return *known;
        QPixmap picture = decodedAt(bytes, size);
        // A failed decode is not cached, so the same bytes are tried again on the next call before
        // falling back to the placeholder.
        if (!picture.isNull()) {
            // Counts the encoded bytes plus four bytes a pixel: 50,000 bytes decoding to 300 by
            // 200 cost 290,000.
            const qsizetype cost = bytes.size() + qsizetype(picture.width()) * picture.height() * 4;
            // QCache takes the heap copy and deletes it on eviction; a picture costlier than the
            // whole capacity is not kept, but the returned copy is still valid.
            decoded.pictures.insert(key, new QPixmap(picture), cost);
            return picture;
        }
    }
    return brand::pixmap(placeholderPath);
}

// Turns a brand image into a single-colour mark. The most common opaque colour is taken as the
// background, and each pixel gets the given colour with an alpha set by how far it is from that
// background. Results stay in a static hash, keyed by path, colour and tone, for the life of the
// program.
QPixmap monochromeMark(const char *path, const QColor &color, MarkTone tone) {
    static QHash<QString, QPixmap> made;
    const QString key = QString::fromLatin1(path) + color.name(QColor::HexArgb) + QString::number(int(tone));
    if (const auto found = made.constFind(key); found != made.constEnd()) return *found;
    QImage image = brand::pixmap(path).toImage().convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    // Samples every second pixel each way, counting only fully opaque ones.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb px = image.pixel(x, y);
            // The mask clears the low four bits of each colour channel, so close shades count as
            // one colour; alpha stays.
            if (qAlpha(px) == 255) ++counts[px & 0xFFF0F0F0];
        }
    // With no opaque pixel the background stays 0; on a tie, whichever colour the hash visits
    // first wins.
    QRgb background = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) best = it.value(), background = it.key();
    QImage mark(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            // The sum of channel differences, from 0 to 765.
            const int distance = qAbs(qRed(px) - qRed(background)) + qAbs(qGreen(px) - qGreen(background)) +
                                 qAbs(qBlue(px) - qBlue(background));
            // A soft edge: colours close to the background fade out.
            int strength = qBound(0, (distance - 110) * 255 / 120, 255);
            if (tone == MarkTone::Shaded) {
                // Shaded also keeps only pixels darker than the background. A pixel 85 levels
                // darker gives 75 × 255 / 150 = 127, and lighter pixels vanish.
                const int darker = qGray(background) - qGray(px);
                strength = qMin(strength, qBound(0, (darker - 10) * 255 / 150, 255));
            }
            QColor c = color;
            // Alpha multiplies the source alpha, the strength and the colour's alpha: 255, 127 and
            // an opaque colour give 127.
            c.setAlpha(qAlpha(px) * strength / 255 * color.alpha() / 255);
            mark.setPixelColor(x, y, c);
        }
    QPixmap out = QPixmap::fromImage(mark);
    made.insert(key, out);
    return out;
}

// A pointing cursor, and focus by both Tab and click.
TappableCard::TappableCard(QWidget *parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

bool TappableCard::event(QEvent *event) {
    // The widget paints itself first, so the ring is drawn over its finished content.
    const bool handled = QWidget::event(event);
    // The ring goes over whatever the card painted.
    if (event->type() == QEvent::Paint && m_focusRing) {
        QPainter p(this);
        paintFocusRing(p, QRectF(rect()), 10, Qt::white);
    }
    return handled;
}

void TappableCard::keyPressEvent(QKeyEvent *event) {
    // Keys accepted by tapsFocused tap the card; repeats from a held key are consumed without
    // tapping again.
    if (tapsFocused(*event)) {
        event->accept();
        if (!event->isAutoRepeat()) Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TappableCard::focusInEvent(QFocusEvent *event) {
    // The ring shows only for focus gained without the mouse, such as by Tab.
    m_focusRing = event->reason() != Qt::MouseFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void TappableCard::focusOutEvent(QFocusEvent *event) {
    m_focusRing = false;
    update();
    QWidget::focusOutEvent(event);
}

void TappableCard::mousePressEvent(QMouseEvent *event) {
    // Only a left press arms a tap; every press is accepted so it does not reach the parent.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TappableCard::mouseReleaseEvent(QMouseEvent *event) {
    // A tap needs a left press and a left release inside the card. Releasing outside cancels, and
    // any release disarms.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap) Q_EMIT tapped();
}

} // namespace design
