// Draws the brand and placeholder pictures bundled under resources/.
// Run `design-brand-art <resources folder>` after changing a drawing; the PNGs
// are committed so the build never draws them.
#include <QGuiApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

// The shared palette. The Deep variants serve as gradient ends and stroke colours.
const QColor kBlue(0x26, 0x3A, 0x96);
const QColor kBlueDeep(0x1A, 0x28, 0x6E);
const QColor kOrange(0xFF, 0xB2, 0x3F);
const QColor kOrangeDeep(0xF2, 0x8C, 0x1E);
const QColor kWhite(Qt::white);

// A transparent premultiplied canvas, so everything outside the drawn shapes stays transparent in
// the saved PNG.
QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Antialiasing smooths the curved edges of the ellipses and rounded shapes.
void smooth(QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// A side view of a truck (cab at the right) in a unit box 100 x 50; the wheels
// are left as holes so the silhouette reads on any fill.
QPainterPath truckBody() {
    QPainterPath body;
    body.addRoundedRect(QRectF(0, 4, 62, 34), 3, 3);        // cargo box
    QPainterPath cab;
    cab.moveTo(65, 14);
    cab.lineTo(84, 14);
    cab.quadTo(88, 14, 90, 18);
    cab.lineTo(98, 28);
    cab.quadTo(100, 30, 100, 33);
    cab.lineTo(100, 40);
    cab.quadTo(100, 42, 98, 42);
    cab.lineTo(65, 42);
    cab.closeSubpath();
    body.addPath(cab);
    body.addRect(QRectF(0, 36, 100, 6));                     // chassis
    QPainterPath window;
    window.moveTo(76, 18);
    window.lineTo(85, 18);
    window.lineTo(92, 27);
    window.lineTo(76, 27);
    window.closeSubpath();
    QPainterPath wheels;
    // The wheel holes have radius 8.5 around the same centres where wheelsPath draws wheels of
    // radius 6.5, which leaves a 2-unit gap between body and wheel.
    for (qreal x : {16.0, 30.0, 84.0}) wheels.addEllipse(QPointF(x, 42), 8.5, 8.5);
    return body.subtracted(window).subtracted(wheels);
}

QPainterPath wheelsPath() {
    QPainterPath wheels;
    for (qreal x : {16.0, 30.0, 84.0}) {
        QPainterPath w;
        w.addEllipse(QPointF(x, 42), 6.5, 6.5);
        QPainterPath hub;
        hub.addEllipse(QPointF(x, 42), 2.5, 2.5);
        // The hub is cut out of each wheel, so each wheel is a ring.
        wheels.addPath(w.subtracted(hub));
    }
    return wheels;
}

void drawTruck(QPainter &p, const QRectF &box, const QColor &body, const QColor &wheel) {
    p.save();
    p.translate(box.topLeft());
    // The height is divided by 51 because the wheel holes reach y = 42 + 8.5 = 50.5. For example,
    // a 79.2 x 40.8 box scales by 0.792 x 0.8.
    p.scale(box.width() / 100.0, box.height() / 51.0);
    // No pen is set, so only fills are drawn, and the body and the wheels each get their own
    // brush.
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawPath(truckBody());
    p.setBrush(wheel);
    p.drawPath(wheelsPath());
    p.restore();
}

// The brand mark: a blue rounded square with a white truck on an orange road.
void drawMark(QPainter &p, const QRectF &r) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, kBlue.lighter(118));
    g.setColorAt(1, kBlueDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The corner radius is 22% of the width, so a 120 px mark gets 26.4 px corners.
    p.drawRoundedRect(r, r.width() * 0.22, r.width() * 0.22);
    // u is a hundredth of the width, so every coordinate below is a percentage of the square. This
    // assumes r is square.
    const qreal u = r.width() / 100.0;
    // road swoosh
    QPainterPath road;
    // The road is a band between two quadratic curves from 12% to 88% of the width, 7 units thick
    // at each end.
    road.moveTo(r.left() + 12 * u, r.top() + 76 * u);
    road.quadTo(r.left() + 50 * u, r.top() + 66 * u, r.left() + 88 * u, r.top() + 74 * u);
    road.lineTo(r.left() + 88 * u, r.top() + 81 * u);
    road.quadTo(r.left() + 50 * u, r.top() + 73 * u, r.left() + 12 * u, r.top() + 83 * u);
    road.closeSubpath();
    p.setBrush(kOrange);
    p.drawPath(road);
    // The wheels are orange like the road, so they read against the white body.
    drawTruck(p, QRectF(r.left() + 17 * u, r.top() + 28 * u, 66 * u, 34 * u), kWhite, kOrange);
}

QImage drovanaIcon() {
    // A 120 px mark on a 128 px canvas leaves a 4 px transparent margin.
    QImage img = canvas(128, 128);
    QPainter p(&img);
    smooth(p);
    drawMark(p, QRectF(4, 4, 120, 120));
    return img;
}

QImage houseIcon() {
    QImage img = canvas(128, 128);
    QPainter p(&img);
    smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE9, 0xEC, 0xF7));
    p.drawEllipse(QRectF(2, 2, 124, 124));
    // warehouse: a pitched roof over a wide body with a roll-up door
    QPainterPath shed;
    shed.moveTo(22, 56);
    shed.lineTo(64, 30);
    shed.lineTo(106, 56);
    shed.lineTo(106, 98);
    shed.lineTo(22, 98);
    shed.closeSubpath();
    p.setBrush(kBlue);
    p.drawPath(shed);
    p.setBrush(kOrange);
    p.drawRoundedRect(QRectF(44, 64, 40, 34), 3, 3);
    p.setPen(QPen(kOrangeDeep, 2.2));
    // Slat lines every 7 px give y = 71, 78, 85 and 92, which is four lines across the door.
    for (int y = 71; y < 98; y += 7) p.drawLine(QPointF(47, y), QPointF(81, y));
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawRect(QRectF(58, 44, 12, 8));
    return img;
}

QImage supportChatIcon() {
    QImage img = canvas(128, 128);
    QPainter p(&img);
    smooth(p);
    QLinearGradient g(0, 0, 0, 128);
    g.setColorAt(0, QColor(0x7F, 0xBF, 0x4A));
    g.setColorAt(1, QColor(0x55, 0x8C, 0x2B));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(4, 4, 120, 120));
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(28, 34, 72, 50), 20, 20);
    QPainterPath tail;
    tail.moveTo(40, 76);
    tail.lineTo(34, 98);
    tail.lineTo(58, 82);
    tail.closeSubpath();
    p.setBrush(kWhite);
    // united merges the bubble and the tail into one outline, so no seam shows between them.
    p.drawPath(bubble.united(tail));
    p.setBrush(QColor(0x55, 0x8C, 0x2B));
    // The dots are spaced 16 apart around x = 64 and y = 59, which are the bubble's centre
    // (28–100, 34–84).
    for (int x : {48, 64, 80}) p.drawEllipse(QPointF(x, 59), 5, 5);
    return img;
}

QImage logo(bool blueOnly) {
    QImage img = canvas(512, 512);
    QPainter p(&img);
    smooth(p);
    // The blueOnly variant draws a white tile with an inset blue tile, a white truck with blue
    // wheels and a straight white road bar. The other variant draws the gradient mark with a 16 px
    // margin.
    if (blueOnly) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawRoundedRect(QRectF(0, 0, 512, 512), 110, 110);
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(36, 36, 440, 440), 96, 96);
        // u = 4.4 makes these percentages match drawMark's layout inside the 440 px blue tile.
        const qreal u = 440 / 100.0;
        drawTruck(p, QRectF(36 + 17 * u, 36 + 30 * u, 66 * u, 34 * u), kWhite, kBlue);
        p.setBrush(kWhite);
        QPainterPath road;
        // The road bar spans 14% to 86% of the tile width.
        road.addRoundedRect(QRectF(36 + 14 * u, 36 + 74 * u, 72 * u, 6 * u), 3 * u, 3 * u);
        p.drawPath(road);
    } else {
        drawMark(p, QRectF(16, 16, 480, 480));
    }
    return img;
}

QImage trucksScene() {
    const int w = 900, h = 1100;
    // The image is not cleared first because the sky gradient fills every pixel.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    smooth(p);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x1F, 0x30, 0x82));
    sky.setColorAt(0.62, QColor(0x3B, 0x55, 0xC2));
    sky.setColorAt(1, QColor(0x26, 0x3A, 0x96));
    p.fillRect(img.rect(), sky);
    // sun
    QRadialGradient sun(QPointF(640, 300), 260);
    sun.setColorAt(0, QColor(0xFF, 0xC8, 0x6A));
    sun.setColorAt(0.45, QColor(0xFF, 0xB2, 0x3F, 200));
    sun.setColorAt(1, QColor(0xFF, 0xB2, 0x3F, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(640, 300), 260, 260);
    p.setBrush(kOrange);
    p.drawEllipse(QPointF(640, 300), 110, 110);
    // hills
    auto hill = [&](qreal base, qreal amp, const QColor &c, qreal phase) {
        QPainterPath path;
        path.moveTo(0, h);
        path.lineTo(0, base);
        // Because of the <= test, the last sample lands exactly on x = 900.
        for (int x = 0; x <= w; x += 10)
            path.lineTo(x, base - amp * std::sin((x / qreal(w)) * 3.1 + phase));
        path.lineTo(w, h);
        path.closeSubpath();
        p.setBrush(c);
        p.drawPath(path);
    };
    // The farther, paler hill is drawn first so the nearer, darker one overlaps it.
    hill(620, 70, QColor(0x2B, 0x42, 0xA8), 0.4);
    hill(700, 50, QColor(0x22, 0x35, 0x8A), 1.6);
    // road
    p.setBrush(QColor(0x16, 0x20, 0x55));
    // The road runs from y = 760 to the bottom, with a darker 14 px strip along its top edge.
    p.drawRect(QRectF(0, 760, w, 340));
    p.setBrush(QColor(0x10, 0x18, 0x42));
    p.drawRect(QRectF(0, 760, w, 14));
    p.setBrush(kOrange);
    // Dashes are 90 px long every 150 px, starting at -40 so the first one is cut by the left
    // edge. That gives x = -40 … 860, seven dashes.
    for (int x = -40; x < w; x += 150) p.drawRoundedRect(QRectF(x, 915, 90, 12), 6, 6);
    // trucks, the near one large
    drawTruck(p, QRectF(470, 650, 300, 153), QColor(0xE9, 0xEC, 0xF7), QColor(0x16, 0x20, 0x55));
    drawTruck(p, QRectF(60, 800, 560, 286), kWhite, QColor(0x16, 0x20, 0x55));
    p.setBrush(kOrange);
    // This orange stripe lies on the near truck's cargo box, which scales by 5.6 and so reaches x
    // ≈ 407.
    p.drawRoundedRect(QRectF(60 + 20, 800 + 40, 300, 26), 13, 13);
    return img;
}

QImage personPlaceholder() {
    QImage img = canvas(256, 256);
    QPainter p(&img);
    smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE4, 0xE7, 0xF0));
    p.drawEllipse(QRectF(0, 0, 256, 256));
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, 256, 256));
    // The clip cuts the shoulder ellipse, which extends to y = 330, at the edge of the round disc.
    p.setClipPath(clip);
    p.setBrush(QColor(0xA9, 0xB1, 0xC9));
    p.drawEllipse(QPointF(128, 100), 46, 46);
    p.drawEllipse(QRectF(40, 160, 176, 170));
    return img;
}

QImage companyPlaceholder() {
    QImage img = canvas(256, 256);
    QPainter p(&img);
    smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE4, 0xE7, 0xF0));
    p.drawRoundedRect(QRectF(0, 0, 256, 256), 40, 40);
    p.setBrush(QColor(0xA9, 0xB1, 0xC9));
    p.drawRoundedRect(QRectF(62, 46, 92, 170), 6, 6);     // tower
    p.drawRoundedRect(QRectF(150, 100, 50, 116), 6, 6);   // annex
    p.setBrush(QColor(0xE4, 0xE7, 0xF0));
    // The windows are painted in the background colour so they look cut out of the building.
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRoundedRect(QRectF(76 + col * 24, 62 + row * 26, 14, 14), 2, 2);
    for (int row = 0; row < 3; ++row) p.drawRoundedRect(QRectF(168, 116 + row * 26, 14, 14), 2, 2);
    p.drawRoundedRect(QRectF(96, 188, 24, 28), 3, 3);      // door
    p.setBrush(QColor(0xA9, 0xB1, 0xC9));
    p.drawRoundedRect(QRectF(40, 214, 176, 8), 4, 4);
    return img;
}

QImage chatBackground() {
    const int w = 800, h = 800;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // The background is opaque, unlike the canvas-based icons.
    img.fill(QColor(0xF4, 0xF5, 0xFA));
    QPainter p(&img);
    smooth(p);
    // An alpha of 22 keeps the pattern faint behind the chat.
    const QColor ink(0x26, 0x3A, 0x96, 22);
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            // Odd rows shift 50 px right to stagger the pattern. Their last cell spills past the
            // 800 px edge and is cut off.
            const qreal x = col * 100 + (row % 2) * 50 + 14;
            const qreal y = row * 100 + 22;
            // (row + col) % 3 rotates through a truck, a bubble and a dot along each diagonal.
            if ((row + col) % 3 == 0) {
                // A transparent wheel brush draws nothing, so the wheels show only as holes in the
                // faint body.
                drawTruck(p, QRectF(x, y, 56, 29), ink, Qt::transparent);
            } else if ((row + col) % 3 == 1) {
                QPainterPath bubble;
                bubble.addRoundedRect(QRectF(x + 6, y, 44, 28), 10, 10);
                QPainterPath tail;
                tail.moveTo(x + 14, y + 22);
                tail.lineTo(x + 10, y + 36);
                tail.lineTo(x + 26, y + 26);
                p.setBrush(ink);
                p.drawPath(bubble.united(tail));
            } else {
                p.setBrush(QColor(0xFF, 0xB2, 0x3F, 40));
                p.drawEllipse(QPointF(x + 26, y + 16), 7, 7);
            }
        }
    }
    return img;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    // A missing folder argument exits with 2, and a failed write exits with 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: design-brand-art <resources folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates the output folder itself, so the saves below do not fail on a missing
    // directory.
    QDir().mkpath(out.filePath(QStringLiteral("icons")));
    QDir().mkpath(out.filePath(QStringLiteral("images")));
    // Every image is drawn while this table is built, before any file is written.
    const struct { const char *path; QImage image; } images[] = {
        {"icons/drovana_icon.png", drovanaIcon()},
        {"icons/house_icon.png", houseIcon()},
        {"icons/whatsapp.png", supportChatIcon()},
        {"images/logo.png", logo(false)},
        {"images/logo_azul.png", logo(true)},
        {"images/caminhoes_web.png", trucksScene()},
        {"images/usuario.png", personPlaceholder()},
        {"images/empresa.png", companyPlaceholder()},
        {"images/chat_background.png", chatBackground()},
    };
    for (const auto &entry : images) {
        const QString path = out.filePath(QString::fromLatin1(entry.path));
        // Writing stops at the first failed save, and files saved before it stay on disk.
        if (!entry.image.save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
