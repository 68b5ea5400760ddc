#include "design_system/look/brand_images.h"

#include <QPixmapCache>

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

} // namespace design::brand
