#include "design_system/look/brand_images.h"

#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QWidget>

namespace design::brand {

QStringList allImagePaths() {
    QStringList paths;
    for (const char *p : {kDrovanaIcon, kHouseIcon, kSupportChatIcon, kLogo, kLogoBlue, kTrucks,
                          kPersonPlaceholder, kCompanyPlaceholder, kChatBackground})
        paths << QString::fromLatin1(p);
    return paths;
}

QPixmap pixmap(const char *path) {
    const QString key = QString::fromLatin1(path);
    QPixmap result;
    if (!QPixmapCache::find(key, &result)) {
        result.load(key);
        QPixmapCache::insert(key, result);
    }
    return result;
}

QPixmap fitted(const char *path, const QSize &box) {
    const QString key = QStringLiteral("%1@%2x%3").arg(QLatin1String(path)).arg(box.width()).arg(box.height());
    QPixmap result;
    if (QPixmapCache::find(key, &result)) return result;
    QImage image(QString::fromLatin1(path));
    if (image.isNull()) return {};
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    result = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, result);
    return result;
}

void paintStartPageArt(QPainter &p, const QWidget *page) {
    const int width = page->width(), height = page->height();
    auto trucksBox = [](int w, int h) { return QSize(w / 2, int(h * (w > 600 ? 0.6 : 0.4))); };
    // Scaled once for the largest window the screen holds, in its pixels,
    // instead of keeping the 900x1100 source; each paint scales that copy.
    const qreal ratio = page->devicePixelRatioF();
    const QSize most = page->screen()->size() * ratio;
    const QPixmap trucks = fitted(kTrucks, trucksBox(most.width(), most.height()).expandedTo(QSize(1, 1)));
    if (!trucks.isNull()) {
        const QSize drawn = trucks.size().scaled(trucksBox(width, height), Qt::KeepAspectRatio);
        p.drawPixmap(QRect(QPoint(width - drawn.width(), height - drawn.height()), drawn), trucks);
    }
    const QRect logoRect = startPageLogoRect();
    const QPixmap logo = fitted(kLogo, logoRect.size() * ratio);
    if (!logo.isNull()) {
        const QSize drawn = logo.size().scaled(logoRect.size(), Qt::KeepAspectRatio);
        p.drawPixmap(QRect(logoRect.topLeft(), drawn), logo);
    }
}

} // namespace design::brand
