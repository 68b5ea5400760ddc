/*
 * Loads the bundled brand pictures and keeps them in QPixmapCache, either whole through pixmap()
 * or scaled down to a box through fitted(), keyed by path and box size. prepareStartPageArt starts
 * the scaling of the start-page pictures on a pool thread and stores each QFuture in preparing().
 * fitted takes a matching future instead of decoding the picture itself. paintStartPageArt draws
 * the trucks in the bottom-right corner and the logo at its fixed rectangle, then drops any
 * futures that are left. preparing() is read and written on the GUI thread only.
 */
#include "design_system/look/brand_images.h"

#include <QFuture>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace design::brand {

QStringList allImagePaths() {
    QStringList paths;
    for (const char *p : {kDrovanaIcon, kHouseIcon, kSupportChatIcon, kLogo, kLogoBlue, kTrucks,
                          kPersonPlaceholder, kCompanyPlaceholder, kChatBackground})
        paths << QString::fromLatin1(p);
    return paths;
}

// On a cache miss the picture is loaded and inserted. If the cache later evicts it, the next call
// loads it again.
QPixmap pixmap(const char *path) {
    const QString key = QString::fromLatin1(path);
    QPixmap result;
    if (!QPixmapCache::find(key, &result)) {
        result.load(key);
        QPixmapCache::insert(key, result);
    }
    return result;
}

namespace {

// Builds the cache key from the path and the box size, for example "<path>@180x180", so each box
// size is cached separately.
QString fittedKey(const char *path, const QSize &box) {
    return QStringLiteral("%1@%2x%3").arg(QLatin1String(path)).arg(box.width()).arg(box.height());
}

// Only scales down. A picture that already fits is returned at its own size, and a path that fails
// to load gives a null image.
QImage fittedImage(const char *path, const QSize &box) {
    QImage image(QString::fromLatin1(path));
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Pictures being fitted on a worker, by key (GUI thread only).
QHash<QString, QFuture<QImage>> &preparing() {
    static QHash<QString, QFuture<QImage>> futures;
    return futures;
}

// The box is half the page width, and 60 % of the page height when the page is wider than 600 px,
// 40 % otherwise. For example, 1200x800 gives 600x480, and 500x800 gives 250x320.
QSize trucksBox(int width, int height) { return QSize(width / 2, int(height * (width > 600 ? 0.6 : 0.4))); }

// Scaled once for the largest window the screen holds, in its pixels,
// instead of keeping the 900x1100 source; each paint scales that copy.
QSize largestTrucksBox(const QScreen *screen, qreal ratio) {
    const QSize most = screen->size() * ratio;
    // expandedTo keeps the box at least 1x1, so a screen that reports a zero size never asks for
    // an empty scale.
    return trucksBox(most.width(), most.height()).expandedTo(QSize(1, 1));
}

} // namespace

QPixmap fitted(const char *path, const QSize &box) {
    const QString key = fittedKey(path, box);
    QPixmap result;
    if (QPixmapCache::find(key, &result)) return result;
    // take() removes the future from the hash, so each prepared result is used once. result()
    // blocks until the worker has finished.
    const QFuture<QImage> prepared = preparing().take(key);
    QImage image = prepared.isValid() ? prepared.result() : fittedImage(path, box);
    // A failed picture is not cached, so the next paint tries to load it again.
    if (image.isNull()) return {};
    result = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, result);
    return result;
}

void prepareStartPageArt() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const qreal ratio = screen->devicePixelRatio();
    const std::pair<const char *, QSize> pictures[] = {{kTrucks, largestTrucksBox(screen, ratio)},
                                                       {kLogo, startPageLogoRect().size() * ratio}};
    for (const auto &[path, box] : pictures) {
        const QString key = fittedKey(path, box);
        // On a pool thread the scaling runs on that one thread, not on a pool of its own.
        if (!preparing().contains(key)) preparing().insert(key, QtConcurrent::run(fittedImage, path, box));
    }
}

void paintStartPageArt(QPainter &p, const QWidget *page) {
    const int width = page->width(), height = page->height();
    const qreal ratio = page->devicePixelRatioF();
    const QPixmap trucks = fitted(kTrucks, largestTrucksBox(page->screen(), ratio));
    if (!trucks.isNull()) {
        // The copy fitted for the whole screen is scaled again to the current page's box and
        // anchored to the bottom-right corner.
        const QSize drawn = trucks.size().scaled(trucksBox(width, height), Qt::KeepAspectRatio);
        p.drawPixmap(QRect(QPoint(width - drawn.width(), height - drawn.height()), drawn), trucks);
    }
    const QRect logoRect = startPageLogoRect();
    const QPixmap logo = fitted(kLogo, logoRect.size() * ratio);
    if (!logo.isNull()) {
        // The pixmap is in device pixels but is drawn into the logical logo rectangle. For
        // example, at ratio 2 a 360x360 copy fills the 180x180 rectangle.
        const QSize drawn = logo.size().scaled(logoRect.size(), Qt::KeepAspectRatio);
        p.drawPixmap(QRect(logoRect.topLeft(), drawn), logo);
    }
    // What was fitted ahead for another screen or box would otherwise wait for nobody.
    preparing().clear();
}

} // namespace design::brand
